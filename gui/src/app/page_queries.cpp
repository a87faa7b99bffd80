// The torrent page: queries, their results, the visible-window rule, search, filters, scrolling.
//
// Only one window of at most 100 rows is held. Whenever the rows the table shows (the first
// visible row and the 63 after it, or every row a tall body shows) are not all loaded, a new
// window is asked for, starting 5 rows above the first visible row, or near the end of the list
// early enough to end at the total (the rule: app/layout.hpp). Each query carries a page
// generation; a result of any older generation is dropped.
#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "app/activity.hpp"
#include "app/handlers.hpp"
#include "app/layout.hpp"
#include "quillet/base/startup_trace.hpp"
#include "quillet/base/white_space.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

namespace {

std::string page_status(const App& app, std::uint64_t first_row) {
    const char* noun = trim_whitespace(app.search).empty() ? "torrents" : "matching torrents";
    const std::string total = std::to_string(app.page.total) + " " + noun;
    if (app.page.torrents.empty()) {
        return total;  // no range: one ending before it starts would say nothing
    }
    return total + " (" + std::to_string(first_row + 1) + "-" +
           std::to_string(first_row + app.page.torrents.size()) + ")";
}

// A page as it can be shown, whatever the daemon's counting: each id once (its first row), and
// a total of at least the rows it puts in place. Whether it fell short of its total, holding
// fewer rows than the total leaves from its first row.
bool take_page_as_it_is(ListTorrentsResponse& page, std::uint64_t first_row) {
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(page.torrents.size());
    auto kept = std::remove_if(page.torrents.begin(), page.torrents.end(),
                               [&seen](const Torrent& row) { return !seen.insert(row.id).second; });
    page.torrents.erase(kept, page.torrents.end());

    if (!page.torrents.empty()) {
        constexpr std::uint64_t kMostTotal = std::numeric_limits<std::uint32_t>::max();
        const std::uint64_t shown = std::min(first_row, kMostTotal) + page.torrents.size();
        page.total = static_cast<std::uint32_t>(
            std::min(std::max<std::uint64_t>(page.total, shown), kMostTotal));
    }
    const std::uint64_t left = page.total > first_row ? page.total - first_row : 0;
    return page.torrents.size() < std::min<std::uint64_t>(left, kPageRows);
}

// The query of the page from first_row with the current search, filters and sort.
ListTorrentsRequest page_query(const App& app, std::uint64_t first_row) {
    ListTorrentsRequest request;
    request.search = app.search;
    request.sort = app.sort_field;
    request.descending = app.sort_descending;
    request.offset = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(first_row, std::numeric_limits<std::uint32_t>::max()));
    request.limit = kPageRows;
    request.state = app.state_filter ? static_cast<std::int32_t>(*app.state_filter) : 0;
    request.label = app.label_filter;
    return request;
}

// A held row that comes back under its id with another info hash: another daemon answers.
bool held_row_replaced(const App& app, const std::vector<Torrent>& rows) {
    for (const Torrent& row : rows) {
        auto it = app.selected_rows.find(row.id);
        if (it != app.selected_rows.end() && another_torrent(it->second.infohash, row)) {
            return true;
        }
    }
    return false;
}

}  // namespace

Task refresh_torrents(App& app, std::uint64_t first_row) {
    if (!app.client) {
        return Task::none();
    }
    ++app.page_generation;
    app.page_loading = true;
    app.page_query_in_flight = app.page_generation;
    ListTorrentsRequest request = page_query(app, first_row);
    app.query_filtered = !request.search.empty() || request.state != 0 || !request.label.empty();
    return list_torrents_task(*app.client, std::move(request), app.page_generation, first_row);
}

Task load_visible_window(App& app) {
    // A bulk action holds the tick's refresh back, not the rows the table needs: a window asked
    // for while it runs shows what the action is expected to do (show_bulk_action_on).
    // Nor does an add on its way: its answer starts the list again from the top, and any page
    // still coming is then dropped by its generation.
    if (!app.client || app.page_loading) {
        return Task::none();
    }
    if (wanted_rows_loaded(app)) {
        return Task::none();
    }
    const std::uint64_t from = wanted_rows(app).query_from;
    if (app.page_short_from == from) {
        return Task::none();  // the daemon answered that window short; the tick asks again
    }
    return refresh_torrents(app, from);
}

