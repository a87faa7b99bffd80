// Saved servers: the boot step, the certificate pin check and trust, the Servers dialog and its
// editor.
//
// Before every connection the user starts, the first certificate of the server's CA file is
// fingerprinted and compared with the profile's pin; only a match connects at once, anything else
// asks the user to trust the certificate first. The bytes that were fingerprinted travel with the
// connection target, so the connection (and every automatic reconnect) trusts exactly them. No
// API token is sent to a server whose certificate has not been confirmed: the dialog's probes
// skip such profiles, and "Test & save" refuses a pinned profile whose certificate changed.
//
// A successful "Test & save" also connects the main window to the saved server while the window
// has no connection of its own (the first server, or a server that could not be reached), so the
// first start ends in a filled table; a connection to another server is left as it is.
#include <algorithm>
#include <utility>

#include "app/client_config.hpp"
#include "app/handlers.hpp"
#include "app/remote_tasks.hpp"
#include "app/settings_handlers.hpp"
#include "config/server_profiles.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {

namespace {

constexpr const char* kUnconfirmedCertificate = "Certificate not confirmed; connect to review it";

bool row_waiting(const ServerRow& row) {
    return !row.status && !row.error;
}

// Whether the main connection goes where the profile points, with the profile's token.
bool same_server(const ConnectionTarget& target, const ServerProfile& profile) {
    return target.server == profile.server && target.ca == profile.ca &&
           target.token == profile.token;
}

}  // namespace

ServerRow* find_server_row(std::vector<ServerRow>& rows, std::string_view name) {
    for (ServerRow& row : rows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

Task boot_connect(App& app) {
    const ServerProfile* active =
        app.config.active ? find_profile(app.config, *app.config.active) : nullptr;
    if (!active) {
        // The saved servers are probed at once, so the dialog's rows fill as they answer.
        return open_servers_dialog(app);
    }
    ServerProfile profile = *active;
    app.server_form = server_form_from_profile(profile);
    return handle_certificate_pin(app, std::move(profile));
}

Task handle_certificate_pin(App& app, ServerProfile profile) {
    ConnectionTarget target = connection_target(profile);
    Result<std::string> fingerprint = ca_fingerprint(target);
    if (!fingerprint.ok()) {
        app.status = fingerprint.error();
        return Task::none();
    }
    const PinCheck check = compare_pinned_fingerprint(profile, *fingerprint);
    if (check.matches()) {
        return connect_to(app, std::move(target), false);
    }
    std::optional<std::string> previous;
    if (const PinCheck::Changed* changed = check.changed()) {
        previous = changed->pinned;
        app.status = "Certificate changed (was " + changed->pinned + ")";
    } else {
        app.status = "Confirm the server certificate";
    }
    app.pending_certificate =
        PendingCertificate{std::move(target), std::move(*fingerprint), profile.name, previous};
    return Task::none();
}

Task trust_pending_certificate(App& app) {
    if (!app.pending_certificate) {
        return Task::none();
    }
    PendingCertificate pending = std::move(*app.pending_certificate);
    app.pending_certificate.reset();
    if (ServerProfile* profile = find_profile(app.config, pending.profile_name)) {
        profile->fingerprint = pending.fingerprint;
    }
    app.config.active = pending.profile_name;
    Result<void> saved = save_client_config(app);
    Task connect = connect_to(app, std::move(pending.target), false);
    if (!saved.ok()) {
        // The connection's own status line follows at once, so the failure shows as a notice.
        set_notice(app, "Cannot save pin: " + saved.error());
    }
    return connect;
}

Task test_server_form(App& app) {
    const ServerForm& form = app.server_form;
    if (trimmed(form.token).empty()) {
        app.server_status = "API token is required";
        return Task::none();
    }
    std::string name = trimmed(form.name);
    if (name.empty()) {
        name = "local";
    }
    std::optional<std::string> pin;
    if (const ServerProfile* saved = find_profile(app.config, name)) {
        pin = saved->fingerprint;
    }
    ServerProfile profile{name, trimmed(form.server), trimmed(form.ca), form.token, pin};
    if (profile.server.empty() || profile.ca.empty()) {
        app.server_status = "Server URL and CA path are required";
        return Task::none();
    }
    ConnectionTarget target = connection_target(profile);
    Result<std::string> fingerprint = ca_fingerprint(target);
    if (!fingerprint.ok()) {
        app.server_status = fingerprint.error();
        return Task::none();
    }
    if (profile.fingerprint && *profile.fingerprint != *fingerprint) {
        // Refused before any connection, so the token never reaches an unconfirmed server.
        app.server_status = "Certificate changed; the pinned fingerprint differs";
        return Task::none();
    }
    app.server_test_in_flight = true;
    app.server_status = "Testing " + profile.server + "...";
    return test_server_task(std::move(profile), std::move(*fingerprint), std::move(target));
}

Task on_server_tested(App& app, ServerProfile profile, std::string fingerprint,
                      Result<DaemonStatus> result) {
    app.server_test_in_flight = false;
    if (!result.ok()) {
        app.server_status = "Test failed: " + result.error();
        if (ServerRow* row = find_server_row(app.server_rows, profile.name)) {
            row->status.reset();
            row->error = result.error();
        }
        return Task::none();
    }
    if (profile.fingerprint && *profile.fingerprint != fingerprint) {
        app.server_status = "Certificate changed; the pinned fingerprint differs";
        return Task::none();
    }
    profile.fingerprint = fingerprint;
    const std::string name = profile.name;
    const std::string server = profile.server;
    const bool connected_here =
        app.client && app.connection_target && same_server(*app.connection_target, profile);
    upsert_profile(app.config, std::move(profile));
    if (app.status == kNoProfilesStatus) {
        app.status = "Not connected";
    }
    if (Result<void> saved = save_client_config(app); !saved.ok()) {
        app.server_status = "Cannot save config: " + saved.error();
        return Task::none();
    }
    if (ServerRow* row = find_server_row(app.server_rows, name)) {
        row->status = std::move(result).value();
        row->error.reset();
    } else {
        app.server_rows.push_back(ServerRow{name, server, std::move(result).value(), std::nullopt});
    }
    if (app.client) {
        app.server_status =
            connected_here ? "Saved and connected to " + name : tr_fmt("Saved {}", {name});
        return Task::none();
    }
    app.server_status = "Saved and connected to " + name;
    // As Connect does, except that the dialog stays until the connection is made: it then
    // closes, and a failure is told in the status bar beside the dialog's own line.
    ServerProfile saved_profile = *find_profile(app.config, name);
    app.server_form = server_form_from_profile(saved_profile);
    return handle_certificate_pin(app, std::move(saved_profile));
}

Task connect_server_profile(App& app, const std::string& name) {
    const ServerProfile* found = find_profile(app.config, name);
    if (!found) {
        app.server_status = "Unknown server " + name;
        return Task::none();
    }
    ServerProfile profile = *found;
    app.config.active = name;
    const Result<void> saved = save_client_config(app);
    if (!saved.ok()) {
        app.server_status = "Cannot save config: " + saved.error();
    }
    app.dialog.reset();
    app.drag_anchor.reset();
    app.server_form = server_form_from_profile(profile);
    Task connect = handle_certificate_pin(app, std::move(profile));
    if (!saved.ok()) {
        // Set once the attempt has started, which ends the previous server's notice.
        set_notice(app, "Cannot save config: " + saved.error());
    }
    return connect;
}

void delete_server_profile(App& app, const std::string& name) {
    auto& profiles = app.config.profiles;
    profiles.erase(std::remove_if(profiles.begin(), profiles.end(),
                                  [&](const ServerProfile& p) { return p.name == name; }),
                   profiles.end());
    if (app.config.active == name) {
        app.config.active.reset();
    }
    if (Result<void> saved = save_client_config(app); saved.ok()) {
        app.server_status = "Deleted " + name;
    } else {
        app.server_status = "Cannot save config: " + saved.error();
    }
    auto& rows = app.server_rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const ServerRow& row) { return row.name == name; }),
               rows.end());
}

