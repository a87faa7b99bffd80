// The prelude that every settings action calling the daemon starts with.
#include "app/settings_handlers.hpp"

namespace quillet {

bool begin_settings_call(App& app, SettingsCallBusy busy) {
    SettingsState& settings = app.settings;
    const bool marked = busy == SettingsCallBusy::Marked;
    if (marked && settings.busy) {
        return false;
    }
    if (!app.client) {
        set_settings_error(settings, "Not connected");
        return false;
    }
    settings.busy = settings.busy || marked;
    settings.error.reset();
    return true;
}

void stop_settings_call(SettingsState& settings, std::string error) {
    settings.busy = false;
    set_settings_error(settings, std::move(error));
}

}  // namespace quillet
