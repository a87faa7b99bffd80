// The detail pane's data flow.
//
// Policy: the pane shows one torrent, App.detail_id, the one the last load was for. Every answer
// names its torrent (and a list answer its list); an answer is applied only while that torrent
// is still the one selected and, for a list, its tab is still the current one, so a late answer
// for another torrent or tab never lands on screen. The web-seed list belongs to the detail
// torrent too: it is emptied when the detail torrent changes, and it can be edited only once the
// daemon has sent that torrent's list, so one torrent's list is never saved onto another. The
// typed tracker and web-seed URLs go with it when the selection leaves that torrent.
//
// A file priority click changes the list on screen at once, so the next click builds on it, and
// sends the whole list. A torrent has at most one change on its way: clicks made meanwhile go out
// together when it answers, so the daemon applies them in click order. A file list answer (a
// change's or a load's) is applied only while no later change of that torrent is on its way; a
// refused change is told as a notice and, when no later one follows, the list is read again so
// the screen shows what the daemon holds.
#include "app/detail.hpp"

#include <algorithm>

#include "app/handlers.hpp"
#include "app/outcome.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {
namespace {

// The one selected torrent, when exactly one is selected.
std::optional<std::uint64_t> single_selection(const App& app) {
    if (app.selected_ids.size() != 1 || app.selected_rows.empty()) {
        return std::nullopt;
    }
    return app.selected_rows.begin()->first;
}

// Whether an answer for that torrent is for what the pane shows now.
bool is_current_torrent(const App& app, std::uint64_t torrent_id) {
    return app.work.detail_id == torrent_id && single_selection(app) == torrent_id;
}

bool is_current_list(const App& app, std::uint64_t torrent_id, DetailList list) {
    return is_current_torrent(app, torrent_id) && detail_list_of(app.detail_tab) == list;
}

// The answer of a torrent's file priority change has come: the clicks made meanwhile go out as
// the next change, else the torrent has no change on its way any more. Returns that next change.
Task next_file_change(App& app, std::uint64_t torrent_id) {
    const auto found = app.work.file_changes.find(torrent_id);
    if (found == app.work.file_changes.end()) {
        return Task::none();
    }
    if (!found->second || !app.client) {
        app.work.file_changes.erase(found);
        return Task::none();
    }
    std::vector<std::int32_t> priorities = std::move(*found->second);
    found->second.reset();
    return set_file_priorities_task(*app.client, torrent_id, std::move(priorities));
}

bool web_seeds_editable(const App& app) {
    return app.work.detail_id && app.work.web_seeds_for == app.work.detail_id &&
           single_selection(app) == app.work.detail_id;
}

// A tracker or web seed typed for one torrent is never added to another.
void clear_typed_urls(App& app) {
    app.tracker_input.clear();
    app.web_seed_input.clear();
}

}  // namespace

bool detail_shows(const App& app, std::uint64_t torrent_id, DetailList list) {
    return is_current_list(app, torrent_id, list);
}

std::optional<DetailList> detail_list_of(DetailTab tab) {
    switch (tab) {
        case DetailTab::Files:
            return DetailList::Files;
        case DetailTab::Peers:
            return DetailList::Peers;
        case DetailTab::Trackers:
            return DetailList::Trackers;
        default:
            return std::nullopt;
    }
}

std::vector<std::int32_t> collect_file_priorities(const std::vector<TorrentFile>& files) {
    std::vector<std::int32_t> priorities;
    priorities.reserve(files.size());
    for (const TorrentFile& file : files) {
        priorities.push_back(file.priority);
    }
    return priorities;
}

std::int32_t next_file_priority(std::int32_t priority) {
    if (priority == 0) {
        return 4;
    }
    if (priority >= 5 && priority <= 7) {
        return 0;
    }
    return 7;
}

void drop_web_seed(std::vector<std::string>& urls, std::string_view url) {
    urls.erase(std::remove(urls.begin(), urls.end(), url), urls.end());
}

