// The settings dialog's calls: configuration document, live status, test notification,
// blocklist, RSS preview and the imports.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "quillet/client/started.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::call_task;
using remote_detail::guarded_call;
using remote_detail::map_result;
using remote_detail::write_task;

namespace {
// Sent as the source in the request of import_state_task; the preview tasks pass only the two
// directories.
constexpr const char* kImportSource = "deluge";
}  // namespace

// Both answers carry the generation they were started with, so a receiver can tell which load an
// answer belongs to. The document and the status arrive as separate messages, in either order, and
// one can fail without the other.
Task load_daemon_config_task(DaemonClient client, std::uint64_t generation) {
    // Two steps that start together: GetConfig's answer is read into the forms while the other
    // three are still on their way.
    Task document = call_task("load_daemon_config", client, GetConfigRequest{},
                              [generation](Result<GetConfigResponse> config) {
                                  return Message::ConfigLoaded{generation, std::move(config)};
                              });
    // The first task took a copy of client, so this last use may move it.
    Task status = guarded_call(
        "load_config_status",
        [client = std::move(client), generation]() -> Async<Message::ConfigStatusLoaded> {
            // All three go out at once, whatever the others answer.
            Started<Result<std::vector<LabelEntry>>> entries(fetch_labels_async(client));
            Started<Result<std::vector<WatchDirStatusRow>>> dirs_on_its_way(
                fetch_auto_add_status_async(client));
            Started<Result<HookStatus>> hooks_on_its_way(
                fetch_hook_status_async(client, kHookRunsShown));
            // The calls are already running, so awaiting them in turn takes about as long as the
            // slowest, not the sum: answers after 40, 90 and 60 ms are complete after about 90 ms.
            Result<std::vector<LabelEntry>> listed = co_await entries;
            // The rows are built only from a list that arrived; an error passes through map_result
            // with its text.
            Result<std::vector<LabelRow>> labels = map_result<std::vector<LabelRow>>(
                std::move(listed),
                [](const std::vector<LabelEntry>& list) { return collect_label_rows(list); });
            Result<std::vector<WatchDirStatusRow>> dirs = co_await dirs_on_its_way;
            Result<HookStatus> hooks = co_await hooks_on_its_way;
            // Each part keeps its own value or error, so a failed hook query leaves the labels and
            // watch directories usable.
            co_return Message::ConfigStatusLoaded{generation, std::move(labels), std::move(dirs),
                                                  std::move(hooks)};
        },
        [generation](std::string error) {
            // Reached when the body throws: no part can be trusted to be complete, so all three
            // get the same text, copied each time.
            return Message::ConfigStatusLoaded{generation, fail(error), fail(error), fail(error)};
        });
    return Task::batch({std::move(document), std::move(status)});
}

// Saves in two steps: the guard must first confirm the daemon, then the document is sent with the
// revision the caller expects. The document also returns in the answer, so the caller sees exactly
// what was submitted even when saving failed.
Task save_daemon_config_task(DaemonClient client, std::string document,
                             std::uint64_t expected_revision, std::uint64_t generation,
                             std::optional<WriteGuard> given) {
    // A guard passed in is used as it is; otherwise one is made for this save. This has to come
    // before client is moved into the body below.
    WriteGuard guard = given ? std::move(*given) : WriteGuard(client, WriteRule::AfterEachWrite);
    return guarded_call(
        "save_daemon_config",
        [client = std::move(client), document, expected_revision, generation,
         guard = std::move(guard)]() -> Async<Message::ConfigSaved> {
            // The document replaces the daemon's whole configuration: only the daemon it was
            // read from may take it.
            SetConfigRequest request{document, expected_revision};
            // Only a starting value: each branch below assigns the real outcome, and if an await
            // throws, the error mapping answers instead.
            Result<SetConfigResponse> saved = fail("");
            bool called = false;
            // A refused confirmation ends the save before anything is sent, with called still
            // false.
            if (Result<void> may = co_await guard.ready(); !may.ok()) {
                saved = fail(unconfirmed_error(may.error()));
            } else {
                // Set before the await, so it stays true when the call itself returns an error.
                // That separates a save that was attempted from one the guard held back.
                called = true;
                saved = co_await call_async(client, request);
            }
            co_return Message::ConfigSaved{
                .generation = generation,
                .revision = map_result<std::uint64_t>(
                    std::move(saved), [](SetConfigResponse r) { return r.revision; }),
                .document = document,
                .set_config_called = called};
        },
        [document, generation](std::string error) {
            // The body's local flag is gone once it has thrown, so this answer leaves
            // set_config_called at its default.
            return Message::ConfigSaved{generation, fail(std::move(error)), document};
        });
}

// Asks for the same number of runs as load_daemon_config_task, so a refresh of the hooks alone
// covers the same span as the full load.
Task load_hook_status_task(DaemonClient client) {
    return call_task(
        "load_hook_status",
        [client = std::move(client)] { return fetch_hook_status_async(client, kHookRunsShown); },
        [](Result<HookStatus> hooks) { return Message::HookStatusLoaded{std::move(hooks)}; });
}

