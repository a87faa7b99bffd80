// The settings dialog's calls: configuration document, live status, test notification,
// blocklist, RSS preview and the imports.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded_async;
using remote_detail::map_result;

namespace {
constexpr const char* kImportSource = "deluge";
}  // namespace

Task load_daemon_config_task(DaemonClient client, std::uint64_t generation) {
    return guarded_async(
        "load_daemon_config",
        [client = std::move(client), generation]() -> Async<Message::ConfigLoaded> {
            // All four calls are made, in this order, whatever the earlier ones returned.
            const GetConfigRequest request{};
            Result<GetConfigResponse> config = co_await call_async(client, request);
            Result<std::vector<LabelEntry>> entries = co_await fetch_labels_async(client);
            Result<std::vector<LabelRow>> labels = map_result<std::vector<LabelRow>>(
                std::move(entries),
                [](const std::vector<LabelEntry>& list) { return collect_label_rows(list); });
            Result<std::vector<WatchDirStatusRow>> dirs =
                co_await fetch_auto_add_status_async(client);
            Result<HookStatus> hooks = co_await fetch_hook_status_async(client, kHookRunsShown);
            co_return Message::ConfigLoaded{generation, std::move(config), std::move(labels),
                                            std::move(dirs), std::move(hooks)};
        },
        [generation](std::string error) {
            return Message::ConfigLoaded{generation, fail(error), fail(error), fail(error),
                                         fail(error)};
        });
}

Task save_daemon_config_task(DaemonClient client, std::string document,
                             std::uint64_t expected_revision, std::uint64_t generation) {
    return guarded_async(
        "save_daemon_config",
        [client = std::move(client), document, expected_revision,
         generation]() -> Async<Message::ConfigSaved> {
            SetConfigRequest request{document, expected_revision};
            auto saved = co_await call_async(client, request);
            co_return Message::ConfigSaved{
                generation,
                map_result<std::uint64_t>(std::move(saved),
                                          [](SetConfigResponse r) { return r.revision; }),
                document};
        },
        [document, generation](std::string error) {
            return Message::ConfigSaved{generation, fail(std::move(error)), document};
        });
}

Task load_hook_status_task(DaemonClient client) {
    return guarded_async(
        "load_hook_status",
        [client = std::move(client)]() -> Async<Message::HookStatusLoaded> {
            auto hooks = co_await fetch_hook_status_async(client, kHookRunsShown);
            co_return Message::HookStatusLoaded{std::move(hooks)};
        },
        [](std::string error) { return Message::HookStatusLoaded{fail(std::move(error))}; });
}

Task load_auto_add_status_task(DaemonClient client) {
    return guarded_async(
        "load_auto_add_status",
        [client = std::move(client)]() -> Async<Message::AutoAddStatusLoaded> {
            auto dirs = co_await fetch_auto_add_status_async(client);
            co_return Message::AutoAddStatusLoaded{std::move(dirs)};
        },
        [](std::string error) { return Message::AutoAddStatusLoaded{fail(std::move(error))}; });
}

Task scan_watch_dirs_task(DaemonClient client) {
    return guarded_async(
        "scan_watch_dirs",
        [client = std::move(client)]() -> Async<Message::AutoAddScanned> {
            const ScanAutoAddRequest request{};
            auto scanned = co_await call_async(client, request);
            co_return Message::AutoAddScanned{std::move(scanned)};
        },
        [](std::string error) { return Message::AutoAddScanned{fail(std::move(error))}; });
}

Task load_notification_status_task(DaemonClient client) {
    return guarded_async(
        "load_notification_status",
        [client = std::move(client)]() -> Async<Message::NotificationStatusLoaded> {
            const GetNotificationStatusRequest request{};
            auto status = co_await call_async(client, request);
            co_return Message::NotificationStatusLoaded{std::move(status)};
        },
        [](std::string error) {
            return Message::NotificationStatusLoaded{fail(std::move(error))};
        });
}

