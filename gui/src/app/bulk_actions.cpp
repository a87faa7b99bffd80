// Pause, resume and remove of the whole selection, the remove dialog and the Space toggle.
//
// An action changes the table at once to what it is expected to produce and keeps a snapshot of
// everything it changed; the snapshot travels with the task and comes back in its result. When
// any call of the action failed, the whole change is rolled back from the snapshot (also the
// rows whose calls succeeded) and the page is queried again, so the table shows the daemon's
// real states. One bulk action runs at a time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/activity.hpp"
#include "app/handlers.hpp"
#include "app/outcome.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

namespace {

// The word the status lines use for the action; shown as it is, in both languages.
const char* status_word(BulkAction action) {
    switch (action) {
        case BulkAction::Pause:
            return "pause";
        case BulkAction::Resume:
            return "resume";
        case BulkAction::Remove:
        case BulkAction::RemoveWithData:
            return "remove";
    }
    return "remove";
}

// How far a long action has come, a whole sentence of each language.
const char* progress_text(BulkAction action) {
    switch (action) {
        case BulkAction::Pause:
            return "pause {} of {} torrent(s)...";
        case BulkAction::Resume:
            return "resume {} of {} torrent(s)...";
        case BulkAction::Remove:
        case BulkAction::RemoveWithData:
            return "remove {} of {} torrent(s)...";
    }
    return "remove {} of {} torrent(s)...";
}

bool is_remove(BulkAction action) {
    return action == BulkAction::Remove || action == BulkAction::RemoveWithData;
}

BulkSnapshot take_snapshot(const App& app) {
    BulkSnapshot snapshot;
    snapshot.page_offset = app.page_offset;
    snapshot.focused_id = app.focused_id;
    snapshot.rows = app.page.torrents;
    snapshot.total = app.page.total;
    snapshot.selected_ids = app.selected_ids;
    snapshot.selected_rows = app.selected_rows;
    snapshot.scroll_y = app.scroll_y;
    return snapshot;
}

void mark_state(Torrent& row, TorrentState state) {
    row.state = state;
    row.download_rate = 0;
    row.upload_rate = 0;
}

// The change the action is expected to make, shown before the daemon has answered.
void apply_optimistic_change(App& app, BulkAction action) {
    if (is_remove(action)) {
        auto& rows = app.page.torrents;
        rows.erase(
            std::remove_if(rows.begin(), rows.end(),
                           [&](const Torrent& row) { return app.selected_ids.contains(row.id); }),
            rows.end());
        const auto removed = static_cast<std::uint32_t>(
            std::min<std::size_t>(app.selected_ids.size(), app.page.total));
        app.page.total -= removed;
        app.selected_ids.clear();
        app.selected_rows.clear();
        app.focused_id.reset();
        app.row_menu.reset();
        return;
    }
    const TorrentState state =
        action == BulkAction::Pause ? TorrentState::Paused : TorrentState::Downloading;
    for (Torrent& row : app.page.torrents) {
        if (app.selected_ids.contains(row.id)) {
            mark_state(row, state);
        }
    }
    for (auto& [id, row] : app.selected_rows) {
        mark_state(row, state);
    }
}

}  // namespace

void show_bulk_action_on(App& app, ListTorrentsResponse& page) {
    if (!app.work.bulk_in_flight) {
        return;
    }
    const std::set<std::uint64_t>& ids = app.work.bulk_ids;
    auto& rows = page.torrents;
    if (is_remove(app.work.bulk_action)) {
        const auto kept = std::remove_if(rows.begin(), rows.end(),
                                         [&](const Torrent& row) { return ids.contains(row.id); });
        const auto gone = static_cast<std::uint32_t>(rows.end() - kept);
        rows.erase(kept, rows.end());
        page.total -= std::min(gone, page.total);
        return;
    }
    const TorrentState state = app.work.bulk_action == BulkAction::Pause
                                   ? TorrentState::Paused
                                   : TorrentState::Downloading;
    for (Torrent& row : rows) {
        if (ids.contains(row.id)) {
            mark_state(row, state);
        }
    }
}

const char* bulk_action_word(BulkAction action) {
    return status_word(action);
}

void show_bulk_progress(App& app) {
    const ConnectionWork& work = app.work;
    if (!work.bulk_in_flight || !work.bulk_done ||
        app.platform().steady_now() - work.bulk_started_at < std::chrono::seconds(1)) {
        return;
    }
    set_lasting_notice(
        app, tr_fmt(progress_text(work.bulk_action),
                    {std::to_string(*work.bulk_done), std::to_string(work.bulk_ids.size())}));
}

void report_cut_work(App& app, const msg::BulkActionDone& late) {
    const char* word = status_word(late.action);
    if (late.errors.empty()) {
        // All of it was done before the connection changed: the action was not stopped.
        set_notice(app, std::string(word) + " ok (" +
                            std::to_string(late.snapshot.selected_ids.size()) + " torrent(s))");
        if (is_remove(late.action)) {
            record_remove_events(app.activity, late.snapshot.selected_rows,
                                 app.platform().wall_now());
        }
        return;
    }
    set_notice(app, not_done_text(word, std::string(word) + " failed: ",
                                  late.snapshot.selected_ids.size(), late.errors));
    record_not_done_events(app.activity, word, late.errors, late.snapshot.selected_rows,
                           app.platform().wall_now());
}

