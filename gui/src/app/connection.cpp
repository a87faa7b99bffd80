// The connection's life: connecting, taking over the result, losing it, and reconnecting.
//
// Each attempt gets a new connection epoch. Every answer, the tick chain and the reconnect timers
// carry the epoch they were started in and act only while it is current; what the old epoch still
// had on its way (in-flight marks, queued per-torrent work, the detail pane's data, previews, rate
// samples) is one value, App::work, which the new one replaces by assignment, so nothing of it is
// shown or waited for. The calls go the same way: the client's calls are bound to the epoch and
// the daemon's start (binding.hpp), and one that would go out under another is not sent, so a
// multi-call task stops at the change.
//
// A connection is the daemon, not its TCP transport. The daemon's start is an interval on the
// boot clock, told by every GetStats answer of the connection (its uptime) and narrowed by each.
// One rule, same_daemon, compares two starts: they may lie up to the clocks' tolerance apart
// (a step of a second, and 500 ppm of the time between the answers), so a daemon whose clock
// steps or runs at another rate stays the same daemon for as long as the connection lives; a
// start further away is another daemon, which begins a new connection on the same client. When
// the transport is made again, no call goes out until the daemon behind it has told its start
// and the page the window holds was read again there: the same start and the same torrents
// under the held ids (by info hash; a name may change) are a transport recycled to the same
// daemon, and everything stays (selection, scroll, detail pane, a saveable settings document);
// anything else is a new connection. Daemons started within the tolerance of each other are
// told apart only by those torrents.
//
// A connection that worked and was lost is retried one second after each failed attempt, without
// limit and without back-off, until the user connects somewhere else; so is an attempt before
// any connection of the run was made (a client started before its daemon). Any other failed
// attempt that the user started goes offline, and Refresh tries again at once. A lost transport
// is first made again by the client itself, several times over about two seconds; when even
// that fails, the retry takes up the same client again (its transport made once more, the same
// checks of the daemon behind it), so a link cut for longer still keeps the window when the same
// daemon answers at its end: the selection, the scroll, the detail pane, the open dialog, the
// typed settings and their document stay, and the status line says the link is back. Another
// daemon there is a new connection. A proxy that keeps the transport and answers "Unavailable"
// for its daemon is such a cut too: the daemon answering on that transport again is confirmed in
// the same way before any call goes out there.
//
// What the window shows is the current server's: an attempt to another server forgets the
// previous one's status, labels and disks at once, and a connection made fetches the status at
// once and ends the texts of a missing connection. The connection's own news (another server, a
// lost connection, a failed attempt the user started) also ends the notice, which would otherwise
// hide it.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/base/startup_trace.hpp"
#include "quillet/client/call.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/document_sections.hpp"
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
    end_notice(app);
    // The settings pages' live status and outcomes were the previous daemon's.
    SettingsState& settings = app.settings;
    settings.auto_add_status.clear();
    settings.hook_runs.clear();
    settings.hook_pending = 0;
    settings.notify_status.reset();
    settings.rss_status.clear();
}

// What the connection that is over still had on its way ends with its value: its answers will
// be dropped, so nothing waits for them. Only what the user would otherwise never learn is said.
void tell_what_ended(App& app, const ConnectionWork& ended, const SettingsWork& ended_settings) {
    if (ended.bulk_in_flight) {
        // Its answer, dropped as the old connection's, still tells what was and was not done.
        set_notice(app, std::string(bulk_action_word(ended.bulk_action)) +
                            " stopped: the connection changed before it was done");
    } else if (app.notice && app.notice->lasting) {
        // Work in progress that would have ended in its outcome.
        app.notice.reset();
    }
    std::size_t unsent = 0;
    for (const auto& [id, waiting] : ended.file_changes) {
        unsent += waiting ? 1 : 0;
    }
    if (unsent > 0) {
        set_notice(app, tr_fmt("File priority changes not sent for {} torrent(s) (the connection "
                               "changed)",
                               {std::to_string(unsent)}));
    }
    if (ended_settings.config_load_in_flight) {
        // Its answer is dropped: the page has no document of any connection until a load
        // under the next one, which a connection made then starts.
        app.settings.document_epoch.reset();
    }
    settings_connection_ended(app, ended_settings);
    // The rename dialog offers the old daemon's files.
    if (app.dialog == DialogKind::RenameFile) {
        // Why a rename was refused stays where the user reads it.
        if (app.rename.error) {
            set_notice(app, *app.rename.error);
        }
        close_dialog(app);
    }
}