Task open_servers_dialog(App& app) {
    open_dialog(app, DialogKind::Servers);
    app.server_rows.clear();
    app.server_status = "Checking servers...";
    Task probes;
    for (const ServerProfile& profile : app.config.profiles) {
        ServerRow row{profile.name, profile.server, std::nullopt, std::nullopt};
        ConnectionTarget target = connection_target(profile);
        Result<std::string> fingerprint = ca_fingerprint(target);
        if (!fingerprint.ok()) {
            row.error = fingerprint.error();
        } else if (!compare_pinned_fingerprint(profile, *fingerprint).matches()) {
            row.error = kUnconfirmedCertificate;
        } else {
            probes.then(probe_server_task(profile.name, std::move(target)));
        }
        app.server_rows.push_back(std::move(row));
    }
    if (!app.server_rows.empty() &&
        std::none_of(app.server_rows.begin(), app.server_rows.end(), row_waiting)) {
        app.server_status.clear();
    }
    return probes;
}

Task handle(App& app, msg::OpenServers&&) {
    return open_servers_dialog(app);
}

Task handle(App& app, msg::ServerChecked&& message) {
    if (ServerRow* row = find_server_row(app.server_rows, message.name)) {
        if (message.status.ok()) {
            row->status = std::move(message.status).value();
            row->error.reset();
        } else {
            row->error = message.status.error();
            row->status.reset();
        }
    }
    if (std::none_of(app.server_rows.begin(), app.server_rows.end(), row_waiting)) {
        app.server_status.clear();
    }
    return Task::none();
}

Task handle(App& app, msg::TrustCertificate&&) {
    return trust_pending_certificate(app);
}

Task handle(App& app, msg::RejectCertificate&&) {
    app.pending_certificate.reset();
    app.status = "Connection cancelled";
    return Task::none();
}

Task handle(App& app, msg::TestAndSaveClicked&&) {
    return test_server_form(app);
}

Task handle(App& app, msg::ServerTested&& message) {
    return on_server_tested(app, std::move(message.profile), std::move(message.fingerprint),
                            std::move(message.status));
}

Task handle(App& app, msg::ConnectServerClicked&& message) {
    return request_server_switch(app, message.name);
}

Task handle(App& app, msg::DeleteServerClicked&& message) {
    delete_server_profile(app, message.name);
    return Task::none();
}

Task handle(App& app, msg::ServerFieldChanged&& message) {
    ServerForm& form = app.server_form;
    switch (message.field) {
        case ServerField::Name:
            form.name = std::move(message.text);
            break;
        case ServerField::Server:
            form.server = std::move(message.text);
            break;
        case ServerField::Ca:
            form.ca = std::move(message.text);
            break;
        case ServerField::Token:
            form.token = std::move(message.text);
            break;
    }
    return Task::none();
}

Task handle(App& app, msg::EditServerClicked&& message) {
    if (message.index < app.config.profiles.size()) {
        const ServerProfile& profile = app.config.profiles[message.index];
        app.server_form = server_form_from_profile(profile);
        app.server_status = "Editing " + profile.name;
    }
    return Task::none();
}

Task handle(App& app, msg::NewServerClicked&&) {
    app.server_form = default_server_form();
    app.server_form.name = "new";
    app.server_status = "New profile";
    return Task::none();
}

}  // namespace quillet
