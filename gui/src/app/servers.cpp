// Saved servers: the boot step, the certificate pin check and trust, the Servers dialog and its
// editor.
//
// Before every connection the user starts, the first certificate of the server's CA file is
// fingerprinted and compared with the profile's pin; only a match connects at once, anything else
// asks the user to trust the certificate first. The bytes that were fingerprinted travel with the
// connection target, so the connection (and every automatic reconnect) trusts exactly them. No
// API token is sent to a server whose certificate has not been confirmed: the dialog's probes
// skip such profiles, and "Test & save" of a saved server whose CA file now holds another
// certificate than its pin shows both fingerprints first, as the start-up does; trusting goes on
// with the test, whose success saves the new pin, and cancelling keeps the saved server as it is.
//
// A relative CA path is saved as an absolute one, against the working folder the test was made
// in, so the next start finds the file wherever the program is started from.
//
// A successful "Test & save" also connects the main window to the saved server while the window
// has no connection of its own (the first server, or a server that could not be reached), so the
// first start ends in a filled table; a connection to another server is left as it is. A test
// that the user overtook by starting a connection meanwhile is late: its answer changes nothing.
// While a test is on its way the dialog offers neither another test nor a connect; closing the
// dialog lets go of it.
//
// gui.toml's active server is the one the window connects to, saved as the connection starts,
// so the next start opens where the user was; the dialog draws that server as the current one.
// A failed test names its cause (the host, the port, the certificate, the handshake, the token)
// in the dialog's error colour; a URL that is not https is refused before anything is sent.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "app/client_config.hpp"
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "config/server_profiles.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/client/connect_diagnosis.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

std::string only_first_trusted(const std::string& ca_path) {
    if (ca_path.empty()) {
        return {};
    }
    const PemBundle bundle = read_ca_bundle(ca_path);
    if (bundle.certificates < 2) {
        return {};
    }
    return tr_fmt("only the first certificate of the CA file is trusted: {}",
                  {bundle.first_subject.empty() ? std::string("?") : bundle.first_subject});
}

