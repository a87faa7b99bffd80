// Selection, the focused torrent, the keyboard cursor, header sorting and opening the row menu.
//
// The selection is a set of ids with a copy of each selected row, so it outlives the loaded
// page: scrolling and paging never change it. The focused torrent is the anchor of Shift
// ranges and the base of cursor moves; a cursor move to a row whose page is not loaded yet is
// remembered in cursor_row and selected when that page arrives.
#include "app/row_menu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/adding.hpp"
#include "app/handlers.hpp"
#include "app/layout.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"
#include "table/columns.hpp"
#include "table/table_geometry.hpp"

namespace quillet {

namespace {

// The row under a point of the body at height y (table coordinates), when the index is sane.
std::optional<std::uint64_t> row_at(const App& app, float y) {
    const double row = std::floor(
        (std::max(static_cast<double>(app.scroll_y), 0.0) + y - kHeaderHeightPx) / kRowHeightPx);
    if (!(row >= 0) || row >= 18446744073709551615.0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(row);
}

// The loaded row at an absolute index, or null.
const Torrent* loaded_row(const App& app, std::uint64_t index) {
    const std::uint64_t offset = app.page_offset.value_or(0);
    if (index < offset || index - offset >= app.page.torrents.size()) {
        return nullptr;
    }
    return &app.page.torrents[index - offset];
}

// Where the torrent sits in the loaded page, or none.
std::optional<std::size_t> loaded_position(const App& app, std::uint64_t id) {
    const auto& rows = app.page.torrents;
    const auto it =
        std::find_if(rows.begin(), rows.end(), [id](const Torrent& row) { return row.id == id; });
    if (it == rows.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - rows.begin());
}

// Whether the row lies wholly inside the body at the current offset.
bool row_wholly_shown(const App& app, std::uint64_t index) {
    const double top = static_cast<double>(index) * kRowHeightPx;
    const double offset = std::max(static_cast<double>(app.scroll_y), 0.0);
    return top >= offset && top + kRowHeightPx <= offset + table_body_height(app);
}

void set_selected_status(App& app, const char* suffix) {
    set_notice(app, std::to_string(app.selected_ids.size()) + suffix);
}

void select(App& app, const Torrent& row) {
    app.selected_ids.insert(row.id);
    app.selected_rows.insert_or_assign(row.id, row);
}

void select_exactly(App& app, const Torrent& row) {
    app.selected_ids = {row.id};
    app.selected_rows = {{row.id, row}};
}

// A left click on the header: a sorting column sorts by its field, the same one again flips
// the direction; the list starts again from the top.
Task click_header(App& app, float x) {
    // The header is laid out as the table draws it: its width less the vertical bar's reserve.
    const float viewport = available_table_width(app.page.total, table_width(app));
    const std::uint8_t hit = column_at(app.columns, x, viewport, app.scroll_x);
    if (hit == kNoColumn) {
        app.row_menu.reset();
        return Task::none();
    }
    const std::optional<SortField> field = column_sort_field(static_cast<Column>(hit));
    if (!field) {
        return Task::none();
    }
    if (app.sort_field == *field) {
        app.sort_descending = !app.sort_descending;
    } else {
        app.sort_field = *field;
        app.sort_descending = false;
    }
    reset_torrent_list(app);
    return refresh_torrents(app, 0);
}

}  // namespace

Task on_table_click(App& app, Point point) {
    if (app.row_menu) {
        if (const std::optional<RowAction> action = row_menu_action_at(*app.row_menu, point)) {
            return run_row_action(app, *app.row_menu, *action);
        }
    }
    if (!(point.y >= kHeaderHeightPx)) {
        return click_header(app, point.x);
    }
    const std::optional<std::uint64_t> index = row_at(app, point.y);
    if (!index || *index >= app.page.total) {
        app.row_menu.reset();
        return Task::none();
    }
    const Torrent* row = loaded_row(app, *index);
    if (!row) {
        return Task::none();
    }
    app.row_menu.reset();
    click_select(app, *row, *index);
    return load_detail_tab(app);
}

void click_select(App& app, Torrent row, std::uint64_t index) {
    const std::uint64_t offset = app.page_offset.value_or(0);
    const std::size_t clicked = index > offset ? static_cast<std::size_t>(index - offset) : 0;
    const std::uint64_t id = row.id;

    std::optional<std::size_t> anchor;
    if ((app.modifiers & kShiftModifier) && app.focused_id) {
        anchor = loaded_position(app, *app.focused_id);
    }
    if (anchor) {
        app.selected_ids.clear();
        app.selected_rows.clear();
        const std::size_t last = std::min(std::max(*anchor, clicked), app.page.torrents.size() - 1);
        for (std::size_t position = std::min(*anchor, clicked); position <= last; ++position) {
            select(app, app.page.torrents[position]);
        }
        select(app, row);
        app.focused_id = id;
    } else if (app.modifiers & kCtrlModifier) {
        if (app.selected_ids.erase(id)) {
            app.selected_rows.erase(id);
            if (app.focused_id == id) {
                app.focused_id = app.selected_ids.empty()
                                     ? std::nullopt
                                     : std::optional<std::uint64_t>(*app.selected_ids.begin());
            }
        } else {
            select(app, row);
            app.focused_id = id;
        }
    } else {
        select_exactly(app, row);
        app.focused_id = id;
    }
    set_selected_status(app, " selected");
}

void open_row_menu(App& app, Point point) {
    app.row_menu.reset();
    if (!(point.y >= kHeaderHeightPx)) {
        return;
    }
    const std::optional<std::uint64_t> index = row_at(app, point.y);
    if (!index || *index >= app.page.total) {
        return;
    }
    const Torrent* row = loaded_row(app, *index);
    if (!row) {
        return;
    }
    if (!app.selected_ids.contains(row->id)) {
        select_exactly(app, *row);
    }
    app.focused_id = row->id;
    app.row_menu = RowMenu{row->id, clamp_context_menu_position(point),
                           row->state == TorrentState::Paused, row->sequential, row->super_seeding};
    set_selected_status(app, " selected");
}

void open_row_menu_by_key(App& app) {
    app.row_menu.reset();
    std::optional<std::size_t> at;
    if (app.focused_id && app.selected_ids.contains(*app.focused_id)) {
        at = loaded_position(app, *app.focused_id);
    }
    for (auto id = app.selected_ids.begin(); !at && id != app.selected_ids.end(); ++id) {
        at = loaded_position(app, *id);
    }
    if (!at) {
        return;
    }
    const Torrent& row = app.page.torrents[*at];
    const std::uint64_t index = app.page_offset.value_or(0) + *at;
    // Below the row where it is shown, else at the top of the body, by the name.
    constexpr float kMenuKeyXPx = 24;
    const double below = kHeaderHeightPx + static_cast<double>(index + 1) * kRowHeightPx -
                         std::max(static_cast<double>(app.scroll_y), 0.0);
    const double body_bottom = kHeaderHeightPx + std::max(app.table_body_height, 0.0f);
    const float y = static_cast<float>(
        below >= kHeaderHeightPx && below <= body_bottom ? below : kHeaderHeightPx);
    app.focused_id = row.id;
    app.column_chooser.reset();
    app.row_menu = RowMenu{row.id,
                           clamp_context_menu_position(Point{kMenuKeyXPx, y}),
                           row.state == TorrentState::Paused,
                           row.sequential,
                           row.super_seeding,
                           true};
}

void select_all_on_page(App& app) {
    app.selected_ids.clear();
    app.selected_rows.clear();
    for (const Torrent& row : app.page.torrents) {
        select(app, row);
    }
    app.focused_id = app.page.torrents.empty()
                         ? std::nullopt
                         : std::optional<std::uint64_t>(app.page.torrents.front().id);
    set_selected_status(app, " selected on this page");
}

Task move_cursor_by(App& app, std::int64_t delta) {
    const std::uint64_t total = app.page.total;
    if (total == 0) {
        return Task::none();
    }
    std::uint64_t base = first_visible_row(app);
    if (app.focused_id) {
        if (const std::optional<std::size_t> position = loaded_position(app, *app.focused_id)) {
            base = app.page_offset.value_or(0) + *position;
        }
    }
    // Both stay far inside the signed range: the total is a 32-bit count.
    const auto last = static_cast<std::int64_t>(total - 1);
    const auto from = static_cast<std::int64_t>(std::min<std::uint64_t>(base, total - 1));
    return move_cursor_to(
        app, static_cast<std::uint64_t>(std::clamp(from + delta, std::int64_t{0}, last)));
}

Task move_cursor_to(App& app, std::uint64_t index) {
    const std::uint64_t total = app.page.total;
    if (total == 0) {
        return Task::none();
    }
    index = std::min(index, total - 1);
    // On screen means wholly inside the body as the table reports it, so the cursor never
    // selects a row the user cannot see: not even one partly hidden under the header, as the
    // top row is whenever the offset is not a whole number of rows (after End, for one).
    if (!row_wholly_shown(app, index)) {
        app.scroll_y = std::min(max_scroll_y(app), static_cast<float>(index) * kRowHeightPx);
    }
    app.cursor_row = index;
    if (select_only_row(app, index)) {
        app.cursor_row.reset();
    }
    return load_visible_window(app);
}

Task toggle_search(App& app) {
    app.search_visible = !app.search_visible;
    if (app.search_visible) {
        return Task::focus_input(app.search_input_id);
    }
    if (app.search.empty()) {
        return Task::none();
    }
    app.search.clear();
    // A debounced edit still on its way is overtaken by the cleared search.
    ++app.search_generation;
    reset_torrent_list(app);
    return refresh_torrents(app, 0);
}

Task handle(App& app, msg::ContextMenuAction&& message) {
    if (!app.row_menu) {
        return Task::none();
    }
    return run_row_action(app, *app.row_menu, message.action);
}

Task handle(App& app, msg::SearchToggled&&) {
    return toggle_search(app);
}

}  // namespace quillet
