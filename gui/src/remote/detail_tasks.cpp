// One torrent at a time: the detail lists, web seeds, daemon totals, file edits and options.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded;
using remote_detail::map_result;

namespace {

// A detail list loader: the list on success, or the failure naming the torrent and the list.
template <class Load>
Task detail_task(std::string name, DaemonClient client, std::uint64_t id, DetailList list,
                 Load load) {
    return guarded(
        std::move(name),
        [client = std::move(client), id, list, load]() -> Message {
            Result<DetailData> data = load(client, id);
            if (!data.ok()) {
                return Message::DetailLoadFailed{id, list, data.error()};
            }
            return Message::DetailLoaded{id, std::move(*data)};
        },
        [id, list](std::string error) {
            return Message::DetailLoadFailed{id, list, std::move(error)};
        });
}

Result<void> drop_value(Result<EmptyResponse>&& result) {
    if (!result.ok()) {
        return fail(result.error());
    }
    return {};
}

}  // namespace

Task load_detail_files_task(DaemonClient client, std::uint64_t torrent_id) {
    return detail_task("load_detail_files", std::move(client), torrent_id, DetailList::Files,
                       [](const DaemonClient& c, std::uint64_t id) {
                           return map_result<DetailData>(
                               fetch_torrent_files(c, id), [](std::vector<TorrentFile> files) {
                                   return DetailData{DetailData::Files{std::move(files)}};
                               });
                       });
}

Task load_detail_peers_task(DaemonClient client, std::uint64_t torrent_id) {
    return detail_task("load_detail_peers", std::move(client), torrent_id, DetailList::Peers,
                       [](const DaemonClient& c, std::uint64_t id) {
                           return map_result<DetailData>(
                               call(c, GetTorrentPeersRequest{id}), [](GetTorrentPeersResponse r) {
                                   return DetailData{DetailData::Peers{std::move(r.peers)}};
                               });
                       });
}

Task load_detail_trackers_task(DaemonClient client, std::uint64_t torrent_id) {
    return detail_task("load_detail_trackers", std::move(client), torrent_id, DetailList::Trackers,
                       [](const DaemonClient& c, std::uint64_t id) {
                           return map_result<DetailData>(
                               call(c, GetTorrentTrackersRequest{id}),
                               [](GetTorrentTrackersResponse r) {
                                   return DetailData{DetailData::Trackers{std::move(r.trackers)}};
                               });
                       });
}

Task load_web_seeds_task(DaemonClient client, std::uint64_t torrent_id) {
    return guarded(
        "load_web_seeds",
        [client = std::move(client), torrent_id] {
            return Message::WebSeedsLoaded{
                torrent_id, map_result<std::vector<std::string>>(
                                call(client, GetWebSeedsRequest{torrent_id}),
                                [](GetWebSeedsResponse r) { return std::move(r.urls); })};
        },
        [torrent_id](std::string error) {
            return Message::WebSeedsLoaded{torrent_id, fail(std::move(error))};
        });
}

Task save_web_seeds_task(DaemonClient client, std::uint64_t torrent_id,
                         std::vector<std::string> urls) {
    return guarded(
        "save_web_seeds",
        [client = std::move(client), torrent_id, urls = std::move(urls)] {
            return Message::WebSeedsSaved{
                torrent_id, map_result<std::vector<std::string>>(
                                call(client, SetWebSeedsRequest{torrent_id, urls}),
                                [](SetWebSeedsResponse r) { return std::move(r.urls); })};
        },
        [torrent_id](std::string error) {
            return Message::WebSeedsSaved{torrent_id, fail(std::move(error))};
        });
}

Task load_daemon_stats_task(DaemonClient client) {
    return guarded(
        "load_daemon_stats",
        [client = std::move(client)] {
            return Message::StatsLoaded{map_result<StatsSnapshot>(
                call(client, GetStatsRequest{}), [](const GetStatsResponse& r) {
                    return StatsSnapshot{
                        r.downloaded_bytes, r.uploaded_bytes, r.peers, r.uptime_secs,
                        r.download_rate,    r.upload_rate,    r.ratio, r.torrent_count};
                })};
        },
        [](std::string error) { return Message::StatsLoaded{fail(std::move(error))}; });
}

Task load_rename_files_task(DaemonClient client, std::uint64_t torrent_id) {
    return guarded(
        "load_rename_files",
        [client = std::move(client), torrent_id] {
            return Message::RenameFilesLoaded{fetch_torrent_files(client, torrent_id)};
        },
        [](std::string error) { return Message::RenameFilesLoaded{fail(std::move(error))}; });
}

bool is_acceptable_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Task rename_file_task(DaemonClient client, std::uint64_t torrent_id, std::uint32_t file_index,
                      std::string new_name) {
    return guarded(
        "rename_file",
        [client = std::move(client), torrent_id, file_index, new_name = std::move(new_name)] {
            if (!is_acceptable_file_name(new_name)) {
                return Message::FileRenamed{fail("invalid file name")};
            }
            return Message::FileRenamed{map_result<std::vector<TorrentFile>>(
                call(client, RenameTorrentFileRequest{torrent_id, file_index, new_name}),
                [](RenameTorrentFileResponse r) { return std::move(r.files); })};
        },
        [](std::string error) { return Message::FileRenamed{fail(std::move(error))}; });
}

Task add_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url) {
    return guarded(
        "add_tracker",
        [client = std::move(client), torrent_id, url = std::move(url)] {
            return Message::TrackerChanged{
                drop_value(call(client, AddTrackerRequest{torrent_id, url}))};
        },
        [](std::string error) { return Message::TrackerChanged{fail(std::move(error))}; });
}

Task remove_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url) {
    return guarded(
        "remove_tracker",
        [client = std::move(client), torrent_id, url = std::move(url)] {
            return Message::TrackerChanged{
                drop_value(call(client, RemoveTrackerRequest{torrent_id, url}))};
        },
        [](std::string error) { return Message::TrackerChanged{fail(std::move(error))}; });
}

Task set_file_priorities_task(DaemonClient client, std::uint64_t torrent_id,
                              std::vector<std::int32_t> priorities) {
    return detail_task(
        "set_file_priorities", std::move(client), torrent_id, DetailList::Files,
        [priorities = std::move(priorities)](const DaemonClient& c, std::uint64_t id) {
            return map_result<DetailData>(
                call(c, SetFilePrioritiesRequest{id, priorities}), [](SetFilePrioritiesResponse r) {
                    return DetailData{DetailData::Files{std::move(r.files)}};
                });
        });
}

Task set_torrent_flag_task(DaemonClient client, std::uint64_t torrent_id, TorrentOption option,
                           bool enabled) {
    return guarded(
        "set_torrent_flag",
        [client = std::move(client), torrent_id, option, enabled] {
            auto done = option == TorrentOption::Sequential
                            ? call(client, SetSequentialRequest{torrent_id, enabled})
                            : call(client, SetSuperSeedingRequest{torrent_id, enabled});
            return Message::TorrentOptionSet{drop_value(std::move(done))};
        },
        [](std::string error) { return Message::TorrentOptionSet{fail(std::move(error))}; });
}

Task recheck_task(DaemonClient client, std::uint64_t torrent_id) {
    return guarded(
        "recheck",
        [client = std::move(client), torrent_id] {
            return Message::RecheckDone{
                drop_value(call(client, RecheckTorrentRequest{torrent_id}))};
        },
        [](std::string error) { return Message::RecheckDone{fail(std::move(error))}; });
}

}  // namespace quillet