// Binds the client's calls to the connection as it stands now.
void bind_calls(App& app) {
    app.connection_key->live.store(app.connection_epoch);
    if (app.client) {
        app.client = app.client->bound(
            CallBinding{app.connection_key, app.connection_epoch, app.daemon_start});
    }
}

// The one place a new connection begins: the torrent list, the detail pane and whatever the old
// one had on its way end here, and its calls stop going out.
void begin_epoch(App& app) {
    ++app.connection_epoch;
    app.lost_client.reset();
    app.link_lost = false;
    const ConnectionWork ended = std::exchange(app.work, ConnectionWork{});
    const SettingsWork ended_settings = std::exchange(app.settings.work, SettingsWork{});
    tell_what_ended(app, ended, ended_settings);
    // The rows and the selection are the old daemon's ids.
    reset_torrent_list(app);
    if (app.client) {
        app.client->set_recycle_witness({});  // the rows it held were the old daemon's
    }
    bind_calls(app);
}

// What a connection made (or another daemon behind the transport) starts with: the first page,
// the labels, the tick chain of the new epoch, the disks, the status and, unless it is known
// already, the daemon's start.
Task load_connection_data(App& app, bool start_known) {
    app.tick_chain = true;
    Task tasks = Task::batch({refresh_torrents(app, 0), load_labels_task(*app.client),
                              tick_task(app.connection_epoch), load_disks_task(*app.client),
                              refresh_status_task(*app.client), load_settings_for_connection(app)});
    if (!start_known) {
        tasks.then(identify_daemon_task(*app.client));
    }
    return tasks;
}

// Another daemon answers behind the client's transport: a new connection on the same client.
Task another_daemon(App& app) {
    begin_epoch(app);
    // The page's document, and any edits typed in it, were the daemon's before.
    SettingsState& settings = app.settings;
    settings.another_daemon = settings.document_epoch.has_value() || has_unsaved_edits(settings);
    app.connection_state = ConnectionState::Reconnecting;
    app.status = "Connection lost; reconnecting...";
    return load_connection_data(app, app.daemon_start.has_value());
}

// The rows a transport made again must still show under their ids (what the page and the
// selection hold now), as the id and a digest of the info hash, sorted by id: kept up to date
// after every page at the cost of one small vector. A name is no identity (a magnet's metadata
// renames its torrent on the same daemon).
using HeldRows = std::vector<std::pair<std::uint64_t, std::size_t>>;

// 0 for a torrent that has no info hash yet, which is no evidence either way.
std::size_t infohash_digest(std::string_view infohash) {
    if (infohash.empty()) {
        return 0;
    }
    const std::size_t digest = std::hash<std::string_view>{}(infohash);
    return digest == 0 ? 1 : digest;
}

// another_torrent on the digests the witness keeps.
bool another_digest(std::size_t held, std::size_t answered) {
    return held != 0 && answered != 0 && held != answered;
}

Async<Result<bool>> page_still_shown(DaemonClient probe, ListTorrentsRequest query,
                                     std::shared_ptr<const HeldRows> held) {
    Result<ListTorrentsResponse> page = co_await call_async(probe, query);
    if (!page.ok()) {
        co_return fail(page.error());
    }
    for (const Torrent& row : page->torrents) {
        auto it =
            std::lower_bound(held->begin(), held->end(), std::make_pair(row.id, std::size_t{0}));
        if (it != held->end() && it->first == row.id &&
            another_digest(it->second, infohash_digest(row.infohash))) {
            co_return false;
        }
    }
    co_return true;
}

}  // namespace

void end_notice(App& app) {
    if (app.notice && !app.notice->kept) {
        app.notice.reset();
    }
}

bool another_torrent(std::string_view held_infohash, const Torrent& row) {
    return another_digest(infohash_digest(held_infohash), infohash_digest(row.infohash));
}

Task on_write_refused(App& app, std::string_view error) {
    if (error != kDaemonChangedError || !app.client) {
        return Task::none();
    }
    app.daemon_start.reset();
    return another_daemon(app);
}

