// The connection's life: connecting, taking over the result, losing it, and reconnecting.
//
// Each attempt gets a new connection epoch, and so does a transport made again under the same
// client (the daemon restarted on its address, however quickly). Every answer, the tick chain and
// the reconnect timers carry the epoch they were started in and act only while it is current;
// what the old epoch still had on its way (in-flight marks, queued per-torrent work, the detail
// pane's data) ends when the new one begins, so nothing of it is shown or sent later.
//
// A connection that worked and was lost is retried one second after each failed attempt, without
// limit and without back-off, until the user connects somewhere else; so is an attempt before
// any connection of the run was made (a client started before its daemon). Any other failed
// attempt that the user started goes offline, and Refresh tries again at once.
//
// What the window shows is the current server's: an attempt to another server forgets the
// previous one's status, labels, disks and totals at once, every new epoch ends the rate samples
// and the settings previews (one daemon process's answers), and a connection made fetches the
// status at once. The connection's own news (another server, a lost connection, a
// failed attempt the user started) also ends the notice, which would otherwise hide it.
#include <utility>

#include "app/handlers.hpp"
#include "app/remote_tasks.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/base/startup_trace.hpp"
#include "quillet/client/transport.hpp"
#include "settings/label_editor.hpp"

namespace quillet {

namespace {

bool same_target(const ConnectionTarget& a, const ConnectionTarget& b) {
    return a.server == b.server && a.ca == b.ca && a.token == b.token && a.ca_pem == b.ca_pem;
}

void forget_server_data(App& app) {
    app.daemon_status.reset();
    replace_labels(app.settings, {});
    app.disks.clear();
    app.stats.reset();
    app.notice.reset();
    // The settings pages' live status and outcomes were the previous daemon's.
    SettingsState& settings = app.settings;
    settings.auto_add_status.clear();
    settings.hook_runs.clear();
    settings.hook_pending = 0;
    settings.notify_status.reset();
    settings.rss_status.clear();
    settings.import_outcome.reset();
    settings.import_error.reset();
}

// Ends what the connection that is over still had on its way: its answers will be dropped, so
// nothing may wait for them, and what was queued or shown for its torrents is not the next one's.
void end_connection_work(App& app) {
    app.add_in_flight = false;
    app.file_changes.clear();
    app.detail_id.reset();
    app.detail.reset();
    app.detail_error.reset();
    app.web_seeds.clear();
    app.web_seeds_for.reset();
    app.web_seeds_error.reset();
    app.stats.reset();
    if (app.dialog == DialogKind::RenameFile) {
        close_dialog(app);
    }
    app.rename_target.reset();
    app.rename_files.reset();
    app.rename_file.reset();
    app.rename_name.clear();
    app.rename_error.reset();
    app.rename_in_flight = false;
    SettingsState& settings = app.settings;
    settings.busy = false;
    settings.scanning = false;
    settings.rss_previewing = false;
    settings.import_previewing = false;
    settings.import_running = false;
    // A preview is the answer of one daemon process, and an import or a save starts from it;
    // the rate samples are that process's too.
    settings.rss_preview.reset();
    settings.rss_preview_target.reset();
    settings.rss_preview_error.reset();
    settings.import_preview.reset();
    settings.import_previewed_dirs.reset();
    app.rate_history.clear();
    // Work in progress that would have ended in its outcome.
    if (app.notice && app.notice->lasting) {
        app.notice.reset();
    }
    end_settings_work(app);
}

void begin_epoch(App& app) {
    ++app.connection_epoch;
    end_connection_work(app);
}

// What a connection made (or a transport made again) starts with: the first page, the labels,
// the tick chain of the new epoch, the disks and the status.
Task load_connection_data(App& app) {
    return Task::batch(
        {refresh_torrents(app, 0), load_labels_task(*app.client, app.connection_epoch),
         tick_task(app.connection_epoch), load_disks_task(*app.client, app.connection_epoch),
         refresh_status_task(*app.client, app.connection_epoch), resume_settings_load(app)});
}

}  // namespace

void reset_torrent_list(App& app) {
    app.page = ListTorrentsResponse{};
    app.page_offset.reset();
    ++app.page_generation;
    app.page_loading = false;
    app.scroll_y = 0;
    app.selected_ids.clear();
    app.selected_rows.clear();
    app.focused_id.reset();
    app.cursor_row.reset();
    app.row_menu.reset();
    app.bulk_in_flight = false;
}

ConnectionTarget clone_connection_target(const ConnectionTarget& target) {
    return target;
}

Task connect_to(App& app, ConnectionTarget target, bool auto_reconnect) {
    begin_epoch(app);
    if (!auto_reconnect) {
        note_user_connection(app);
    }
    app.client.reset();
    if (app.connection_target && !same_target(*app.connection_target, target)) {
        forget_server_data(app);
    }
    reset_torrent_list(app);
    app.connection_state = ConnectionState::Connecting;
    app.auto_reconnect = auto_reconnect;
    app.status = "Connecting to " + target.server + "...";
    app.connection_target = std::move(target);
    return connect_task(*app.connection_target, app.connection_epoch);
}

Task on_connected(App& app, std::uint64_t epoch, Result<DaemonClient> result) {
    if (epoch != app.connection_epoch) {
        return Task::none();
    }
    if (!result.ok()) {
        app.client.reset();
        app.daemon_status.reset();
        app.status = "Connection failed: " + result.error();
        servers_dialog_connect_failed(app);
        if (app.auto_reconnect || !app.connected_once) {
            app.connection_state = ConnectionState::Reconnecting;
            return retry_connect_delay_task(app.connection_epoch);
        }
        app.connection_state = ConnectionState::Offline;
        app.notice.reset();
        return Task::none();
    }

    startup_mark("connected");
    app.client = std::move(result).value();
    app.transport_generation = transport_generation(*app.client);
    app.connection_state = ConnectionState::Connected;
    app.auto_reconnect = false;
    app.connected_once = true;
    if (app.dialog == DialogKind::Servers) {
        app.dialog.reset();
    }
    reset_torrent_list(app);
    app.status = "Connected; loading torrents...";
    if (app.measure_mode) {
        app.measure_started_at = app.platform().steady_now();
    } else {
        app.measure_started_at.reset();
    }
    app.measure_done = false;
    app.measure_frames = 0;

    return load_connection_data(app);
}

Task notice_transport_change(App& app) {
    if (!app.client) {
        return Task::none();
    }
    const std::uint64_t generation = transport_generation(*app.client);
    if (generation == app.transport_generation) {
        return Task::none();
    }
    // The client's channel lost its transport and makes (or made) another, perhaps to another
    // daemon process on the same address: as after a reconnect, nothing read or started under
    // the old one counts.
    app.transport_generation = generation;
    begin_epoch(app);
    reset_torrent_list(app);
    app.connection_state = ConnectionState::Reconnecting;
    app.status = "Connection lost; reconnecting...";
    return load_connection_data(app);
}

Task refresh_or_reconnect(App& app) {
    if (!app.client && app.connection_target &&
        (app.connection_state == ConnectionState::Offline ||
         app.connection_state == ConnectionState::Reconnecting)) {
        Task connect = connect_to(app, clone_connection_target(*app.connection_target),
                                  app.connection_state == ConnectionState::Reconnecting);
        note_user_connection(app);
        return connect;
    }
    return refresh_torrents(app, app.page_offset.value_or(0));
}

Task on_page_query_failed(App& app, const std::string& error) {
    app.client.reset();
    app.daemon_status.reset();
    app.page_loading = false;
    app.connection_state = ConnectionState::Reconnecting;
    app.auto_reconnect = true;
    app.status = "Disconnected: " + error + "; reconnecting...";
    app.notice.reset();
    return reconnect_delay_task(app.connection_epoch);
}

Task handle(App& app, msg::Connected&& message) {
    return on_connected(app, message.epoch, std::move(message.client));
}

Task handle(App& app, msg::ReconnectDue&& message) {
    if (message.epoch != app.connection_epoch || app.client || !app.connection_target) {
        return Task::none();
    }
    return connect_to(app, clone_connection_target(*app.connection_target), true);
}

}  // namespace quillet
