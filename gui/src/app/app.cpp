// Building the application state: the initial values and the start-up from gui.toml.
#include "app/app.hpp"

#include <utility>

#include "app/client_config.hpp"
#include "config/language.hpp"
#include "config/server_profiles.hpp"
#include "theme/palette.hpp"

namespace quillet {

// Builds the start-up state from gui.toml and the command line. A new App begins with the default
// server form; create then loads the configuration, applies the palette and language from it, and
// fills the form from a saved server. A file that fails to load does not stop the start: the same
// steps run on an empty configuration.
App::App(Platform& platform) : server_form(default_server_form()), platform_(&platform) {}

App App::create(Platform& platform, const std::vector<std::string>& arguments,
                std::string config_path) {
    App app(platform);
    app.config_path = std::move(config_path);
    begin_client_config(app);
    if (Result<GuiConfig> loaded = load_gui_config(app.config_path); loaded.ok()) {
        app.config = std::move(*loaded);
        // Copies the configuration just read, so that what the file held stays known apart from
        // later changes to `config`.
        app.config_saves.file = app.config;
        app.status = "Not connected";
    } else {
        // The client runs on with an empty configuration; the next save keeps the file aside.
        app.status = "Config error: " + loaded.error();
        app.config_saves.unloaded_at_start = true;
    }

    theme::set_palette(palette_for_config(app.config));
    set_language(choose_language(app.config));

    if (!app.config.profiles.empty()) {
        const ServerProfile* shown = nullptr;
        if (app.config.active) {
            shown = find_profile(app.config, *app.config.active);
        }
        // Covers both no active server and an active name that matches no profile; the first
        // profile exists because the list is not empty.
        if (!shown) {
            shown = &app.config.profiles.front();
        }
        app.server_form = server_form_from_profile(*shown);
    } else {
        app.server_form = default_server_form();
        // Keeps the "Config error" text set above, which the hint about missing profiles would
        // otherwise replace.
        if (!app.config_saves.unloaded_at_start) {
            app.status = kNoProfilesStatus;
        }
    }

    for (const std::string& argument : arguments) {
        if (argument == "--measure" || argument == "--auto") {
            app.measure_mode = true;
            break;
        }
    }
    return app;
}

std::string shown_status(const App& app) {
    return app.notice ? app.notice->text : app.status;
}

}  // namespace quillet
