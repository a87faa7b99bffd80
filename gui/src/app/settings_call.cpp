// The prelude that every settings action calling the daemon starts with.
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {

// Gates a settings action before its daemon call and reports why one is refused. A busy page turns
// a marked call away without touching its messages, a missing connection replaces error and notice
// with the not-connected flag, and a call that passes clears the previous error. The refusals for
// an unloaded or failed document also release the busy flag, so the page can be used again.
bool begin_settings_call(App& app, SettingsCallBusy busy) {
    SettingsState& settings = app.settings;
    const bool marked = busy == SettingsCallBusy::Marked;
    if (marked && settings.work.busy) {
        return false;
    }
    if (!connected_now(app)) {
        report_not_connected(settings);
        return false;
    }
    // An unmarked call may pass while another holds the flag, so it must leave it as found: true
    // stays true, false stays false.
    settings.work.busy = settings.work.busy || marked;
    settings.error.reset();
    return true;
}

void report_not_connected(SettingsState& settings) {
    settings.error.reset();
    settings.notice.clear();
    settings.not_connected = true;
}

void refuse_unloaded_document(SettingsState& settings) {
    if (settings.another_daemon) {
        // The whole outcome on one line: the unsaveable warning would say it again.
        settings.work.busy = false;
        set_settings_error(settings, SettingsErrorCause::UnsentWrite,
                           std::string(tr("Not sent: another daemon answers at this server; "
                                          "Reload loads its configuration")));
        return;
    }
    stop_settings_call(settings, std::string(tr("Load the configuration first")));
}

void stop_settings_call(SettingsState& settings, std::string error) {
    settings.work.busy = false;
    set_settings_error(settings, std::move(error));
}

}  // namespace quillet