namespace {

constexpr const char* kUnconfirmedCertificate = "Certificate not confirmed; connect to review it";

constexpr std::string_view kSavedAndConnected = "Saved and connected to ";

bool row_waiting(const ServerRow& row) {
    return !row.status && !row.error;
}

void set_server_status(App& app, std::string text, bool failed = false) {
    app.server_status = std::move(text);
    app.server_status_failed = failed;
    app.server_status_connecting = false;
    app.servers_checking = false;
}

// "Saved and connected to {name}", which a failure of that connection replaces.
void set_saved_and_connected(App& app, const std::string& name) {
    set_server_status(app, std::string(kSavedAndConnected) + name);
    app.server_status_connecting = true;
}

// Why a test failed, in the user's language: the cause the diagnosis named, else the error.
// `ca_path` is the CA file the test trusted.
std::string test_failure_reason(const std::string& error, const ConnectDiagnosis& why,
                                const std::string& ca_path = {}) {
    switch (why.cause) {
        case ConnectCause::NotHttps:
            return std::string(tr("the server URL must start with https://"));
        case ConnectCause::NoSuchHost:
            return tr_fmt("no such host {}", {why.place});
        case ConnectCause::NothingListening:
            return tr_fmt("nothing listening at {}", {why.place});
        case ConnectCause::HostUnreachable:
            return tr_fmt("the host {} cannot be reached", {why.place});
        case ConnectCause::NetworkUnreachable:
            return tr_fmt("no network route from this computer to {}", {why.place});
        case ConnectCause::RouteProhibited:
            return tr_fmt("this computer's routes or firewall refuse connections to {}",
                          {why.place});
        case ConnectCause::RouteBlackhole:
            return tr_fmt("this computer's routes discard what is sent to {}", {why.place});
        case ConnectCause::NoAnswer: {
            const auto seconds = std::max<long long>(1, (why.waited.count() + 500) / 1000);
            return tr_fmt("no answer from {} within {} s", {why.place, std::to_string(seconds)});
        }
        case ConnectCause::NotIssuedByCa: {
            std::string reason =
                tr_fmt("the certificate of {} was not issued by this CA file", {why.place});
            if (std::string note = only_first_trusted(ca_path); !note.empty()) {
                reason += "; " + note;
            }
            return reason;
        }
        case ConnectCause::OtherHost:
            return tr_fmt("the certificate is not for {}", {why.place});
        case ConnectCause::HandshakeFailed:
            // The client's own words are in the catalogue; the TLS library's stay as they are.
            return tr_fmt("the TLS handshake with {} failed: {}", {why.place, tr(why.detail)});
        case ConnectCause::WrongToken:
            return std::string(tr("the daemon refused the API token"));
        case ConnectCause::Unknown:
            break;
    }
    return error;
}

bool has_blank(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// Why the CA file gave no fingerprint, in the user's language.
std::string ca_failure_reason(const CaFileFailure& failure) {
    switch (failure.kind) {
        case CaFileFailure::Kind::Unreadable:
            // The system's description, translated where the catalogue has it.
            return tr_fmt("cannot read the CA file {}: {}", {failure.path, tr(failure.reason)});
        case CaFileFailure::Kind::NoCertificate:
            return tr_fmt("{} holds no certificate", {failure.path});
        case CaFileFailure::Kind::NotCertificate:
            return tr_fmt("the first CERTIFICATE block of {} is not a certificate", {failure.path});
        case CaFileFailure::Kind::NotPem:
            break;
    }
    return tr_fmt("the CA file {} is not valid PEM: {}", {failure.path, failure.reason});
}

// The path made absolute against the working folder, as the kernel would have read it from
// here: "." parts are dropped, links and ".." are left for the kernel to resolve, so the file
// that passed the test is the one found later. An absolute path stays as typed.
std::string absolute_path(const std::string& path) {
    const std::filesystem::path given(path);
    if (path.empty() || given.is_absolute()) {
        return path;
    }
    std::error_code error;
    std::filesystem::path joined = std::filesystem::current_path(error);
    if (error) {
        return path;
    }
    for (const std::filesystem::path& part : given) {
        if (!part.empty() && part != ".") {
            joined /= part;
        }
    }
    return joined.string();
}

// The test itself: a connection of its own, one status call; the main connection stays.
Task start_server_test(App& app, ServerProfile profile, std::string fingerprint,
                       ConnectionTarget target) {
    app.server_test_in_flight = true;
    app.server_test_window_connected = app.client.has_value();
    set_server_status(app, "Testing " + profile.server + "...");
    return test_server_task(std::move(profile), std::move(fingerprint), std::move(target));
}

// Starts the connection to a saved server whose pin matched: the window is on it from now on,
// and gui.toml's active server follows (a failed save is told as a notice when it ends).
Task connect_to_profile(App& app, ConnectionTarget target, const std::string& name) {
    Task save;
    if (app.config.active != name) {
        save = save_client_config(app, ConfigChange{ConfigChange::Kind::ActiveServer, name, false},
                                  [name](GuiConfig& config) { config.active = name; });
    }
    Task connect = connect_to(app, std::move(target), false);
    app.connection_profile = name;
    return std::move(save.then(std::move(connect)));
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
    Task first;
    if (!active) {
        // The saved servers are probed at once, so the dialog's rows fill as they answer.
        first = open_servers_dialog(app);
    } else {
        ServerProfile profile = *active;
        app.server_form = server_form_from_profile(profile);
        first = handle_certificate_pin(app, std::move(profile));
    }
    return std::move(first.then(watch_client_config()));
}

Task handle_certificate_pin(App& app, ServerProfile profile) {
    ConnectionTarget target = connection_target(profile);
    auto read = read_ca_fingerprint(target);
    if (const CaFileFailure* failure = std::get_if<CaFileFailure>(&read)) {
        // The status line names the server and the file, and where the path is mended.
        app.status = tr_fmt("Not connected to {}: {}; fix the path in Servers → Edit",
                            {profile.name, ca_failure_reason(*failure)});
        return Task::none();
    }
    std::string fingerprint = std::get<std::string>(std::move(read));
    const PinCheck check = compare_pinned_fingerprint(profile, fingerprint);
    if (check.matches()) {
        return connect_to_profile(app, std::move(target), profile.name);
    }
    std::optional<std::string> previous;
    if (const PinCheck::Changed* changed = check.changed()) {
        previous = changed->pinned;
        app.status = "Certificate changed (was " + changed->pinned + ")";
    } else {
        app.status = "Confirm the server certificate";
    }
    app.pending_certificate = PendingCertificate{std::move(target),
                                                 std::move(fingerprint),
                                                 profile.name,
                                                 previous,
                                                 {},
                                                 only_first_trusted(profile.ca)};
    return Task::none();
}

Task trust_pending_certificate(App& app) {
    if (!app.pending_certificate) {
        return Task::none();
    }
    PendingCertificate pending = std::move(*app.pending_certificate);
    app.pending_certificate.reset();
    if (pending.tested) {
        // Back to the dialog, where the test goes on trusting the new certificate; its success
        // saves it as the pin.
        open_dialog(app, DialogKind::Servers);
        ServerProfile profile = std::move(*pending.tested);
        profile.fingerprint = pending.fingerprint;
        return start_server_test(app, std::move(profile), std::move(pending.fingerprint),
                                 std::move(pending.target));
    }
    std::optional<ServerProfile> trusted;
    if (const ServerProfile* profile = find_profile(app.config, pending.profile_name)) {
        trusted = *profile;
        trusted->fingerprint = pending.fingerprint;
    }
    Task save = save_client_config(
        app, ConfigChange{ConfigChange::Kind::Pin, pending.profile_name, false},
        [trusted, name = pending.profile_name, ca = pending.target.ca](GuiConfig& config) {
            if (ServerProfile* profile = find_profile(config, name)) {
                // The pin belongs to this CA file: a profile edited elsewhere to another one
                // keeps its own.
                if (trusted && profile->ca == ca) {
                    profile->fingerprint = trusted->fingerprint;
                }
            } else if (trusted) {
                config.profiles.push_back(*trusted);  // deleted elsewhere meanwhile
            }
            config.active = name;
        });
    Task connect = connect_to(app, std::move(pending.target), false);
    app.connection_profile = pending.profile_name;
    return std::move(save.then(std::move(connect)));
}

Task test_server_form(App& app) {
    if (app.server_test_in_flight) {
        return Task::none();
    }
    ServerForm& form = app.server_form;
    if (trimmed(form.token).empty()) {
        set_server_status(app, std::string(tr("API token is required")), true);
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
    ServerProfile profile{name, trimmed(form.server), absolute_path(trimmed(form.ca)), form.token,
                          pin};
    if (profile.server.empty() || profile.ca.empty()) {
        set_server_status(app, std::string(tr("Server URL and CA path are required")), true);
        return Task::none();
    }
    // Any other scheme would still be connected to with TLS; a typing error is told at once.
    if (!is_https_url(profile.server)) {
        set_server_status(
            app,
            tr_fmt("Test failed: {}", {test_failure_reason({}, {ConnectCause::NotHttps, {}, {}})}),
            true);
        return Task::none();
    }
    // The form shows the path that is tested and saved.
    form.ca = profile.ca;
    ConnectionTarget target = connection_target(profile);
    auto read = read_ca_fingerprint(target);
    if (const CaFileFailure* failure = std::get_if<CaFileFailure>(&read)) {
        set_server_status(app, tr_fmt("Test failed: {}", {ca_failure_reason(*failure)}), true);
        return Task::none();
    }
    std::string fingerprint = std::get<std::string>(std::move(read));
    if (profile.fingerprint && *profile.fingerprint != fingerprint) {
        // Another CA file, or the pinned one replaced: as at start-up, the user compares the
        // two fingerprints before the token goes anywhere. The dialog gives way to the card.
        std::optional<std::string> previous = profile.fingerprint;
        std::string note = only_first_trusted(profile.ca);
        app.pending_certificate = PendingCertificate{
            target, fingerprint, name, std::move(previous), std::move(profile), std::move(note)};
        app.dialog.reset();
        app.drag_anchor.reset();
        set_server_status(app, {});
        return Task::none();
    }
    return start_server_test(app, std::move(profile), std::move(fingerprint), std::move(target));
}

Task on_server_tested(App& app, ServerProfile profile, std::string fingerprint,
                      Result<DaemonStatus> result, const ConnectDiagnosis& why) {
    app.server_test_in_flight = false;
    if (!result.ok()) {
        std::string reason = test_failure_reason(result.error(), why, profile.ca);
        // A blank in a token is mostly one that came along with the copy.
        const bool refused_token = why.cause == ConnectCause::WrongToken ||
                                   result.error().find("invalid bearer token") != std::string::npos;
        if (refused_token && has_blank(profile.token)) {
            reason = std::string(
                tr("the daemon refused the API token; it holds a blank, which a token does "
                   "not: remove it and test again"));
        }
        set_server_status(app, tr_fmt("Test failed: {}", {reason}), true);
        if (ServerRow* row = find_server_row(app.server_rows, profile.name)) {
            row->status.reset();
            row->error = reason;
        }
        return Task::none();
    }
    if (profile.fingerprint && *profile.fingerprint != fingerprint) {
        set_server_status(
            app, std::string(tr("Certificate changed; the pinned fingerprint differs")), true);
        return Task::none();
    }
    profile.fingerprint = fingerprint;
    const std::string name = profile.name;
    const std::string server = profile.server;
    // The window moves to the tested server only when it had no connection of its own, neither
    // when the test began nor now: a window that lost its daemon during the test stays on it
    // (and reconnects there). Otherwise the active server stays the one the window is on.
    const bool moves_window = !app.client && !app.server_test_window_connected;
    // The start-up line of a client without servers gives way to the ordinary one.
    const bool first_server = app.config.profiles.empty() &&
                              app.connection_state == ConnectionState::Idle &&
                              !app.config_saves.unloaded_at_start;
    if (first_server) {
        app.status = "Not connected";
    }
    const auto save = [profile = std::move(profile), moves_window](GuiConfig& config) {
        const std::optional<std::string> kept = config.active;
        upsert_profile(config, profile);
        if (!moves_window) {
            config.active = kept;
        }
    };
    Task saving =
        save_client_config(app, ConfigChange{ConfigChange::Kind::Server, name, moves_window}, save);
    if (ServerRow* row = find_server_row(app.server_rows, name)) {
        row->status = std::move(result).value();
        row->error.reset();
    } else {
        app.server_rows.push_back(ServerRow{name, server, std::move(result).value(), std::nullopt});
    }
    set_server_status(app, tr_fmt("Saving {}…", {name}));
    return saving;
}

Task on_server_change_saved(App& app, const ConfigChange& change) {
    if (change.kind == ConfigChange::Kind::DeleteServer) {
        set_server_status(app, tr_fmt("Deleted {}", {change.name}));
        return Task::none();
    }
    const ServerProfile* saved = find_profile(app.config, change.name);
    if (change.kind != ConfigChange::Kind::Server || saved == nullptr) {
        return Task::none();  // nothing to tell, or deleted since
    }
    const std::string& name = change.name;
    const bool connected_here =
        app.client && app.connection_target && same_server(*app.connection_target, *saved);
    // Still without a connection of its own, and none started meanwhile.
    const bool moves_window =
        change.moves_window && !app.client && app.connection_state != ConnectionState::Connecting;
    if (!moves_window) {
        // A second name for the server the window is on saves that name; the window stays on the
        // name it was connected under.
        if (connected_here && app.connection_profile && *app.connection_profile != name) {
            set_server_status(
                app, tr_fmt("Saved {}; the window stays on {}", {name, *app.connection_profile}));
        } else if (connected_here) {
            set_saved_and_connected(app, name);
        } else {
            set_server_status(app, tr_fmt("Saved {}", {name}));
        }
        return Task::none();
    }
    // As Connect does, except that the dialog stays until the connection is made: it then
    // closes, and a failure replaces this line.
    ServerProfile saved_profile = *saved;
    app.server_form = server_form_from_profile(saved_profile);
    Task connect = handle_certificate_pin(app, std::move(saved_profile));
    if (connect.is_none()) {
        // The CA file could not be read again: the status line says why.
        set_server_status(app, tr_fmt("Saved {}", {name}));
        return connect;
    }
    set_saved_and_connected(app, name);
    return connect;
}

void on_server_change_not_saved(App& app, const ConfigChange& change, const std::string& why) {
    if (change.kind == ConfigChange::Kind::DeleteServer) {
        set_server_status(app, tr_fmt("{} is not deleted: {}", {change.name, why}), true);
    } else {
        set_server_status(app, tr_fmt("{} is not saved: {}", {change.name, why}), true);
    }
}

void note_user_connection(App& app) {
    app.user_connect_epoch = app.connection_epoch;
    if (app.server_test_in_flight) {
        app.server_test_in_flight = false;
        set_server_status(app, {});
    }
}

void servers_dialog_connect_failed(App& app) {
    if (app.server_status_connecting) {
        set_server_status(app, app.status, true);
    }
}

Task connect_server_profile(App& app, const std::string& name) {
    if (app.server_test_in_flight) {
        return Task::none();
    }
    const ServerProfile* found = find_profile(app.config, name);
    if (!found) {
        set_server_status(app, "Unknown server " + name, true);
        return Task::none();
    }
    ServerProfile profile = *found;
    app.dialog.reset();
    app.drag_anchor.reset();
    app.server_form = server_form_from_profile(profile);
    // gui.toml's active server changes once the connection starts (after the pin check).
    return handle_certificate_pin(app, std::move(profile));
}

Task delete_server_profile(App& app, const std::string& name) {
    const auto remove = [name](GuiConfig& config) {
        auto& profiles = config.profiles;
        profiles.erase(std::remove_if(profiles.begin(), profiles.end(),
                                      [&](const ServerProfile& p) { return p.name == name; }),
                       profiles.end());
        if (config.active == name) {
            config.active.reset();
        }
    };
    Task save = save_client_config(app, ConfigChange{ConfigChange::Kind::DeleteServer, name, false},
                                   remove);
    auto& rows = app.server_rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const ServerRow& row) { return row.name == name; }),
               rows.end());
    set_server_status(app, tr_fmt("Deleting {}…", {name}));
    return save;
}

