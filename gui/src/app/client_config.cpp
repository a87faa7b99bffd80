// Saving the client configuration from the core.
#include "app/client_config.hpp"

#include <utility>
#include <vector>

namespace quillet {

namespace {

// The Servers dialog lists the saved servers in their order; a row keeps its probe's answer.
void rows_follow_profiles(App& app) {
    if (app.dialog != DialogKind::Servers) {
        return;  // rebuilt when the dialog opens
    }
    std::vector<ServerRow> old = std::move(app.server_rows);
    std::vector<bool> used(old.size(), false);
    app.server_rows.clear();
    for (const ServerProfile& profile : app.config.profiles) {
        bool found = false;
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (!used[i] && old[i].name == profile.name) {
                used[i] = true;
                old[i].server = profile.server;
                app.server_rows.push_back(std::move(old[i]));
                found = true;
                break;
            }
        }
        if (!found) {
            // Saved by another window: asked at the dialog's next round.
            app.server_rows.push_back(
                ServerRow{profile.name, profile.server, std::nullopt, std::nullopt});
        }
    }
}

}  // namespace

Result<void> save_client_config(App& app, const GuiConfigEdit& edit) {
    edit(app.config);
    app.unsaved_config_edits.push_back(edit);
    const OldConfigFile old =
        app.config_unloaded_at_start ? OldConfigFile::Keep : OldConfigFile::KeepIfUnloadable;
    const auto all_edits = [&app](GuiConfig& config) {
        for (const GuiConfigEdit& pending : app.unsaved_config_edits) {
            pending(config);
        }
    };
    Result<GuiConfig> saved =
        app.platform().update_gui_config(app.config_path, all_edits, app.config, old);
    if (!saved.ok()) {
        return fail(saved.error());
    }
    app.unsaved_config_edits.clear();
    app.config_unloaded_at_start = false;
    app.config.profiles = std::move(saved->profiles);
    app.config.active = std::move(saved->active);
    rows_follow_profiles(app);
    return {};
}

}  // namespace quillet
