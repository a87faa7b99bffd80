// The settings dialog's calls: configuration document, live status, test notification,
// blocklist, RSS preview and the imports.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded;
using remote_detail::map_result;

namespace {
constexpr const char* kImportSource = "deluge";
}  // namespace

Task load_daemon_config_task(DaemonClient client, std::uint64_t generation) {
    return guarded(
        "load_daemon_config",
        [client = std::move(client), generation] {
            // All four calls are made, in this order, whatever the earlier ones returned.
            Result<GetConfigResponse> config = call(client, GetConfigRequest{});
            Result<std::vector<LabelRow>> labels = map_result<std::vector<LabelRow>>(
                fetch_labels(client),
                [](const std::vector<LabelEntry>& entries) { return collect_label_rows(entries); });
            Result<std::vector<WatchDirStatusRow>> dirs = fetch_auto_add_status(client);
            Result<HookStatus> hooks = fetch_hook_status(client, kHookRunsShown);
            return Message::ConfigLoaded{generation, std::move(config), std::move(labels),
                                         std::move(dirs), std::move(hooks)};
        },
        [generation](std::string error) {
            return Message::ConfigLoaded{generation, fail(error), fail(error), fail(error),
                                         fail(error)};
        });
}

Task save_daemon_config_task(DaemonClient client, std::string document,
                             std::uint64_t expected_revision, std::uint64_t generation) {
    return guarded(
        "save_daemon_config",
        [client = std::move(client), document, expected_revision, generation] {
            return Message::ConfigSaved{
                generation,
                map_result<std::uint64_t>(
                    call(client, SetConfigRequest{document, expected_revision}),
                    [](SetConfigResponse r) { return r.revision; }),
                document};
        },
        [document, generation](std::string error) {
            return Message::ConfigSaved{generation, fail(std::move(error)), document};
        });
}

Task load_hook_status_task(DaemonClient client) {
    return guarded(
        "load_hook_status",
        [client = std::move(client)] {
            return Message::HookStatusLoaded{fetch_hook_status(client, kHookRunsShown)};
        },
        [](std::string error) { return Message::HookStatusLoaded{fail(std::move(error))}; });
}

Task load_auto_add_status_task(DaemonClient client) {
    return guarded(
        "load_auto_add_status",
        [client = std::move(client)] {
            return Message::AutoAddStatusLoaded{fetch_auto_add_status(client)};
        },
        [](std::string error) { return Message::AutoAddStatusLoaded{fail(std::move(error))}; });
}

Task scan_watch_dirs_task(DaemonClient client) {
    return guarded(
        "scan_watch_dirs",
        [client = std::move(client)] {
            return Message::AutoAddScanned{call(client, ScanAutoAddRequest{})};
        },
        [](std::string error) { return Message::AutoAddScanned{fail(std::move(error))}; });
}

Task load_notification_status_task(DaemonClient client) {
    return guarded(
        "load_notification_status",
        [client = std::move(client)] {
            return Message::NotificationStatusLoaded{call(client, GetNotificationStatusRequest{})};
        },
        [](std::string error) {
            return Message::NotificationStatusLoaded{fail(std::move(error))};
        });
}

Task load_disks_task(DaemonClient client) {
    return guarded(
        "load_disks",
        [client = std::move(client)] {
            return Message::DisksLoaded{map_result<std::vector<DiskRow>>(
                call(client, GetDisksRequest{}),
                [](const GetDisksResponse& r) { return collect_disk_rows(r.disks); })};
        },
        [](std::string error) { return Message::DisksLoaded{fail(std::move(error))}; });
}

Task send_test_notification_task(DaemonClient client) {
    return guarded(
        "send_test_notification",
        [client = std::move(client)] {
            return Message::TestNotificationSent{
                map_result<std::uint32_t>(call(client, SendTestNotificationRequest{}),
                                          [](SendTestNotificationResponse r) { return r.queued; })};
        },
        [](std::string error) { return Message::TestNotificationSent{fail(std::move(error))}; });
}

Task refresh_blocklist_task(DaemonClient client) {
    return guarded(
        "refresh_blocklist",
        [client = std::move(client)] {
            return Message::BlocklistRefreshed{map_result<std::uint32_t>(
                call(client, RefreshBlocklistRequest{}),
                [](const RefreshBlocklistResponse& r) { return r.ranges; })};
        },
        [](std::string error) { return Message::BlocklistRefreshed{fail(std::move(error))}; });
}

Task refresh_status_after_blocklist_task(DaemonClient client) {
    return guarded(
        "refresh_status_after_blocklist",
        [client = std::move(client)] { return Message::StatusLoaded{fetch_status(client)}; },
        [](std::string error) { return Message::StatusLoaded{fail(std::move(error))}; });
}

Task preview_rss_feed_task(DaemonClient client, std::string url, std::string filter) {
    return guarded(
        "preview_rss_feed",
        [client = std::move(client), url = std::move(url), filter = std::move(filter)] {
            return Message::RssPreviewLoaded{call(client, PreviewRssFeedRequest{url, filter})};
        },
        [](std::string error) { return Message::RssPreviewLoaded{fail(std::move(error))}; });
}

Task load_rss_status_task(DaemonClient client) {
    return guarded(
        "load_rss_status",
        [client = std::move(client)] {
            return Message::RssStatusLoaded{map_result<std::vector<RssFeed>>(
                call(client, GetRssStatusRequest{}),
                [](GetRssStatusResponse r) { return std::move(r.feeds); })};
        },
        [](std::string error) { return Message::RssStatusLoaded{fail(std::move(error))}; });
}

namespace {

Task preview_task(std::string name, DaemonClient client, std::string state_dir,
                  std::string plugin_dir) {
    ImportDirs dirs{std::move(state_dir), std::move(plugin_dir)};
    return guarded(
        std::move(name),
        [client = std::move(client), dirs] {
            return Message::ImportPreviewLoaded{
                fetch_import_preview(client, dirs.state_dir, dirs.plugin_dir), dirs};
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
    return guarded(
        "import_state",
        [client = std::move(client), state_dir = std::move(state_dir),
         plugin_dir = std::move(plugin_dir)] {
            ImportStateRequest request{kImportSource, state_dir, plugin_dir, true};
            return Message::ImportFinished{call(client, request)};
        },
        [](std::string error) { return Message::ImportFinished{fail(std::move(error))}; });
}

}  // namespace quillet
