// What the torrent table reports: clicks, scrolling, the column chooser and column resizing.
#include <algorithm>
#include <variant>

#include "app/handlers.hpp"
#include "app/layout.hpp"
#include "table/columns.hpp"
#include "table/table_geometry.hpp"

namespace quillet {

namespace {

// The horizontal range as the table draws it: the columns' width less the table's width and the
// vertical bar's reserve.
float scroll_x_limit(const App& app) {
    return std::max(
        0.0f, max_scroll_x(app.columns, available_table_width(app.page.total, table_width(app))));
}

struct TableEventHandler {
    App& app;

    Task operator()(TableEvent::ScrollBy& event) {
        app.scroll_y = std::clamp(app.scroll_y + event.dy, 0.0f, max_scroll_y(app));
        return load_visible_window(app);
    }
    Task operator()(TableEvent::Click& event) {
        // A click that says which modifiers it came with is taken at its word: a Shift or Ctrl
        // pressed while a text input kept the keys never reached the key handling.
        if (event.modifiers) {
            app.modifiers = *event.modifiers;
        }
        return on_table_click(app, event.point);
    }
    Task operator()(TableEvent::ContextMenu& event) {
        open_row_menu(app, event.point);
        return Task::none();
    }
    Task operator()(TableEvent::ToggleColumn& event) {
        toggle_column(app.columns.hidden, event.column);
        app.column_chooser.reset();
        return Task::none();
    }
    Task operator()(TableEvent::SetColumnChooser& event) {
        app.column_chooser = event.position;
        app.row_menu.reset();
        return Task::none();
    }
    Task operator()(TableEvent::ResizeStart& event) {
        app.resize_start_x = event.x;
        app.resize_column = event.column;
        app.resize_start_width = column_width(app.columns, event.column);
        return Task::none();
    }
    Task operator()(TableEvent::ResizeDrag& event) {
        if (app.resize_column == event.column) {
            set_column_width(app.columns, event.column,
                             app.resize_start_width + (event.x - app.resize_start_x));
        }
        return Task::none();
    }
    Task operator()(TableEvent::ResizeEnd&) {
        app.resize_column.reset();
        return Task::none();
    }
    Task operator()(TableEvent::BodyResized& event) {
        app.table_body_height = std::max(event.height, 0.0f);
        app.table_width = std::max(event.width, 0.0f);
        app.scroll_x = std::clamp(app.scroll_x, 0.0f, scroll_x_limit(app));
        clamp_scroll_y(app);
        return load_visible_window(app);
    }
    Task operator()(TableEvent::ScrollX& event) {
        app.scroll_x = std::clamp(event.offset, 0.0f, scroll_x_limit(app));
        return Task::none();
    }
    Task operator()(TableEvent::ScrollY& event) {
        app.scroll_y = std::clamp(event.offset, 0.0f, max_scroll_y(app));
        return load_visible_window(app);
    }
};

}  // namespace

Task handle(App& app, msg::TableEvent&& message) {
    return std::visit(TableEventHandler{app}, message.event.kind);
}

}  // namespace quillet