Task load_detail_tab(App& app) {
    const std::optional<std::uint64_t> id = single_selection(app);
    if (!id) {
        app.work.detail.reset();
        app.detail_loaded_for.reset();
        clear_typed_urls(app);
        return Task::none();
    }
    if (!app.client) {
        return Task::none();
    }
    app.detail_loaded_for = id;
    if (app.work.detail_id != id) {
        clear_typed_urls(app);
        app.work.web_seeds.reset();
        app.work.web_seeds_for.reset();
        app.work.web_seeds_error.reset();
    }
    app.work.detail_id = id;
    app.work.detail.reset();
    app.work.detail_error.reset();
    switch (app.detail_tab) {
        case DetailTab::Files:
            return load_detail_files_task(*app.client, *id);
        case DetailTab::Peers:
            return load_detail_peers_task(*app.client, *id);
        case DetailTab::Trackers: {
            // The list shown may be from before a reconnect: edits wait for this answer.
            app.work.web_seeds_for.reset();
            app.work.web_seeds_error.reset();
            std::vector<Task> both;
            both.push_back(load_detail_trackers_task(*app.client, *id));
            both.push_back(load_web_seeds_task(*app.client, *id));
            return Task::batch(std::move(both));
        }
        case DetailTab::Stats:
            return load_daemon_stats_task(*app.client);
        case DetailTab::General:
        case DetailTab::Activity:
            break;
    }
    return Task::none();
}

Task follow_single_selection(App& app) {
    if (single_selection(app) == app.detail_loaded_for) {
        return Task::none();
    }
    return load_detail_tab(app);
}

Task save_web_seeds(App& app) {
    if (!app.work.detail_id || !app.client) {
        return Task::none();
    }
    return save_web_seeds_task(*app.client, *app.work.detail_id, app.work.web_seeds);
}

void report_cut_work(App& app, const msg::DetailLoadFailed& late) {
    if (late.file_change) {
        const std::string id = std::to_string(late.torrent_id);
        set_notice(app, is_not_sent(late.error)
                            ? write_failure_text(tr_fmt("File priorities of #{}", {id}), late.error)
                            : tr_fmt("File priorities of #{} not changed: {}", {id, late.error}));
    }
}

Task handle(App& app, msg::DetailTabSelected&& message) {
    app.detail_tab = message.tab;
    return load_detail_tab(app);
}

Task handle(App& app, msg::DetailLoaded&& message) {
    if (message.file_change) {
        // A later change follows: its answer brings the list with every click in it.
        if (Task next = next_file_change(app, message.torrent_id); !next.is_none()) {
            return next;
        }
    } else if (message.data.list() == DetailList::Files &&
               app.work.file_changes.contains(message.torrent_id)) {
        return Task::none();  // read before the change on its way was applied
    }
    if (!is_current_list(app, message.torrent_id, message.data.list())) {
        return Task::none();
    }
    app.work.detail = std::move(message.data);
    app.work.detail_error.reset();
    return Task::none();
}

Task handle(App& app, msg::DetailLoadFailed&& message) {
    if (message.file_change) {
        // A refused change: the list on screen shows priorities the daemon may not hold, so it
        // is read again, unless a later change goes out, whose answer brings the list.
        Task next = next_file_change(app, message.torrent_id);
        report_cut_work(app, message);
        if (!is_current_list(app, message.torrent_id, message.list)) {
            return next;
        }
        if (next.is_none() && app.client) {
            return load_detail_files_task(*app.client, message.torrent_id);
        }
        return next;
    }
    if (message.list == DetailList::Files && app.work.file_changes.contains(message.torrent_id)) {
        return Task::none();
    }
    if (!is_current_list(app, message.torrent_id, message.list)) {
        return Task::none();
    }
    // A re-read that failed: the list stays, the error is told.
    if (message.list == DetailList::Files && app.work.detail &&
        app.work.detail->list() == DetailList::Files) {
        set_notice(app, std::move(message.error));
        return Task::none();
    }
    app.work.detail_error = std::move(message.error);
    app.work.detail.reset();
    return Task::none();
}

Task handle(App& app, msg::FilePriorityClicked&& message) {
    if (!app.work.detail_id || !app.work.detail || !app.client) {
        return Task::none();
    }
    auto* files = std::get_if<DetailData::Files>(&app.work.detail.edit()->lists);
    if (!files || message.file_index >= files->files.size()) {
        return Task::none();
    }
    // The change shows at once, so a second click builds on it rather than on the list the
    // daemon sent before.
    TorrentFile& file = files->files[static_cast<std::size_t>(message.file_index)];
    file.priority = next_file_priority(file.priority);
    // One change of a torrent at a time: a click made while one is on its way goes out with
    // its answer, so the daemon never applies an older list after a newer one.
    if (const auto waiting = app.work.file_changes.find(*app.work.detail_id);
        waiting != app.work.file_changes.end()) {
        waiting->second = collect_file_priorities(files->files);
        return Task::none();
    }
    app.work.file_changes.emplace(*app.work.detail_id, std::nullopt);
    return set_file_priorities_task(*app.client, *app.work.detail_id,
                                    collect_file_priorities(files->files));
}

