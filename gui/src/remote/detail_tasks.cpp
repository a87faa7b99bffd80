// One torrent at a time: the detail lists, web seeds, daemon totals, file edits and options.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded_async;
using remote_detail::map_result;

namespace {

// A detail list loader: the list on success, or the failure naming the torrent and the list.
// `load(client, id)` is the coroutine of the call.
// `file_change`: the call makes a file priority change rather than a load.
template <class Load>
Task detail_task(std::string name, DaemonClient client, std::uint64_t id, DetailList list,
                 Load load, bool file_change = false) {
    return guarded_async(
        std::move(name),
        [client = std::move(client), id, list, load = std::move(load),
         file_change]() -> Async<Message> {
            Result<DetailData> data = co_await load(client, id);
            if (!data.ok()) {
                co_return Message::DetailLoadFailed{id, list, data.error(), file_change};
            }
            co_return Message::DetailLoaded{id, std::move(*data), file_change};
        },
        [id, list, file_change](std::string error) {
            return Message::DetailLoadFailed{id, list, std::move(error), file_change};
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
                       [](DaemonClient c, std::uint64_t id) -> Async<Result<DetailData>> {
                           auto files = co_await fetch_torrent_files_async(c, id);
                           co_return map_result<DetailData>(
                               std::move(files), [](std::vector<TorrentFile> list) {
                                   return DetailData{DetailData::Files{std::move(list)}};
                               });
                       });
}

Task load_detail_peers_task(DaemonClient client, std::uint64_t torrent_id) {
    return detail_task("load_detail_peers", std::move(client), torrent_id, DetailList::Peers,
                       [](DaemonClient c, std::uint64_t id) -> Async<Result<DetailData>> {
                           GetTorrentPeersRequest request{id};
                           auto peers = co_await call_async(c, request);
                           co_return map_result<DetailData>(
                               std::move(peers), [](GetTorrentPeersResponse r) {
                                   return DetailData{DetailData::Peers{std::move(r.peers)}};
                               });
                       });
}

Task load_detail_trackers_task(DaemonClient client, std::uint64_t torrent_id) {
    return detail_task("load_detail_trackers", std::move(client), torrent_id, DetailList::Trackers,
                       [](DaemonClient c, std::uint64_t id) -> Async<Result<DetailData>> {
                           GetTorrentTrackersRequest request{id};
                           auto trackers = co_await call_async(c, request);
                           co_return map_result<DetailData>(
                               std::move(trackers), [](GetTorrentTrackersResponse r) {
                                   return DetailData{DetailData::Trackers{std::move(r.trackers)}};
                               });
                       });
}

Task load_web_seeds_task(DaemonClient client, std::uint64_t torrent_id) {
    return guarded_async(
        "load_web_seeds",
        [client = std::move(client), torrent_id]() -> Async<Message::WebSeedsLoaded> {
            GetWebSeedsRequest request{torrent_id};
            auto seeds = co_await call_async(client, request);
            co_return Message::WebSeedsLoaded{
                torrent_id, map_result<std::vector<std::string>>(
                                std::move(seeds),
                                [](GetWebSeedsResponse r) { return std::move(r.urls); })};
        },
        [torrent_id](std::string error) {
            return Message::WebSeedsLoaded{torrent_id, fail(std::move(error))};
        });
}

Task save_web_seeds_task(DaemonClient client, std::uint64_t torrent_id,
                         std::vector<std::string> urls) {
    return guarded_async(
        "save_web_seeds",
        [client = std::move(client), torrent_id,
         urls = std::move(urls)]() -> Async<Message::WebSeedsSaved> {
            SetWebSeedsRequest request{torrent_id, urls};
            auto seeds = co_await call_async(client, request);
            co_return Message::WebSeedsSaved{
                torrent_id, map_result<std::vector<std::string>>(
                                std::move(seeds),
                                [](SetWebSeedsResponse r) { return std::move(r.urls); })};
        },
        [torrent_id](std::string error) {
            return Message::WebSeedsSaved{torrent_id, fail(std::move(error))};
        });
}

Task load_daemon_stats_task(DaemonClient client) {
    return guarded_async(
        "load_daemon_stats",
        [client = std::move(client)]() -> Async<Message::StatsLoaded> {
            const GetStatsRequest request{};
            auto stats = co_await call_async(client, request);
            co_return Message::StatsLoaded{
                map_result<StatsSnapshot>(std::move(stats), [](const GetStatsResponse& r) {
                    return StatsSnapshot{
                        r.downloaded_bytes, r.uploaded_bytes, r.peers, r.uptime_secs,
                        r.download_rate,    r.upload_rate,    r.ratio, r.torrent_count};
                })};
        },
        [](std::string error) { return Message::StatsLoaded{fail(std::move(error))}; });
}

Task load_rename_files_task(DaemonClient client, std::uint64_t torrent_id) {
    return guarded_async(
        "load_rename_files",
        [client = std::move(client), torrent_id]() -> Async<Message::RenameFilesLoaded> {
            auto files = co_await fetch_torrent_files_async(client, torrent_id);
            co_return Message::RenameFilesLoaded{std::move(files)};
        },
        [](std::string error) { return Message::RenameFilesLoaded{fail(std::move(error))}; });
}

bool is_acceptable_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Task rename_file_task(DaemonClient client, std::uint64_t torrent_id, std::uint32_t file_index,
                      std::string new_name) {
    return guarded_async(
        "rename_file",
        [client = std::move(client), torrent_id, file_index,
         new_name = std::move(new_name)]() -> Async<Message::FileRenamed> {
            if (!is_acceptable_file_name(new_name)) {
                co_return Message::FileRenamed{fail("invalid file name")};
            }
            RenameTorrentFileRequest request{torrent_id, file_index, new_name};
            auto renamed = co_await call_async(client, request);
            co_return Message::FileRenamed{map_result<std::vector<TorrentFile>>(
                std::move(renamed), [](RenameTorrentFileResponse r) { return std::move(r.files); })};
        },
        [](std::string error) { return Message::FileRenamed{fail(std::move(error))}; });
}

Task add_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url) {
    return guarded_async(
        "add_tracker",
        [client = std::move(client), torrent_id,
         url = std::move(url)]() -> Async<Message::TrackerChanged> {
            AddTrackerRequest request{torrent_id, url};
            auto added = co_await call_async(client, request);
            co_return Message::TrackerChanged{drop_value(std::move(added))};
        },
        [](std::string error) { return Message::TrackerChanged{fail(std::move(error))}; });
}

Task remove_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url) {
    return guarded_async(
        "remove_tracker",
        [client = std::move(client), torrent_id,
         url = std::move(url)]() -> Async<Message::TrackerChanged> {
            RemoveTrackerRequest request{torrent_id, url};
            auto removed = co_await call_async(client, request);
            co_return Message::TrackerChanged{drop_value(std::move(removed))};
        },
        [](std::string error) { return Message::TrackerChanged{fail(std::move(error))}; });
}

