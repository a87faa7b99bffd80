// The detail pane's data: loading the current tab for the one selected torrent, file priorities,
// trackers, web seeds and the daemon's totals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace quillet {

// The list a tab shows, for the tabs that load one.
std::optional<DetailList> detail_list_of(DetailTab tab);
// Whether the pane shows that list of that torrent now: the torrent is the one selected and
// loaded, and the list's tab is the current one.
bool detail_shows(const App& app, std::uint64_t torrent_id, DetailList list);

// Every file's priority in file order.
std::vector<std::int32_t> collect_file_priorities(const std::vector<TorrentFile>& files);
// The priority a click gives: skipped (0) becomes normal (4), high (5 to 7) becomes skipped, any
// other becomes high (7).
std::int32_t next_file_priority(std::int32_t priority);

// Removes every entry equal to the url, keeping the order of the others.
void drop_web_seed(std::vector<std::string>& urls, std::string_view url);

// Sends the web-seed list for the detail torrent (none without one or without a client).
Task save_web_seeds(App& app);

}  // namespace quillet
