// The Import page: the directory fields, the preview and the import of another client's state.
//
// An import sends the directories of the preview the page shows, and only while the fields
// still name them, so it always acts on what the user saw. After an import the preview is read
// again so that it shows which torrents are now present, and so are the labels and the page, as
// an import can add torrents and create labels.
#include <utility>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/import_page.hpp"

namespace quillet {

Task handle(App& app, msg::ImportStateDirChanged&& message) {
    app.settings.import_state_dir = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::ImportPluginDirChanged&& message) {
    app.settings.import_plugin_dir = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::PreviewImportClicked&&) {
    SettingsState& settings = app.settings;
    if (!app.client) {
        report_not_connected(settings);
        return Task::none();
    }
    settings.work.import_previewing = true;
    settings.work.import_error.reset();
    ImportDirs dirs = typed_import_dirs(settings);
    return import_preview_task(*app.client, std::move(dirs.state_dir), std::move(dirs.plugin_dir));
}

Task handle(App& app, msg::ImportPreviewLoaded&& message) {
    SettingsState& settings = app.settings;
    settings.work.import_previewing = false;
    if (message.preview.ok()) {
        settings.work.import_preview = std::move(message.preview).value();
        settings.work.import_previewed_dirs = std::move(message.dirs);
        settings.work.import_error.reset();
    } else {
        settings.work.import_preview.reset();
        settings.work.import_previewed_dirs.reset();
        settings.work.import_error = message.preview.error();
    }
    return Task::none();
}

Task handle(App& app, msg::StartImportClicked&&) {
    SettingsState& settings = app.settings;
    if (!app.client) {
        report_not_connected(settings);
        return Task::none();
    }
    if (!import_matches_preview(settings)) {
        return Task::none();
    }
    settings.work.import_running = true;
    settings.work.import_error.reset();
    const ImportDirs& dirs = *settings.work.import_previewed_dirs;
    return import_state_task(*app.client, dirs.state_dir, dirs.plugin_dir);
}

Task handle(App& app, msg::ImportFinished&& message) {
    SettingsState& settings = app.settings;
    settings.work.import_running = false;
    if (!message.result.ok()) {
        settings.work.import_error = message.result.error();
        return Task::none();
    }
    settings.work.import_outcome = import_result_from(*message.result);
    settings.work.import_error.reset();
    if (!app.client) {
        return Task::none();
    }
    settings.work.import_previewing = true;
    ImportDirs dirs = typed_import_dirs(settings);
    return Task::batch({refresh_import_preview_task(*app.client, std::move(dirs.state_dir),
                                                    std::move(dirs.plugin_dir)),
                        reload_labels(app), refresh_torrents(app, app.page_offset.value_or(0))});
}

}  // namespace quillet