namespace {

// While the Servers dialog is open its rows are asked again this often, so each follows its
// daemon: one that went away reads "error" (or "checking", while its probe has no answer) within
// a few seconds, never "available".
constexpr std::chrono::milliseconds kServersRecheck{5000};

// The row's probe, or why the row may not be asked (its CA file, an unconfirmed certificate).
Task probe_row(App& app, ServerRow& row, const ServerProfile& profile) {
    ConnectionTarget target = connection_target(profile);
    Result<std::string> fingerprint = ca_fingerprint(target);
    if (!fingerprint.ok()) {
        row.error = fingerprint.error();
        row.status.reset();
        return Task::none();
    }
    if (!compare_pinned_fingerprint(profile, *fingerprint).matches()) {
        row.error = kUnconfirmedCertificate;
        row.status.reset();
        return Task::none();
    }
    row.probe = ++app.server_probes;
    return probe_server_task(profile.name, std::move(target), row.probe);
}

// The next round, while any row has a daemon to ask.
Task recheck_later(const App& app) {
    const bool asking = std::any_of(app.server_rows.begin(), app.server_rows.end(),
                                    [](const ServerRow& row) { return row.probe != 0; });
    return asking ? Task::after(kServersRecheck, Message::ServersRecheckDue{app.servers_round})
                  : Task::none();
}

}  // namespace