bool connected_now(const App& app) {
    return app.client.has_value() && !app.link_lost;
}

bool failure_is_the_connections(const App& app, std::string_view error) {
    return is_not_sent(error) || app.connection_state != ConnectionState::Connected;
}

void reset_torrent_list(App& app) {
    app.page = ListTorrentsResponse{};
    app.page_offset.reset();
    ++app.page_generation;
    app.page_loading = false;
    app.page_short_from.reset();
    app.scroll_y = 0;
    app.selected_ids.clear();
    app.selected_rows.clear();
    app.focused_id.reset();
    app.cursor_row.reset();
    app.row_menu.reset();
    // A bulk action on its way goes on over the ids it took: only its own end (or the
    // connection's) ends its mark, so no second action runs beside it over the same rows.
    if (app.work.bulk_in_flight) {
        app.work.bulk_list_reset = true;
    }
}

ConnectionTarget clone_connection_target(const ConnectionTarget& target) {
    return target;
}

// The retry after a lost connection on the client that lost it: its next call makes the
// transport again and confirms the daemon there, so the page query decides.
Task resume_lost_connection(App& app) {
    app.client = std::exchange(app.lost_client, std::nullopt);
    app.transport_news = app.client->transport_news();
    app.link_lost = true;
    app.connection_state = ConnectionState::Reconnecting;
    app.status = "Connecting to " + app.connection_target->server + "...";
    app.settings.not_connected = false;
    Task tasks = refresh_torrents(app, app.page_offset.value_or(0));
    if (!app.tick_chain) {
        app.tick_chain = true;
        tasks.then(tick_task(app.connection_epoch));
    }
    return tasks;
}

Task connect_to(App& app, ConnectionTarget target, bool auto_reconnect) {
    app.lost_client.reset();
    app.link_lost = false;
    app.client.reset();
    app.daemon_start.reset();
    app.settings.another_daemon = false;
    begin_epoch(app);
    if (!auto_reconnect) {
        note_user_connection(app);
    }
    if (app.connection_target && !same_target(*app.connection_target, target)) {
        forget_server_data(app);
    }
    app.connection_state = ConnectionState::Connecting;
    app.auto_reconnect = auto_reconnect;
    app.status = "Connecting to " + target.server + "...";
    app.connection_target = std::move(target);
    return connect_task(*app.connection_target);
}

Task on_connected(App& app, Result<DaemonClient> result) {
    if (!result.ok()) {
        app.client.reset();
        app.daemon_status.reset();
        app.status = "Connection failed: " + result.error();
        if (app.connection_target) {
            if (std::string note = only_first_trusted(app.connection_target->ca); !note.empty()) {
                app.status += " (" + note + ")";
            }
        }
        if (app.measure_mode) {
            // A scripted run has no one to wait for: it ends at the connection's own time-out.
            return Task::exit(1, "quillet --measure: " + app.status + "\n");
        }
        servers_dialog_connect_failed(app);
        if (app.auto_reconnect || !app.connected_once) {
            app.connection_state = ConnectionState::Reconnecting;
            return reconnect_delay_task(app.connection_epoch);
        }
        app.connection_state = ConnectionState::Offline;
        end_notice(app);
        return Task::none();
    }

    startup_mark("connected");
    app.client = std::move(result).value();
    app.transport_news = app.client->transport_news();
    bind_calls(app);
    app.connection_state = ConnectionState::Connected;
    app.auto_reconnect = false;
    app.connected_once = true;
    // The texts of a missing connection end with it.
    app.settings.not_connected = false;
    if (app.dialog == DialogKind::Servers) {
        app.dialog.reset();
    }
    app.status = "Connected; loading torrents...";
    if (app.measure_mode) {
        app.measure_started_at = app.platform().steady_now();
    } else {
        app.measure_started_at.reset();
    }
    app.measure_done = false;
    app.measure_frames = 0;

    return load_connection_data(app, false);
}

