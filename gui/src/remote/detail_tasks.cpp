// One torrent at a time: the detail lists, web seeds, daemon totals, file edits and options.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::call_task;
using remote_detail::guarded_call;
using remote_detail::map_result;
using remote_detail::write_task;

namespace {

// A detail list loader: the list on success, or the failure naming the torrent and the list,
// two answer kinds where call_task maps to one. `call()` is the call, `to_data` turns its response
// into the list. `file_change`: the call makes a file priority change rather than a load.
template <class Call, class ToData>
Task detail_task(std::string name, std::uint64_t id, DetailList list, Call call, ToData to_data,
                 bool file_change = false) {
    // The body and the error mapper both capture the id, the list and file_change, so an exception
    // thrown in the body ends in the same DetailLoadFailed as a refused call. The return type is
    // written out because a coroutine's cannot be deduced.
    return guarded_call(
        std::move(name),
        [id, list, call = std::move(call), to_data, file_change]() -> Async<Message> {
            auto answer = co_await call();
            // The failure has to leave here, before the answer is dereferenced below: a failed
            // result holds no response for to_data to convert.
            if (!answer.ok()) {
                co_return Message::DetailLoadFailed{id, list, answer.error(), file_change};
            }
            // No DetailList goes into the success message: the DetailData alternative that to_data
            // builds already tells which list it is. The response is moved, so a long list is not
            // copied on the way.
            co_return Message::DetailLoaded{id, to_data(std::move(*answer)), file_change};
        },
        [id, list, file_change](std::string error) {
            return Message::DetailLoadFailed{id, list, std::move(error), file_change};
        });
}

// Reduces an empty response to plain success or its error, the form in which the tracker, option
// and recheck messages carry their outcome.
Result<void> drop_value(Result<EmptyResponse>&& result) {
    if (!result.ok()) {
        return fail(result.error());
    }
    return {};
}

}  // namespace

Task load_detail_files_task(DaemonClient client, std::uint64_t torrent_id) {
    // The fetch already yields a bare vector of files, so to_data only wraps it, where the peer
    // and tracker loaders first take their list out of a response.
    return detail_task(
        "load_detail_files", torrent_id, DetailList::Files,
        [client = std::move(client), torrent_id] {
            return fetch_torrent_files_async(client, torrent_id);
        },
        [](std::vector<TorrentFile> list) {
            return DetailData{DetailData::Files{std::move(list)}};
        });
}

Task load_detail_peers_task(DaemonClient client, std::uint64_t torrent_id) {
    // The closure owns both the client and a request built from the id, so the call does not
    // depend on arguments of this function, which has returned by the time the answer arrives.
    return detail_task(
        "load_detail_peers", torrent_id, DetailList::Peers,
        [client = std::move(client), request = GetTorrentPeersRequest{torrent_id}] {
            return call_async(client, request);
        },
        [](GetTorrentPeersResponse r) {
            return DetailData{DetailData::Peers{std::move(r.peers)}};
        });
}

Task load_detail_trackers_task(DaemonClient client, std::uint64_t torrent_id) {
    return detail_task(
        "load_detail_trackers", torrent_id, DetailList::Trackers,
        [client = std::move(client), request = GetTorrentTrackersRequest{torrent_id}] {
            return call_async(client, request);
        },
        [](GetTorrentTrackersResponse r) {
            return DetailData{DetailData::Trackers{std::move(r.trackers)}};
        });
}

Task load_web_seeds_task(DaemonClient client, std::uint64_t torrent_id) {
    // Success and failure share one message here, with the Result inside it, so call_task is
    // enough and detail_task is not needed. The id is captured separately because the response is
    // reduced to its urls.
    return call_task("load_web_seeds", std::move(client), GetWebSeedsRequest{torrent_id},
                     [torrent_id](Result<GetWebSeedsResponse> seeds) {
                         return Message::WebSeedsLoaded{
                             torrent_id, map_result<std::vector<std::string>>(
                                             std::move(seeds), [](GetWebSeedsResponse r) {
                                                 // The move is needed: urls is a member of r, not a
                                                 // local variable, so a plain return would copy the
                                                 // vector.
                                                 return std::move(r.urls);
                                             })};
                     });
}

Task save_web_seeds_task(DaemonClient client, std::uint64_t torrent_id,
                         std::vector<std::string> urls) {
    // The list replaces the torrent's own: only on the daemon it was read from.
    return write_task("save_web_seeds", std::move(client), WriteRule::AfterEachWrite,
                      SetWebSeedsRequest{torrent_id, std::move(urls)},
                      [torrent_id](Result<SetWebSeedsResponse> seeds) {
                          // The message carries the list from the reply, not the one sent, so the
                          // receiver sees what the daemon holds after the write.
                          return Message::WebSeedsSaved{
                              torrent_id, map_result<std::vector<std::string>>(
                                              std::move(seeds), [](SetWebSeedsResponse r) {
                                                  return std::move(r.urls);
                                              })};
                      });
}