Task load_disks_task(DaemonClient client, std::uint64_t epoch) {
    return guarded_async(
        "load_disks",
        [client = std::move(client), epoch]() -> Async<Message::DisksLoaded> {
            const GetDisksRequest request{};
            auto disks = co_await call_async(client, request);
            co_return Message::DisksLoaded{
                epoch, map_result<std::vector<DiskRow>>(
                           std::move(disks),
                           [](const GetDisksResponse& r) { return collect_disk_rows(r.disks); })};
        },
        [epoch](std::string error) {
            return Message::DisksLoaded{epoch, fail(std::move(error))};
        });
}

Task send_test_notification_task(DaemonClient client) {
    return guarded_async(
        "send_test_notification",
        [client = std::move(client)]() -> Async<Message::TestNotificationSent> {
            const SendTestNotificationRequest request{};
            auto sent = co_await call_async(client, request);
            co_return Message::TestNotificationSent{map_result<std::uint32_t>(
                std::move(sent), [](SendTestNotificationResponse r) { return r.queued; })};
        },
        [](std::string error) { return Message::TestNotificationSent{fail(std::move(error))}; });
}

Task refresh_blocklist_task(DaemonClient client) {
    return guarded_async(
        "refresh_blocklist",
        [client = std::move(client)]() -> Async<Message::BlocklistRefreshed> {
            const RefreshBlocklistRequest request{};
            auto refreshed = co_await call_async(client, request);
            co_return Message::BlocklistRefreshed{map_result<std::uint32_t>(
                std::move(refreshed), [](const RefreshBlocklistResponse& r) { return r.ranges; })};
        },
        [](std::string error) { return Message::BlocklistRefreshed{fail(std::move(error))}; });
}

Task refresh_status_after_blocklist_task(DaemonClient client, std::uint64_t epoch) {
    return guarded_async(
        "refresh_status_after_blocklist",
        [client = std::move(client), epoch]() -> Async<Message::StatusLoaded> {
            auto status = co_await fetch_status_async(client);
            co_return Message::StatusLoaded{epoch, std::move(status)};
        },
        [epoch](std::string error) {
            return Message::StatusLoaded{epoch, fail(std::move(error))};
        });
}

Task preview_rss_feed_task(DaemonClient client, std::string url, std::string filter) {
    return guarded_async(
        "preview_rss_feed",
        [client = std::move(client), url = std::move(url),
         filter = std::move(filter)]() -> Async<Message::RssPreviewLoaded> {
            PreviewRssFeedRequest request{url, filter};
            auto preview = co_await call_async(client, request);
            co_return Message::RssPreviewLoaded{std::move(preview)};
        },
        [](std::string error) { return Message::RssPreviewLoaded{fail(std::move(error))}; });
}

Task load_rss_status_task(DaemonClient client) {
    return guarded_async(
        "load_rss_status",
        [client = std::move(client)]() -> Async<Message::RssStatusLoaded> {
            const GetRssStatusRequest request{};
            auto status = co_await call_async(client, request);
            co_return Message::RssStatusLoaded{map_result<std::vector<RssFeed>>(
                std::move(status), [](GetRssStatusResponse r) { return std::move(r.feeds); })};
        },
        [](std::string error) { return Message::RssStatusLoaded{fail(std::move(error))}; });
}

namespace {

Task preview_task(std::string name, DaemonClient client, std::string state_dir,
                  std::string plugin_dir) {
    ImportDirs dirs{std::move(state_dir), std::move(plugin_dir)};
    return guarded_async(
        std::move(name),
        [client = std::move(client), dirs]() -> Async<Message::ImportPreviewLoaded> {
            auto preview =
                co_await fetch_import_preview_async(client, dirs.state_dir, dirs.plugin_dir);
            co_return Message::ImportPreviewLoaded{std::move(preview), dirs};
        },
        [dirs](std::string error) {
            return Message::ImportPreviewLoaded{fail(std::move(error)), dirs};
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

Task import_state_task(DaemonClient client, std::string state_dir, std::string plugin_dir) {
    return guarded_async(
        "import_state",
        [client = std::move(client), state_dir = std::move(state_dir),
         plugin_dir = std::move(plugin_dir)]() -> Async<Message::ImportFinished> {
            ImportStateRequest request{kImportSource, state_dir, plugin_dir, true};
            auto imported = co_await call_async(client, std::move(request));
            co_return Message::ImportFinished{std::move(imported)};
        },
        [](std::string error) { return Message::ImportFinished{fail(std::move(error))}; });
}

}  // namespace quillet