bool select_only_row(App& app, std::uint64_t index) {
    const std::uint64_t offset = app.page_offset.value_or(0);
    if (index < offset || index - offset >= app.page.torrents.size()) {
        return false;
    }
    const Torrent& row = app.page.torrents[index - offset];
    app.selected_ids = {row.id};
    app.selected_rows = {{row.id, row}};
    app.focused_id = row.id;
    return true;
}

void clamp_scroll_y(App& app) {
    app.scroll_y = std::min(max_scroll_y(app), std::max(app.scroll_y, 0.0f));
}

Task on_torrents_loaded(App& app, std::uint64_t generation, std::uint64_t first_row,
                        Result<ListTorrentsResponse> result) {
    if (generation != app.page_generation) {
        // While a query of the current generation is on its way, its result reruns the
        // visible-window rule; a stale result that started another query too would keep two
        // queries in flight, each making the other stale, for ever.
        app.page_loading = app.page_query_in_flight == app.page_generation;
        return app.page_loading ? Task::none() : load_visible_window(app);
    }
    app.page_loading = false;
    app.page_query_in_flight.reset();
    if (!result.ok()) {
        if (is_not_sent(result.error())) {
            return Task::none();  // not sent: the connection's own change reads the page again
        }
        return on_page_query_failed(app, result.error());
    }

    const bool short_page = take_page_as_it_is(*result, first_row);
    if (held_row_replaced(app, result->torrents)) {
        // The daemon was replaced behind a transport that stayed: none of the window's holds.
        app.daemon_start.reset();
        return another_daemon_on_client(app);
    }
    startup_mark("first page loaded");
    if (app.measure_mode) {
        app.measure_answered_at = app.platform().steady_now();
    }
    observe_page_states(app.activity, result->torrents, app.platform().wall_now());
    app.page = std::move(result).value();
    const std::size_t rows_read = app.page.torrents.size();
    show_bulk_action_on(app, app.page);
    const bool taken_out = app.page.torrents.size() < rows_read;
    app.page_offset = first_row;
    app.page_filtered = app.query_filtered;
    clamp_scroll_y(app);
    for (const Torrent& row : app.page.torrents) {
        if (app.selected_ids.count(row.id)) {
            app.selected_rows.insert_or_assign(row.id, row);
        }
    }
    if (app.cursor_row) {
        const std::uint64_t row = *app.cursor_row;
        app.cursor_row.reset();
        select_only_row(app, row);
    }
    app.connection_state = ConnectionState::Connected;
    app.auto_reconnect = false;
    if (app.link_lost && app.client->transport_news().confirmed == app.transport_news.confirmed) {
        // An outage that the transport outlived (a proxy answered for the daemon) ends with the
        // page answered on it: nothing was made again, and there is nothing to tell.
        app.link_lost = false;
    }
    app.status = page_status(app, first_row);
    check_page_identity(app, page_query(app, first_row));
    if (short_page) {
        // Rows missing from a page that the total says are there: a daemon counting while
        // torrents go, or one whose count is wrong. Asking for that window again at once would
        // ask without end; another window (the user scrolled while it was on its way) is asked
        // for now.
        app.page_short_from = first_row;
    } else {
        app.page_short_from.reset();
    }
    if (taken_out) {
        // Rows the bulk action removes were left out: the same window read again at once would
        // come back without them again, for as long as the action runs. The tick reads it.
        return Task::none();
    }
    return load_visible_window(app);
}

Task handle(App& app, msg::TorrentsLoaded&& message) {
    return on_torrents_loaded(app, message.generation, message.first_row, std::move(message.page));
}

Task handle(App& app, msg::RefreshClicked&&) {
    return refresh_or_reconnect(app);
}

Task handle(App& app, msg::SearchChanged&& message) {
    app.search = std::move(message.text);
    ++app.search_generation;
    return search_debounce_task(app.search_generation);
}

Task handle(App& app, msg::SearchSettled&& message) {
    if (message.generation != app.search_generation) {
        return Task::none();
    }
    reset_torrent_list(app);
    return refresh_torrents(app, 0);
}

Task handle(App& app, msg::StateFilterSelected&& message) {
    app.state_filter = message.state;
    app.label_filter.clear();
    app.scroll_y = 0;
    return refresh_torrents(app, app.page_offset.value_or(0));
}

Task handle(App& app, msg::LabelFilterSelected&& message) {
    app.label_filter = std::move(message.name);
    app.state_filter.reset();
    reset_torrent_list(app);
    return refresh_torrents(app, 0);
}

}  // namespace quillet