// Repeats only the watch directory query of load_daemon_config_task, without reading the document
// again. It carries no generation.
Task load_auto_add_status_task(DaemonClient client) {
    return call_task(
        "load_auto_add_status",
        [client = std::move(client)] { return fetch_auto_add_status_async(client); },
        [](Result<std::vector<WatchDirStatusRow>> dirs) {
            return Message::AutoAddStatusLoaded{std::move(dirs)};
        });
}

// Goes through write_task, so the request is sent only once the daemon is confirmed under the
// Recent rule. A refusal reaches the same mapping as a failed call.
Task scan_watch_dirs_task(DaemonClient client) {
    return write_task("scan_watch_dirs", std::move(client), WriteRule::Recent, ScanAutoAddRequest{},
                      [](Result<ScanAutoAddResponse> scanned) {
                          return Message::AutoAddScanned{std::move(scanned)};
                      });
}

Task load_notification_status_task(DaemonClient client) {
    return call_task("load_notification_status", std::move(client), GetNotificationStatusRequest{},
                     [](Result<GetNotificationStatusResponse> status) {
                         return Message::NotificationStatusLoaded{std::move(status)};
                     });
}

Task load_disks_task(DaemonClient client) {
    return call_task(
        "load_disks", std::move(client), GetDisksRequest{}, [](Result<GetDisksResponse> disks) {
            // The rows are computed inside the task, so the message holds finished rows or the
            // call's error.
            return Message::DisksLoaded{.disks = map_result<std::vector<DiskRow>>(
                                            std::move(disks), [](const GetDisksResponse& r) {
                                                return collect_disk_rows(r.disks);
                                            })};
        });
}

Task send_test_notification_task(DaemonClient client) {
    return write_task(
        "send_test_notification", std::move(client), WriteRule::Recent,
        SendTestNotificationRequest{}, [](Result<SendTestNotificationResponse> sent) {
            // Reduces the response to its queued count; a failure keeps its text.
            return Message::TestNotificationSent{map_result<std::uint32_t>(
                std::move(sent), [](SendTestNotificationResponse r) { return r.queued; })};
        });
}

Task refresh_blocklist_task(DaemonClient client) {
    return write_task(
        "refresh_blocklist", std::move(client), WriteRule::Recent, RefreshBlocklistRequest{},
        [](Result<RefreshBlocklistResponse> refreshed) {
            // Only the ranges count of the response is passed on.
            return Message::BlocklistRefreshed{map_result<std::uint32_t>(
                std::move(refreshed), [](const RefreshBlocklistResponse& r) { return r.ranges; })};
        });
}

// A read, so it needs no write confirmation. The url and filter live in the stored request, and
// each run sends from it.
Task preview_rss_feed_task(DaemonClient client, std::string url, std::string filter) {
    return call_task("preview_rss_feed", std::move(client),
                     PreviewRssFeedRequest{std::move(url), std::move(filter)},
                     [](Result<PreviewRssFeedResponse> preview) {
                         return Message::RssPreviewLoaded{std::move(preview)};
                     });
}

Task load_rss_status_task(DaemonClient client) {
    return call_task(
        "load_rss_status", std::move(client), GetRssStatusRequest{},
        [](Result<GetRssStatusResponse> status) {
            // The response is taken by value so that its feeds can be moved out; a const reference
            // would force a copy of the whole list.
            return Message::RssStatusLoaded{map_result<std::vector<RssFeed>>(
                std::move(status), [](GetRssStatusResponse r) { return std::move(r.feeds); })};
        });
}

namespace {

// Shared by both preview tasks, which differ only in the step name. The directories are held
// twice: the work reads them, and the answer returns them with the preview or its error, so the
// receiver knows which input it describes.
Task preview_task(std::string name, DaemonClient client, std::string state_dir,
                  std::string plugin_dir) {
    ImportDirs dirs{std::move(state_dir), std::move(plugin_dir)};
    return call_task(
        std::move(name),
        [client = std::move(client), dirs] {
            return fetch_import_preview_async(client, dirs.state_dir, dirs.plugin_dir);
        },
        [dirs](Result<ImportPreviewResponse> preview) {
            return Message::ImportPreviewLoaded{std::move(preview), dirs};
        });
}

}  // namespace

Task import_preview_task(DaemonClient client, std::string state_dir, std::string plugin_dir) {
    return preview_task("import_preview", std::move(client), std::move(state_dir),
                        std::move(plugin_dir));
}

Task refresh_import_preview_task(DaemonClient client, std::string state_dir,
                                 std::string plugin_dir) {
    return preview_task("refresh_import_preview", std::move(client), std::move(state_dir),
                        std::move(plugin_dir));
}

// Unlike the previews this is a write, so it waits for the daemon's confirmation. Its answer does
// not repeat the directories.
Task import_state_task(DaemonClient client, std::string state_dir, std::string plugin_dir) {
    return write_task(
        "import_state", std::move(client), WriteRule::Recent,
        ImportStateRequest{kImportSource, std::move(state_dir), std::move(plugin_dir), true},
        [](Result<ImportStateResponse> imported) {
            return Message::ImportFinished{std::move(imported)};
        });
}

}  // namespace quillet
