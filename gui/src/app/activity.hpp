// The activity log: torrent state changes the client saw in page results or made itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/records.hpp"

namespace quillet {

inline constexpr std::size_t kActivityLimit = 200;

// Appends the event, dropping the oldest first when the log is full.
void push_activity_event(ActivityLog& log, ActivityEvent event);

// Compares each row's state with the last one known: the first sighting of a torrent records
// nothing, a changed state records one event by the daemon.
void observe_page_states(ActivityLog& log, const std::vector<Torrent>& rows, WallTime at);

// Records the pause or resume this client made (rows as they were before the change, in
// ascending id order); torrents that already had the new state record nothing.
void record_action_events(ActivityLog& log, const std::map<std::uint64_t, Torrent>& rows,
                          std::int32_t new_state, WallTime at);

// Records the removals this client made; a torrent never seen has no previous state.
void record_remove_events(ActivityLog& log, const std::map<std::uint64_t, Torrent>& rows,
                          WallTime at);

// Records what a loop over torrents did not do, one event for each failure text ("{id}: {error}",
// as the selection tasks give them); `rows` names the torrents it knows. A text without an id
// records nothing.
void record_not_done_events(ActivityLog& log, std::string_view action,
                            const std::vector<std::string>& failures,
                            const std::map<std::uint64_t, Torrent>& rows, WallTime at);

// The events of one torrent (or all without an id), oldest first.
std::vector<const ActivityEvent*> activity_events(const ActivityLog& log,
                                                  std::optional<std::uint64_t> torrent_id);

// Whether an event of that torrent (or any event without an id) is held.
bool has_activity_for(const ActivityLog& log, std::optional<std::uint64_t> torrent_id);

}  // namespace quillet
