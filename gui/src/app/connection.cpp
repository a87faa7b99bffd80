// The connection's life: connecting, taking over the result, losing it, and reconnecting.
//
// Each attempt gets a new connection epoch; the connect result, the tick chain and the reconnect
// timers carry the epoch they were started in and act only while it is current. A connection
// that worked and was lost is retried one second after each failed attempt, without limit and
// without back-off, until the user connects somewhere else; a failed attempt that the user
// started goes offline instead.
//
// What the window shows is the current server's: an attempt to another server forgets the
// previous one's status, labels, disks, totals and rate samples at once, and a connection made
// fetches the status at once. The connection's own news (another server, a lost connection, a
// failed attempt the user started) also ends the notice, which would otherwise hide it.
#include <utility>

#include "app/handlers.hpp"
#include "app/remote_tasks.hpp"
#include "quillet/base/startup_trace.hpp"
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
    app.rate_history.clear();
    app.notice.reset();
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
    ++app.connection_epoch;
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
        if (app.auto_reconnect) {
            app.connection_state = ConnectionState::Reconnecting;
            return retry_connect_delay_task(app.connection_epoch);
        }
        app.connection_state = ConnectionState::Offline;
        app.notice.reset();
        return Task::none();
    }

    startup_mark("connected");
    app.client = std::move(result).value();
    app.connection_state = ConnectionState::Connected;
    app.auto_reconnect = false;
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

    return Task::batch(
        {refresh_torrents(app, 0), load_labels_task(*app.client, app.connection_epoch),
         tick_task(app.connection_epoch), load_disks_task(*app.client, app.connection_epoch),
         refresh_status_task(*app.client, app.connection_epoch)});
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

bool is_from_older_connection(const App& app, const Message& message) {
    std::optional<std::uint64_t> epoch;
    if (const auto* status = message.get_if<msg::StatusLoaded>()) {
        epoch = status->epoch;
    } else if (const auto* labels = message.get_if<msg::LabelsLoaded>()) {
        epoch = labels->epoch;
    } else if (const auto* disks = message.get_if<msg::DisksLoaded>()) {
        epoch = disks->epoch;
    }
    return epoch && *epoch != app.connection_epoch;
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