Task notice_transport_change(App& app, bool said) {
    if (!app.client) {
        return Task::none();
    }
    const TransportNews news = app.client->transport_news();
    const TransportNews seen = std::exchange(app.transport_news, news);
    const bool mended_since = news.confirmed != seen.confirmed && !app.client->transport_lost();
    if (news.failed != seen.failed && !mended_since) {
        // The transport could not be made again: the calls that waited for it failed with this.
        // (A failure that a later attempt mended, as a bulk action outlives a cut, is over.)
        return on_page_query_failed(app, news.failure);
    }
    if (news.replaced != seen.replaced) {
        // Another daemon answered on the transport made again; nothing decided before was sent.
        app.daemon_start = news.replaced_start;
        return another_daemon(app);
    }
    if (app.client->binding() != nullptr && app.connection_key->live.load() == 0) {
        // A write's confirmation met another daemon and ended the key, whichever answer tells.
        app.daemon_start.reset();
        return another_daemon(app);
    }
    if (news.mended != seen.mended || (app.link_lost && news.confirmed != seen.confirmed)) {
        // The same daemon answers again at the end of a link that was cut.
        app.link_lost = false;
        if (!said && !(app.notice && app.notice->kept)) {
            // Not over what an action says (its outcome, or that it was not sent).
            set_notice(app, "The link to the daemon was lost and is back");
        }
        if (!app.daemon_status) {
            // The status went with the link; the sidebar's figures come back with it.
            return refresh_status_task(*app.client);
        }
    }
    return Task::none();
}

Task another_daemon_on_client(App& app) {
    return another_daemon(app);
}

Task take_daemon_start(App& app, const DaemonStart& start) {
    if (!app.client) {
        return Task::none();
    }
    if (app.daemon_start && !same_daemon(*app.daemon_start, start)) {
        app.daemon_start = start;
        return another_daemon(app);
    }
    app.daemon_start = app.daemon_start ? narrowed(*app.daemon_start, start) : start;
    bind_calls(app);
    return Task::none();
}

Task on_identity_checked(App& app, msg::IdentityChecked&& message) {
    if (!message.start.ok() || !*message.start) {
        return Task::none();  // a failure tells itself in the page query
    }
    return take_daemon_start(app, **message.start);
}

Task check_page_identity(App& app, const ListTorrentsRequest& query) {
    if (!app.client) {
        return Task::none();
    }
    auto held = std::make_shared<HeldRows>();
    held->reserve(app.page.torrents.size() + app.selected_rows.size());
    for (const Torrent& row : app.page.torrents) {
        held->emplace_back(row.id, infohash_digest(row.infohash));
    }
    for (const auto& [id, row] : app.selected_rows) {
        held->emplace_back(id, infohash_digest(row.infohash));
    }
    std::sort(held->begin(), held->end());
    app.client->set_recycle_witness(
        [query, held = std::shared_ptr<const HeldRows>(std::move(held))](DaemonClient probe) {
            return page_still_shown(std::move(probe), query, held);
        });
    return Task::none();
}

Task refresh_or_reconnect(App& app) {
    if (!app.client && app.lost_client) {
        return resume_lost_connection(app);
    }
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
    if (app.client && app.daemon_start && app.client->binding() != nullptr) {
        if (app.client->transport_lost()) {
            // Its transport could not be made again: the retry makes it again on this client.
            app.lost_client = app.client;
        } else if (error.starts_with("Unavailable: ")) {
            // A proxy that keeps the transport answered for its daemon: the retry goes on this
            // client, and no call goes out there before the daemon that answers again was
            // confirmed as after a transport made again, so a restarted one is a new connection.
            app.client->doubt_daemon();
            app.lost_client = app.client;
        }
    }
    app.client.reset();
    app.daemon_status.reset();
    app.page_loading = false;
    app.connection_state = ConnectionState::Reconnecting;
    app.auto_reconnect = true;
    app.status = "Disconnected: " + error + "; reconnecting...";
    end_notice(app);
    return reconnect_delay_task(app.connection_epoch);
}

Task handle(App& app, msg::Connected&& message) {
    return on_connected(app, std::move(message.client));
}

Task handle(App& app, msg::IdentityChecked&& message) {
    return on_identity_checked(app, std::move(message));
}

Task handle(App& app, msg::ReconnectDue&&) {
    if (app.client || !app.connection_target) {
        return Task::none();
    }
    if (app.lost_client) {
        return resume_lost_connection(app);
    }
    return connect_to(app, clone_connection_target(*app.connection_target), true);
}

}  // namespace quillet
