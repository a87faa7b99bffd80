// The AutoAdd tab's messages: list and form edits, "Scan now" and the status it refreshes.
#include "app/handlers.hpp"
#include "app/selectable_rows_handlers.hpp"
#include "app/settings_handlers.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/watch_dirs_form.hpp"

namespace quillet {
namespace {

// What the watch-directory list's messages do to the selected directory.
struct WatchDirList {
    using Messages = SelectableRowsMessages<msg::WatchDirSelected, msg::AddWatchDirClicked,
                                            msg::RemoveWatchDirClicked>;
    // Pairs the form's rows with their selection. The daemon's view of the directories is
    // separate, in auto_add_status, and edits don't touch it.
    static SelectableRows<WatchDirRow> rows(SettingsState& s) {
        return {s.watch_dirs, s.selected_watch_dir};
    }
    static void edit(WatchDirRow& row, msg::WatchDirFieldChanged&& message) {
        set_watch_dir_field(row, message.field, std::move(message.text));
    }
    static void edit(WatchDirRow& row, msg::WatchDirOnSuccessChanged&& message) {
        set_watch_dir_on_success(row, message.value);
    }
    static void edit(WatchDirRow& row, msg::WatchDirEnabledToggled&& message) {
        row.enabled = message.value;
    }
    static void edit(WatchDirRow& row, msg::WatchDirAddPausedToggled&& message) {
        row.add_paused = message.value;
    }
};

}  // namespace

// Marks the page busy, unlike the test delivery: a second click during a scan gets false from
// begin_settings_call and starts nothing.
Task handle(App& app, msg::ScanWatchDirsClicked&&) {
    if (!begin_settings_call(app)) {
        return Task::none();
    }
    // Removes the counts of an earlier scan, which would otherwise stand beside the progress line
    // of the new one.
    app.settings.notice.clear();
    app.settings.work.progress = kScanningWatchDirsNotice;
    // A true result from begin_settings_call guarantees the client dereferenced here.
    return scan_watch_dirs_task(*app.client);
}

Task handle(App& app, msg::AutoAddScanned&& message) {
    SettingsState& settings = app.settings;
    // Pairs with the mark set by begin_settings_call. It comes before the check for failure
    // because the early return below would otherwise leave the page busy and block later actions.
    settings.work.busy = false;
    settings.work.progress.clear();
    if (!message.scan.ok()) {
        // A failed scan ends here without a status reload, so the directory status shown before
        // stays.
        set_settings_error(settings, message.scan.error());
        return Task::none();
    }
    // Refers into the message, which outlives the handler's use of it, so the answer isn't copied.
    const ScanAutoAddResponse& scan = *message.scan;
    // Zero counts are written out as well: 3 added and 1 duplicate give "Scan: 3 added, 1
    // duplicate, 0 failed, 0 invalid, 0 deferred".
    settings.notice = "Scan: " + std::to_string(scan.added) + " added, " +
                      std::to_string(scan.duplicates) + " duplicate, " +
                      std::to_string(scan.failed) + " failed, " + std::to_string(scan.invalid) +
                      " invalid, " + std::to_string(scan.deferred) + " deferred";
    // The client is tested again because the connection may have ended while the scan ran. The
    // notice is kept either way, and the reload runs with the page already free.
    return app.client ? load_auto_add_status_task(*app.client) : Task::none();
}

QUILLET_ROW_MESSAGE_HANDLER(WatchDirList, WatchDirSelected)
QUILLET_ROW_MESSAGE_HANDLER(WatchDirList, AddWatchDirClicked)
QUILLET_ROW_MESSAGE_HANDLER(WatchDirList, RemoveWatchDirClicked)
QUILLET_ROW_MESSAGE_HANDLER(WatchDirList, WatchDirFieldChanged)
QUILLET_ROW_MESSAGE_HANDLER(WatchDirList, WatchDirEnabledToggled)
QUILLET_ROW_MESSAGE_HANDLER(WatchDirList, WatchDirAddPausedToggled)
QUILLET_ROW_MESSAGE_HANDLER(WatchDirList, WatchDirOnSuccessChanged)

Task handle(App& app, msg::AutoAddStatusLoaded&& message) {
    // A good answer replaces the whole status; a failed one keeps the previous status and puts the
    // reason on the error line.
    if (message.dirs.ok()) {
        app.settings.auto_add_status = std::move(*message.dirs);
    } else {
        set_settings_error(app.settings, "AutoAdd: " + message.dirs.error());
    }
    return Task::none();
}

}  // namespace quillet
