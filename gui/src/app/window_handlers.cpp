// The update step's own cases: window size, pointer, dragging and closing dialogs, the sidebar.
#include <algorithm>
#include <utility>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "settings/document_sections.hpp"

namespace quillet {

namespace {

// How close to the window's edge a dragged dialog may come.
constexpr float kDialogEdgeMarginPx = 8;

float clamp_axis(float offset, float window, float dialog) {
    const float limit = std::max(0.0f, (window - dialog) * 0.5f - kDialogEdgeMarginPx);
    return std::clamp(offset, -limit, limit);
}

}  // namespace

void clamp_dialog_offset(App& app) {
    if (!app.dialog || !app.dialog_frame) {
        return;
    }
    const Size size = *app.dialog_frame;
    app.dialog_offset.x = clamp_axis(app.dialog_offset.x, app.window_size.width, size.width);
    app.dialog_offset.y = clamp_axis(app.dialog_offset.y, app.window_size.height, size.height);
}

void open_dialog(App& app, DialogKind kind) {
    // Settings holding edits is never replaced unasked (a drop, a chooser's answer, a key): the
    // question stands in its footer, and the other dialog opens only once the edits are dropped.
    if (app.dialog == DialogKind::Settings && kind != DialogKind::Settings &&
        has_unsaved_edits(app.settings)) {
        DiscardPrompt prompt;
        prompt.then = DiscardPrompt::Then::OpenDialog;
        prompt.dialog = kind;
        app.settings.discard_prompt = std::move(prompt);
        return;
    }
    app.dialog = kind;
    app.dialog_offset = Point{};
    app.dialog_frame.reset();
    app.drag_anchor.reset();
}

void close_dialog(App& app) {
    if (app.dialog == DialogKind::Servers) {
        // No longer waited for: the dialog opens again with its buttons; the answer, when it
        // comes, is still applied unless the user connected elsewhere meanwhile.
        app.server_test_in_flight = false;
    }
    app.dialog.reset();
    app.dialog_frame.reset();
    app.drag_anchor.reset();
    app.settings.confirm_delete_label = false;
    app.settings.discard_prompt.reset();
}

Task handle(App& app, msg::WindowResized&& message) {
    app.window_size = message.size;
    clamp_dialog_offset(app);
    return Task::none();
}

Task handle(App& app, msg::CursorMoved&& message) {
    app.cursor = message.point;
    if (app.drag_anchor) {
        const DragAnchor& anchor = *app.drag_anchor;
        app.dialog_offset = Point{anchor.offset.x + (message.point.x - anchor.pointer.x),
                                  anchor.offset.y + (message.point.y - anchor.pointer.y)};
        clamp_dialog_offset(app);
    }
    return Task::none();
}

Task handle(App& app, msg::DialogDragStarted&& message) {
    if (app.dialog) {
        app.dialog_frame = message.frame;
        app.drag_anchor = DragAnchor{app.cursor, app.dialog_offset};
    }
    return Task::none();
}

Task handle(App& app, msg::MouseReleased&&) {
    app.drag_anchor.reset();
    return Task::none();
}

Task handle(App& app, msg::CloseDialog&&) {
    return request_close_dialog(app);
}

Task handle(App&, msg::Ignore&&) {
    return Task::none();
}

Task handle(App& app, msg::SidebarToggled&&) {
    app.sidebar_collapsed = !app.sidebar_collapsed;
    return Task::none();
}

}  // namespace quillet