Task load_daemon_stats_task(DaemonClient client) {
    // The body is written out instead of using call_task because the clock has to be read on both
    // sides of the call.
    return remote_detail::guarded_call(
        "load_daemon_stats",
        [client = std::move(client)]() -> Async<Message::StatsLoaded> {
            const GetStatsRequest request{};
            // The daemon reads its uptime somewhere between this moment and the answer, so both
            // times are passed on. With an uptime of 100 s, a call sent at 500 s and answered at
            // 502 s, the start lies between about 400 s and 402 s on this clock.
            const BootClock::time_point sent = BootClock::now();
            Result<GetStatsResponse> stats = co_await call_async(client, request);
            std::optional<DaemonStart> start;
            // The uptime must be taken here, while stats still holds its value: the message below
            // moves stats away. After a failed call the start stays empty, as it does in the error
            // mapper.
            if (stats.ok()) {
                start = daemon_start_from(stats->uptime_secs, sent, BootClock::now());
            }
            co_return Message::StatsLoaded{
                map_result<StatsSnapshot>(
                    std::move(stats),
                    [](const GetStatsResponse& r) {
                        // The values are matched to the snapshot's fields by position, so this
                        // order must follow their declaration; two swapped values of the same type
                        // would still compile.
                        return StatsSnapshot{
                            r.downloaded_bytes, r.uploaded_bytes, r.peers, r.uptime_secs,
                            r.download_rate,    r.upload_rate,    r.ratio, r.torrent_count};
                    }),
                0, start};
        },
        [](std::string error) {
            return Message::StatsLoaded{fail(std::move(error)), 0, std::nullopt};
        });
}

Task load_rename_files_task(DaemonClient client, std::uint64_t torrent_id) {
    // The same fetch as load_detail_files_task, but with a message of its own, so the answer does
    // not pass for a detail list load. The message is built from the list alone, without the
    // torrent id.
    return call_task(
        "load_rename_files",
        [client = std::move(client), torrent_id] {
            return fetch_torrent_files_async(client, torrent_id);
        },
        [](Result<std::vector<TorrentFile>> files) {
            return Message::RenameFilesLoaded{std::move(files)};
        });
}

bool is_acceptable_file_name(std::string_view name) {
    // Only the exact names "." and ".." are refused, so "..." and "a..b" pass. Nothing is trimmed
    // here: a name of one space passes, so the caller trims first.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Task rename_file_task(DaemonClient client, std::uint64_t torrent_id, std::uint32_t file_index,
                      std::string new_name) {
    return call_task(
        "rename_file",
        [client = std::move(client),
         request = RenameTorrentFileRequest{torrent_id, file_index, std::move(new_name)}]()
            -> Async<Result<RenameTorrentFileResponse>> {
            // Checked before the call is created, so a refused name yields no request; the refusal
            // reaches the receiver as a failed FileRenamed, like an error from the daemon.
            if (!is_acceptable_file_name(request.new_name)) {
                co_return fail("invalid file name");
            }
            // The call is not awaited here but handed to confirmed_write, whose result covers both
            // the confirmation and the write.
            auto write = call_async(client, request);
            co_return co_await confirmed_write(client, WriteRule::Recent, std::move(write));
        },
        [](Result<RenameTorrentFileResponse> renamed) {
            return Message::FileRenamed{map_result<std::vector<TorrentFile>>(
                std::move(renamed),
                [](RenameTorrentFileResponse r) { return std::move(r.files); })};
        });
}

Task add_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url) {
    return write_task("add_tracker", std::move(client), WriteRule::Recent,
                      AddTrackerRequest{torrent_id, std::move(url)},
                      [](Result<EmptyResponse> added) {
                          return Message::TrackerChanged{drop_value(std::move(added))};
                      });
}

Task remove_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url) {
    return write_task("remove_tracker", std::move(client), WriteRule::Recent,
                      RemoveTrackerRequest{torrent_id, std::move(url)},
                      [](Result<EmptyResponse> removed) {
                          // The trailing true marks a removal; add_tracker_task leaves that field
                          // at its default. The 0 before it is written out because the fields are
                          // filled by position.
                          return Message::TrackerChanged{drop_value(std::move(removed)), 0, true};
                      });
}

Task set_file_priorities_task(DaemonClient client, std::uint64_t torrent_id,
                              std::vector<std::int32_t> priorities) {
    // Sharing detail_task with the loaders means the files in the reply arrive as a fresh Files
    // list, with no second load. The closing true marks both outcomes as a change's answer.
    return detail_task(
        "set_file_priorities", torrent_id, DetailList::Files,
        [client = std::move(client),
         request = SetFilePrioritiesRequest{torrent_id, std::move(priorities)}] {
            return confirmed_write(client, WriteRule::Recent, call_async(client, request));
        },
        [](SetFilePrioritiesResponse r) {
            return DetailData{DetailData::Files{std::move(r.files)}};
        },
        true);
}

Task set_torrent_flag_task(DaemonClient client, std::uint64_t torrent_id, TorrentOption option,
                           bool enabled) {
    // One mapper serves both calls below, and its captured flag is what tells the receiver which
    // option was set.
    auto to_message = [super_seeding =
                           option == TorrentOption::SuperSeeding](Result<EmptyResponse> done) {
        return Message::TorrentOptionSet{drop_value(std::move(done)), 0, super_seeding};
    };
    // The two options have different request types, so each needs its own write_task call.
    // Whatever is not Sequential falls through to super seeding, so a new enumerator needs a
    // branch before that.
    if (option == TorrentOption::Sequential) {
        return write_task("set_torrent_flag", std::move(client), WriteRule::Recent,
                          SetSequentialRequest{torrent_id, enabled}, to_message);
    }
    return write_task("set_torrent_flag", std::move(client), WriteRule::Recent,
                      SetSuperSeedingRequest{torrent_id, enabled}, to_message);
}

Task recheck_task(DaemonClient client, std::uint64_t torrent_id) {
    // Confirmed under the Recent rule like the other edits here; only save_web_seeds_task uses
    // AfterEachWrite.
    return write_task("recheck", std::move(client), WriteRule::Recent,
                      RecheckTorrentRequest{torrent_id}, [](Result<EmptyResponse> done) {
                          return Message::RecheckDone{drop_value(std::move(done))};
                      });
}

}  // namespace quillet