Task open_servers_dialog(App& app) {
    open_dialog(app, DialogKind::Servers);
    app.server_rows.clear();
    ++app.servers_round;
    set_server_status(app, "Checking servers...");
    app.servers_checking = true;
    Task probes;
    for (const ServerProfile& profile : app.config.profiles) {
        ServerRow row{profile.name, profile.server, std::nullopt, std::nullopt};
        probes.then(probe_row(app, row, profile));
        app.server_rows.push_back(std::move(row));
    }
    // Nothing to check (no saved server, or none that may be asked): no "Checking" line.
    if (std::none_of(app.server_rows.begin(), app.server_rows.end(), row_waiting)) {
        set_server_status(app, {});
    }
    return std::move(probes.then(recheck_later(app)));
}

Task handle(App& app, msg::OpenServers&&) {
    return open_servers_dialog(app);
}

Task handle(App& app, msg::ServersRecheckDue&& message) {
    if (message.round != app.servers_round || app.dialog != DialogKind::Servers) {
        return Task::none();  // the dialog closed, or opened again with probes of its own
    }
    Task probes;
    for (ServerRow& row : app.server_rows) {
        if (row.probe != 0) {
            // Its daemon has not answered for a whole round: what it said before is not known
            // to hold any more.
            row.status.reset();
            row.error.reset();
            continue;
        }
        auto profile = std::find_if(app.config.profiles.begin(), app.config.profiles.end(),
                                    [&](const ServerProfile& p) { return p.name == row.name; });
        if (profile != app.config.profiles.end()) {
            probes.then(probe_row(app, row, *profile));
        }
    }
    return std::move(probes.then(recheck_later(app)));
}

