// The Connection and Session tabs' messages: form edits and the blocklist refresh.
#include "app/handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/core_form.hpp"

namespace quillet {

// Writes edits from the Connection and Session tabs straight into the shared core form, without
// calling the daemon. The blocklist refresh takes another path: the click starts a task, whose
// answer becomes a notice and is followed by a status refresh.
Task handle(App& app, msg::ConnectionFieldChanged&& message) {
    // A key the daemon's environment overrides keeps its loaded value, which is what a save writes.
    if (!is_env_locked(app.settings.env_locked, message.field)) {
        set_core_field(app.settings.core, message.field, std::move(message.text));
    }
    return Task::none();
}

Task handle(App& app, msg::SeedModeToggled&& message) {
    app.settings.core.seed_mode = message.value;
    return Task::none();
}

Task handle(App& app, msg::NetworkOptionToggled&& message) {
    CoreForm& core = app.settings.core;
    switch (message.flag) {
        case NetworkFlag::ProxyPeerConnections:
            core.proxy_peer_connections = message.value;
            break;
        case NetworkFlag::Upnp:
            core.upnp = message.value;
            break;
        // Every flag without a case of its own sets natpmp, so a new NetworkFlag needs its case
        // above.
        default:
            core.natpmp = message.value;
            break;
    }
    return Task::none();
}

Task handle(App& app, msg::QueueEnabledToggled&& message) {
    app.settings.core.queue_enabled = message.value;
    return Task::none();
}

Task handle(App& app, msg::RefreshBlocklistClicked&&) {
    return app.client ? refresh_blocklist_task(*app.client) : Task::none();
}

Task handle(App& app, msg::BlocklistRefreshed&& message) {
    // A result of 1200 gives the untranslated text "Blocklist: 1200 ranges".
    if (message.ranges.ok()) {
        set_notice(app, tr_fmt("Blocklist: {} ranges", {std::to_string(*message.ranges)}));
    } else {
        set_notice(app, message.ranges.error());
    }
    // The status is asked for after a failed refresh too, and the client is tested again because
    // it may have gone since the click.
    return app.client ? refresh_status_task(*app.client) : Task::none();
}

}  // namespace quillet