Task start_bulk_action(App& app, BulkAction action) {
    if (app.work.bulk_in_flight) {
        set_notice_text(app, "An action is already running");
        return Task::none();
    }
    if (app.selected_ids.empty()) {
        set_notice_text(app, "Select a torrent first");
        return Task::none();
    }
    if (!app.client) {
        // An outage, or no connection yet: nothing goes out, and the line says so until the
        // next action.
        set_kept_notice(app, std::string(status_word(action)) + ": " +
                                 std::to_string(app.selected_ids.size()) +
                                 " not sent (not connected)");
        return Task::none();
    }
    std::vector<std::uint64_t> ids(app.selected_ids.begin(), app.selected_ids.end());
    BulkSnapshot snapshot = take_snapshot(app);
    app.work.bulk_ids = app.selected_ids;
    // A page result already on its way would overwrite the marked rows: it is made stale.
    ++app.page_generation;
    app.page_loading = false;
    apply_optimistic_change(app, action);
    app.work.bulk_in_flight = true;
    app.work.bulk_action = action;
    app.work.bulk_done = std::make_shared<std::atomic<std::size_t>>(0);
    app.work.bulk_started_at = app.platform().steady_now();
    set_lasting_notice(app, std::string(status_word(action)) + " " + std::to_string(ids.size()) +
                                " torrent(s)...");
    return bulk_action_task(*app.client, std::move(ids), std::move(snapshot), action,
                            app.work.bulk_done);
}

Task on_bulk_action_done(App& app, std::vector<std::string> errors, BulkSnapshot snapshot,
                         BulkAction action) {
    app.work.bulk_in_flight = false;
    const bool list_reset = std::exchange(app.work.bulk_list_reset, false);
    const char* word = status_word(action);
    if (!errors.empty()) {
        if (!list_reset) {
            app.page.torrents = std::move(snapshot.rows);
            app.page.total = snapshot.total;
            app.page_offset = snapshot.page_offset;
            app.scroll_y = snapshot.scroll_y;
            app.selected_ids = snapshot.selected_ids;
            app.selected_rows = snapshot.selected_rows;
            app.focused_id = snapshot.focused_id;
        }
        // Otherwise the list shown now (another sort, search or filter) stays, and the page
        // read below shows the daemon's states in it.
        set_notice(app, not_done_text(word, std::string(word) + " failed: ",
                                      snapshot.selected_ids.size(), errors));
        record_not_done_events(app.activity, word, errors, snapshot.selected_rows,
                               app.platform().wall_now());
        // A removal whose confirmation found another daemon ("{id}: " and that text): the rest
        // was not sent, and the window moves to the daemon that answered.
        for (const std::string& error : errors) {
            const std::size_t colon = error.find(": ");
            const std::string_view text = colon == std::string::npos
                                              ? std::string_view(error)
                                              : std::string_view(error).substr(colon + 2);
            if (text == kDaemonChangedError) {
                if (Task replaced = on_write_refused(app, text); !replaced.is_none()) {
                    return replaced;
                }
            }
        }
        Task page = refresh_torrents(app, app.page_offset.value_or(0));
        if (!is_remove(action)) {
            return page;
        }
        // Some of the torrents may be gone all the same, and with them their labels' counts.
        return Task::batch({std::move(page), reload_labels(app)});
    }
    set_notice(app, std::string(word) + " ok (" + std::to_string(snapshot.selected_ids.size()) +
                        " torrent(s))");
    const WallTime now = app.platform().wall_now();
    if (is_remove(action)) {
        record_remove_events(app.activity, snapshot.selected_rows, now);
        return Task::batch(
            {refresh_torrents(app, app.page_offset.value_or(0)), reload_labels(app)});
    }
    const TorrentState state =
        action == BulkAction::Pause ? TorrentState::Paused : TorrentState::Downloading;
    record_action_events(app.activity, snapshot.selected_rows, static_cast<std::int32_t>(state),
                         now);
    return Task::none();  // the next tick shows the daemon's states
}

Task toggle_pause_selected(App& app) {
    if (app.selected_ids.empty()) {
        set_notice_text(app, "Select a torrent first");
        return Task::none();
    }
    const bool any_not_paused =
        std::any_of(app.selected_rows.begin(), app.selected_rows.end(),
                    [](const auto& entry) { return entry.second.state != TorrentState::Paused; });
    return start_bulk_action(app, any_not_paused ? BulkAction::Pause : BulkAction::Resume);
}

void prompt_remove_selected(App& app) {
    if (app.selected_ids.empty()) {
        set_notice_text(app, "Select torrents to remove");
        return;
    }
    app.remove_with_data = false;
    open_dialog(app, DialogKind::RemoveTorrents);
}

Task handle(App& app, msg::BulkActionClicked&& message) {
    return start_bulk_action(app, message.action);
}

Task handle(App& app, msg::BulkActionDone&& message) {
    return on_bulk_action_done(app, std::move(message.errors), std::move(message.snapshot),
                               message.action);
}

Task handle(App& app, msg::RemoveSelectedClicked&&) {
    prompt_remove_selected(app);
    return Task::none();
}

Task handle(App& app, msg::RemoveConfirmed&&) {
    // The dialog closes also when the action is then refused.
    close_dialog(app);
    return start_bulk_action(
        app, app.remove_with_data ? BulkAction::RemoveWithData : BulkAction::Remove);
}

Task handle(App& app, msg::RemoveWithDataToggled&& message) {
    if (app.dialog == DialogKind::RemoveTorrents) {
        app.remove_with_data = message.value;
    }
    return Task::none();
}

}  // namespace quillet
