// The AutoAdd tab's messages: list and form edits, "Scan now" and the status it refreshes.
#include "app/handlers.hpp"
#include "app/remote_tasks.hpp"
#include "app/settings_handlers.hpp"
#include "settings/watch_dirs_section.hpp"

namespace quillet {
namespace {

// The selected row when the selection is within the list.
WatchDirRow* selected_watch_dir(SettingsState& settings) {
    const std::optional<std::uint64_t>& index = settings.selected_watch_dir;
    return index && *index < settings.watch_dirs.size() ? &settings.watch_dirs[*index] : nullptr;
}

}  // namespace

Task handle(App& app, msg::WatchDirSelected&& message) {
    if (message.index < app.settings.watch_dirs.size()) {
        app.settings.selected_watch_dir = message.index;
    }
    return Task::none();
}

Task handle(App& app, msg::AddWatchDirClicked&&) {
    add_watch_dir(app.settings.watch_dirs, app.settings.selected_watch_dir);
    return Task::none();
}

Task handle(App& app, msg::RemoveWatchDirClicked&&) {
    remove_selected_watch_dir(app.settings.watch_dirs, app.settings.selected_watch_dir);
    return Task::none();
}

Task handle(App& app, msg::WatchDirFieldChanged&& message) {
    if (WatchDirRow* row = selected_watch_dir(app.settings)) {
        set_watch_dir_field(*row, message.field, std::move(message.text));
    }
    return Task::none();
}

Task handle(App& app, msg::WatchDirEnabledToggled&& message) {
    if (WatchDirRow* row = selected_watch_dir(app.settings)) {
        row->enabled = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::WatchDirAddPausedToggled&& message) {
    if (WatchDirRow* row = selected_watch_dir(app.settings)) {
        row->add_paused = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::WatchDirOnSuccessChanged&& message) {
    if (WatchDirRow* row = selected_watch_dir(app.settings)) {
        set_watch_dir_on_success(*row, message.value);
    }
    return Task::none();
}

Task handle(App& app, msg::ScanWatchDirsClicked&&) {
    SettingsState& settings = app.settings;
    if (settings.busy) {
        return Task::none();
    }
    if (!app.client) {
        set_settings_error(settings, "Not connected");
        return Task::none();
    }
    settings.busy = true;
    settings.error.reset();
    settings.notice = kScanningWatchDirsNotice;
    return scan_watch_dirs_task(*app.client);
}

Task handle(App& app, msg::AutoAddScanned&& message) {
    SettingsState& settings = app.settings;
    settings.busy = false;
    if (!message.scan.ok()) {
        set_settings_error(settings, message.scan.error());
        return Task::none();
    }
    const ScanAutoAddResponse& scan = *message.scan;
    settings.notice = "Scan: " + std::to_string(scan.added) + " added, " +
                      std::to_string(scan.duplicates) + " duplicate, " +
                      std::to_string(scan.failed) + " failed, " + std::to_string(scan.invalid) +
                      " invalid, " + std::to_string(scan.deferred) + " deferred";
    return app.client ? load_auto_add_status_task(*app.client) : Task::none();
}

Task handle(App& app, msg::AutoAddStatusLoaded&& message) {
    if (message.dirs.ok()) {
        app.settings.auto_add_status = std::move(*message.dirs);
    } else {
        set_settings_error(app.settings, "AutoAdd: " + message.dirs.error());
    }
    return Task::none();
}

}  // namespace quillet