Task handle(App& app, msg::ServerChecked&& message) {
    ServerRow* row = find_server_row(app.server_rows, message.name);
    if (row == nullptr || row->probe != message.probe) {
        return Task::none();  // a probe of an earlier opening, or of a row asked again since
    }
    row->probe = 0;
    if (message.status.ok()) {
        row->status = std::move(message.status).value();
        row->error.reset();
    } else {
        row->error = message.status.error();
        row->status.reset();
    }
    if (std::none_of(app.server_rows.begin(), app.server_rows.end(), row_waiting) &&
        app.servers_checking) {
        set_server_status(app, {});
    }
    return Task::none();
}

Task handle(App& app, msg::TrustCertificate&&) {
    return trust_pending_certificate(app);
}

Task handle(App& app, msg::RejectCertificate&&) {
    if (app.pending_certificate && app.pending_certificate->tested) {
        // Back to the dialog; the saved server keeps its CA file and pin, the form its texts.
        const std::string name = app.pending_certificate->profile_name;
        app.pending_certificate.reset();
        open_dialog(app, DialogKind::Servers);
        set_server_status(app, tr_fmt("Not saved; {} keeps its pinned certificate", {name}));
        return Task::none();
    }
    app.pending_certificate.reset();
    app.status = "Connection cancelled";
    return Task::none();
}

Task handle(App& app, msg::TestAndSaveClicked&&) {
    return test_server_form(app);
}

Task handle(App& app, msg::ServerTested&& message) {
    return on_server_tested(app, std::move(message.profile), std::move(message.fingerprint),
                            std::move(message.status), message.why);
}

Task handle(App& app, msg::ConnectServerClicked&& message) {
    return request_server_switch(app, message.name);
}

Task handle(App& app, msg::DeleteServerClicked&& message) {
    return delete_server_profile(app, message.name);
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
    if (const ServerProfile* profile = find_profile(app.config, message.name)) {
        app.server_form = server_form_from_profile(*profile);
        set_server_status(app, "Editing " + profile->name);
    }
    return Task::none();
}

Task handle(App& app, msg::NewServerClicked&&) {
    app.server_form = default_server_form();
    app.server_form.name = "new";
    set_server_status(app, "New profile");
    return Task::none();
}

}  // namespace quillet