Task handle(App& app, msg::TrackerUrlChanged&& message) {
    app.tracker_input = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::WebSeedUrlChanged&& message) {
    app.web_seed_input = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::AddTrackerClicked&&) {
    if (!app.work.detail_id) {
        return Task::none();
    }
    std::string url(trim_whitespace(app.tracker_input));
    if (url.empty() || !app.client) {
        return Task::none();
    }
    app.tracker_input.clear();
    return add_tracker_task(*app.client, *app.work.detail_id, std::move(url));
}

Task handle(App& app, msg::RemoveTrackerClicked&& message) {
    if (!app.work.detail_id || !app.client) {
        return Task::none();
    }
    return remove_tracker_task(*app.client, *app.work.detail_id, std::move(message.url));
}

Task handle(App& app, msg::TrackerChanged&& message) {
    if (!message.result.ok()) {
        set_notice(app, write_failure_text(tr(message.removed ? "Remove tracker" : "Add tracker"),
                                           message.result.error()));
        if (Task replaced = on_write_refused(app, message.result.error()); !replaced.is_none()) {
            return replaced;
        }
    }
    return load_detail_tab(app);
}

Task handle(App& app, msg::AddWebSeedClicked&&) {
    if (!web_seeds_editable(app)) {
        return Task::none();
    }
    std::string url(trim_whitespace(app.web_seed_input));
    if (url.empty()) {
        return Task::none();
    }
    app.web_seed_input.clear();
    if (std::find(app.work.web_seeds.begin(), app.work.web_seeds.end(), url) ==
        app.work.web_seeds.end()) {
        app.work.web_seeds.edit().push_back(std::move(url));
    }
    return save_web_seeds(app);
}

Task handle(App& app, msg::RemoveWebSeedClicked&& message) {
    if (!web_seeds_editable(app)) {
        return Task::none();
    }
    drop_web_seed(app.work.web_seeds.edit(), message.url);
    return save_web_seeds(app);
}

Task handle(App& app, msg::WebSeedsLoaded&& message) {
    if (app.work.detail_id != message.torrent_id) {
        return Task::none();
    }
    if (!message.urls.ok()) {
        // The list stays uneditable; the tab says why instead of showing an empty list.
        app.work.web_seeds_error = message.urls.error();
        return Task::none();
    }
    app.work.web_seeds = std::move(*message.urls);
    app.work.web_seeds_for = message.torrent_id;
    app.work.web_seeds_error.reset();
    return Task::none();
}

Task handle(App& app, msg::WebSeedsSaved&& message) {
    if (app.work.detail_id != message.torrent_id) {
        return Task::none();
    }
    if (message.urls.ok()) {
        app.work.web_seeds = std::move(*message.urls);
        app.work.web_seeds_for = message.torrent_id;
        app.work.web_seeds_error.reset();
        return Task::none();
    }
    // The list on screen already holds the refused change: show the daemon's list again.
    set_notice(app, write_failure_text(tr("Web seeds"), message.urls.error()));
    if (Task replaced = on_write_refused(app, message.urls.error()); !replaced.is_none()) {
        return replaced;
    }
    if (!app.client) {
        return Task::none();
    }
    return load_web_seeds_task(*app.client, message.torrent_id);
}

Task handle(App& app, msg::StatsLoaded&& message) {
    if (message.stats.ok()) {
        app.work.stats = *message.stats;
        return message.start ? take_daemon_start(app, *message.start) : Task::none();
    }
    set_notice(app, message.stats.error());
    // Until a first answer arrives the tab would read "Loading…" for ever; it tells the failure.
    if (!app.work.stats && app.detail_tab == DetailTab::Stats) {
        app.work.detail_error = message.stats.error();
    }
    return Task::none();
}

}  // namespace quillet
