// The activity log's bounded history and the last known state of every torrent seen.
#include "app/activity.hpp"

#include <algorithm>
#include <utility>

#include "app/outcome.hpp"
#include "quillet/client/binding.hpp"

namespace quillet {

// Keeps a bounded history of torrent events beside a map from torrent id to the last state known
// for it. Page results and this client's own state changes and removals both update that map, so
// the next comparison starts from what either of them learned. Failed actions add an event without
// touching the map. New events enter through this append: with 200 held, the oldest is dropped
// first, so the count stays at 200.
void push_activity_event(ActivityLog& log, ActivityEvent event) {
    if (log.events.size() >= kActivityLimit) {
        log.events.pop_front();
    }
    log.events.push_back(std::move(event));
}

void observe_page_states(ActivityLog& log, const std::vector<Torrent>& rows, WallTime at) {
    for (const Torrent& row : rows) {
        const auto state = static_cast<std::int32_t>(row.state);
        // try_emplace leaves an existing entry as it was, so for a known torrent `it->second`
        // still holds the earlier state, which must be read before it is overwritten below.
        auto [it, inserted] = log.last_state.try_emplace(row.id, state);
        if (inserted) {
            continue;
        }
        const std::int32_t previous = it->second;
        it->second = state;
        if (previous != state) {
            push_activity_event(log,
                                ActivityEvent{row.id, row.name, at, previous,
                                              ActivityChange{ActivityChange::State{state}}, true});
        }
    }
}

void record_action_events(ActivityLog& log, const std::map<std::uint64_t, Torrent>& rows,
                          std::int32_t new_state, WallTime at) {
    for (const auto& [id, row] : rows) {
        // The map takes the new state even when no event follows. The next page that shows this
        // state then finds no difference and does not record the client's own change a second time
        // as one by the daemon.
        log.last_state.insert_or_assign(id, new_state);
        const auto previous = static_cast<std::int32_t>(row.state);
        if (previous != new_state) {
            push_activity_event(
                log, ActivityEvent{id, row.name, at, previous,
                                   ActivityChange{ActivityChange::State{new_state}}, false});
        }
    }
}

void record_remove_events(ActivityLog& log, const std::map<std::uint64_t, Torrent>& rows,
                          WallTime at) {
    for (const auto& [id, row] : rows) {
        std::optional<std::int32_t> previous;
        if (auto it = log.last_state.find(id); it != log.last_state.end()) {
            previous = it->second;
            // Once the entry is gone, a later page with this id counts as a first sighting and
            // records nothing.
            log.last_state.erase(it);
        }
        push_activity_event(log, ActivityEvent{id, row.name, at, previous,
                                               ActivityChange{ActivityChange::Removed{}}, false});
    }
}

void record_not_done_events(ActivityLog& log, std::string_view action,
                            const std::vector<std::string>& failures,
                            const std::map<std::uint64_t, Torrent>& rows, WallTime at) {
    for (const std::string& failure : failures) {
        const std::optional<FailedTorrent> failed = parse_torrent_failure(failure);
        if (!failed) {
            continue;
        }
        const auto row = rows.find(failed->id);
        std::string name = row == rows.end() ? std::string() : row->second.name;
        // The flag in NotDone is false for an error that says the call was not sent, and true for
        // other errors.
        push_activity_event(log, ActivityEvent{failed->id, std::move(name), at, std::nullopt,
                                               ActivityChange{ActivityChange::NotDone{
                                                   std::string(action), !is_not_sent(failed->error),
                                                   std::string(failed->error)}},
                                               false});
    }
}

std::vector<const ActivityEvent*> activity_events(const ActivityLog& log,
                                                  std::optional<std::uint64_t> torrent_id) {
    std::vector<const ActivityEvent*> events;
    for (const ActivityEvent& event : log.events) {
        if (!torrent_id || event.torrent_id == *torrent_id) {
            // The pointers lead into the log itself, so each is valid only until its event is
            // dropped by a later append.
            events.push_back(&event);
        }
    }
    return events;
}

bool has_activity_for(const ActivityLog& log, std::optional<std::uint64_t> torrent_id) {
    if (!torrent_id) {
        return !log.events.empty();
    }
    return std::any_of(log.events.rbegin(), log.events.rend(),
                       [&](const ActivityEvent& event) { return event.torrent_id == *torrent_id; });
}

}  // namespace quillet