Task set_file_priorities_task(DaemonClient client, std::uint64_t torrent_id,
                              std::vector<std::int32_t> priorities) {
    return detail_task(
        "set_file_priorities", std::move(client), torrent_id, DetailList::Files,
        [priorities = std::move(priorities)](DaemonClient c,
                                             std::uint64_t id) -> Async<Result<DetailData>> {
            SetFilePrioritiesRequest request{id, priorities};
            auto files = co_await call_async(c, request);
            co_return map_result<DetailData>(std::move(files), [](SetFilePrioritiesResponse r) {
                return DetailData{DetailData::Files{std::move(r.files)}};
            });
        },
        true);
}

Task set_torrent_flag_task(DaemonClient client, std::uint64_t torrent_id, TorrentOption option,
                           bool enabled) {
    return guarded_async(
        "set_torrent_flag",
        [client = std::move(client), torrent_id, option,
         enabled]() -> Async<Message::TorrentOptionSet> {
            Result<EmptyResponse> done = fail("");
            if (option == TorrentOption::Sequential) {
                SetSequentialRequest request{torrent_id, enabled};
                done = co_await call_async(client, request);
            } else {
                SetSuperSeedingRequest request{torrent_id, enabled};
                done = co_await call_async(client, request);
            }
            co_return Message::TorrentOptionSet{drop_value(std::move(done))};
        },
        [](std::string error) { return Message::TorrentOptionSet{fail(std::move(error))}; });
}

Task recheck_task(DaemonClient client, std::uint64_t torrent_id) {
    return guarded_async(
        "recheck",
        [client = std::move(client), torrent_id]() -> Async<Message::RecheckDone> {
            RecheckTorrentRequest request{torrent_id};
            auto done = co_await call_async(client, request);
            co_return Message::RecheckDone{drop_value(std::move(done))};
        },
        [](std::string error) { return Message::RecheckDone{fail(std::move(error))}; });
}

}  // namespace quillet
