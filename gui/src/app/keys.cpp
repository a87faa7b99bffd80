// The main window's keys, each to its action. No shortcut works while no daemon is connected,
// and while a dialog is open only Escape (which closes it) does anything; with the row menu or
// the column chooser open, Escape closes that and does nothing else.
#include <cstdint>
#include <string>
#include <variant>

#include "app/adding.hpp"
#include "app/handlers.hpp"
#include "app/layout.hpp"
#include "app/settings_handlers.hpp"

namespace quillet {

namespace {

void clear_selection(App& app) {
    app.row_menu.reset();
    app.selected_ids.clear();
    app.selected_rows.clear();
    app.focused_id.reset();
    set_notice_text(app, "Selection cleared");
}

Task handle_shortcut(App& app, char character) {
    switch (character) {
        case 'a':
            select_all_on_page(app);
            return Task::none();
        case 'f':
            // A hidden search box is shown first, so what is typed next goes into it.
            app.search_visible = true;
            return Task::focus_input(app.search_input_id);
        case 'o':
            return open_torrent_file_chooser(app);
        case 'r':
            return refresh_or_reconnect(app);
        default:
            return Task::none();
    }
}

Task handle_named_key(App& app, NamedKey key) {
    const std::uint64_t total = app.page.total;
    switch (key) {
        case NamedKey::Space:
            return toggle_pause_selected(app);
        case NamedKey::ArrowDown:
            return move_cursor_by(app, 1);
        case NamedKey::ArrowUp:
            return move_cursor_by(app, -1);
        case NamedKey::PageDown:
            return move_cursor_by(app, static_cast<std::int64_t>(rows_that_fit(app)));
        case NamedKey::PageUp:
            return move_cursor_by(app, -static_cast<std::int64_t>(rows_that_fit(app)));
        case NamedKey::Home:
            return move_cursor_to(app, 0);
        case NamedKey::End:
            return move_cursor_to(app, total == 0 ? 0 : total - 1);
        case NamedKey::Delete:
            prompt_remove_selected(app);
            return Task::none();
        case NamedKey::Escape:
            clear_selection(app);
            return Task::none();
        case NamedKey::Menu:
            open_row_menu_by_key(app);
            return Task::none();
        default:
            return Task::none();
    }
}

}  // namespace

Task handle_key_press(App& app, const Key& key, std::uint32_t modifiers) {
    app.modifiers = modifiers;
    if (is_named(key, NamedKey::Shift)) {
        app.modifiers |= kShiftModifier;
    } else if (is_named(key, NamedKey::Control)) {
        app.modifiers |= kCtrlModifier;
    }
    if (app.dialog) {
        if (is_named(key, NamedKey::Escape)) {
            return request_close_dialog(app);
        }
        return Task::none();
    }
    if (is_named(key, NamedKey::Escape) && (app.row_menu || app.column_chooser)) {
        // Escape closes an open menu and nothing else, so the click after it acts on what it
        // hits, and a Ctrl click adds to the selection that was there.
        app.row_menu.reset();
        app.column_chooser.reset();
        return Task::none();
    }
    if (!app.client) {
        // Refresh is the way to try again while offline.
        const auto* text = std::get_if<std::string>(&key);
        if (text && *text == "r" && (modifiers & kCtrlModifier)) {
            return refresh_or_reconnect(app);
        }
        return Task::none();
    }
    if (const auto* text = std::get_if<std::string>(&key)) {
        if ((modifiers & kCtrlModifier) && text->size() == 1) {
            return handle_shortcut(app, (*text)[0]);
        }
        return Task::none();
    }
    return handle_named_key(app, std::get<NamedKey>(key));
}

Task handle(App& app, msg::KeyPressed&& message) {
    return handle_key_press(app, message.key, message.modifiers);
}

Task handle(App& app, msg::KeyReleased&& message) {
    app.modifiers = message.modifiers;
    if (is_named(message.key, NamedKey::Shift)) {
        app.modifiers &= ~kShiftModifier;
    } else if (is_named(message.key, NamedKey::Control)) {
        app.modifiers &= ~kCtrlModifier;
    }
    return Task::none();
}

}  // namespace quillet
