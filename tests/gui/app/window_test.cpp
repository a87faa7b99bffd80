// The update step's own cases: dialog dragging and its clamp, resizing, closing, Ignore, sidebar.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "headless_runtime.hpp"

namespace quillet {
namespace {

// The frames the dialogs draw, as their title bars report them.
Size frame_of(DialogKind kind) {
    switch (kind) {
        case DialogKind::Servers:
            return {880, 620};
        case DialogKind::Settings:
            return {900, 640};
        case DialogKind::AddTorrent:
            return {620, 470};
        case DialogKind::RemoveTorrents:
            return {480, 260};
        case DialogKind::SetLabel:
            return {420, 420};
        case DialogKind::RenameFile:
            return {560, 480};
    }
    return {};
}

struct WindowTest : ::testing::Test {
    TestPlatform platform;
    App app{platform};

    // Each message sent this way must start no work: a task that is not empty fails the test here.
    void send(Message message) { EXPECT_TRUE(app.update(std::move(message)).is_none()); }
    // Sets the state directly instead of through a message, and zeroes the offset so that a case
    // does not begin where the last one left its dialog.
    void open(DialogKind kind) {
        app.dialog = kind;
        app.dialog_offset = {};
    }
    // The cursor is placed first because the drag message carries a frame size and no position:
    // the drag begins from the last cursor seen. The button stays down afterwards, so callers that
    // need the drag over send the release themselves.
    void drag_by(float dx, float dy) {
        send(Message::CursorMoved{{100, 100}});
        send(Message::DialogDragStarted{frame_of(app.dialog.value_or(DialogKind::Servers))});
        send(Message::CursorMoved{{100 + dx, 100 + dy}});
    }
};

TEST_F(WindowTest, DraggingStopsAtTheWindowEdge) {
    struct Case {
        DialogKind kind;
        Size window;
        Point drag;
        Point expected;
    };
    // The limit on each axis is half the free space less a margin of 8, and not below zero: (900 −
    // 470) / 2 − 8 gives 207, 800 − 880 is negative and gives 0, and (916 − 900) / 2 − 8 is
    // exactly 0.
    const Case cases[] = {
        {DialogKind::AddTorrent, {1440, 900}, {1000, 0}, {402, 0}},  // (1440 − 620) / 2 − 8
        {DialogKind::AddTorrent, {1440, 900}, {-1000, -1000}, {-402, -207}},
        {DialogKind::AddTorrent, {1440, 900}, {30, -20}, {30, -20}},
        {DialogKind::Servers, {800, 600}, {300, 300}, {0, 0}},  // larger than the window
        {DialogKind::Settings, {916, 656}, {50, 50}, {0, 0}},   // the margin eats the slack
    };
    for (const Case& c : cases) {
        app.window_size = c.window;
        open(c.kind);
        drag_by(c.drag.x, c.drag.y);
        EXPECT_EQ(app.dialog_offset, c.expected) << static_cast<int>(c.kind);
        send(Message::MouseReleased{});
    }
}

TEST_F(WindowTest, DragFollowsThePointerFromWhereItBegan) {
    open(DialogKind::RemoveTorrents);
    drag_by(40, 10);
    send(Message::MouseReleased{});
    EXPECT_FALSE(app.drag_anchor.has_value());
    send(Message::CursorMoved{{500, 500}});
    EXPECT_EQ(app.dialog_offset, (Point{40, 10})) << "moving after the release drags nothing";

    // The second drag begins at the cursor (500, 500) with the offset at (40, 10); moving by (10,
    // −20) gives (50, −10), so a new drag adds to the offset already there.
    send(Message::DialogDragStarted{frame_of(DialogKind::RemoveTorrents)});
    send(Message::CursorMoved{{510, 480}});
    EXPECT_EQ(app.dialog_offset, (Point{50, -10}));
}

TEST_F(WindowTest, DragNeedsAnOpenDialogAndCloseEndsIt) {
    send(Message::DialogDragStarted{frame_of(DialogKind::Servers)});
    EXPECT_FALSE(app.drag_anchor.has_value());
    send(Message::CursorMoved{{20, 30}});
    EXPECT_EQ(app.cursor, (Point{20, 30}));
    EXPECT_EQ(app.dialog_offset, (Point{0, 0}));

    open(DialogKind::SetLabel);
    app.settings.confirm_delete_label = true;
    drag_by(10, 10);
    // The dialog is closed with the button still down, so the close itself must drop the anchor;
    // otherwise the move to (300, 300) would shift a closed dialog's offset.
    send(Message::CloseDialog{});
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_FALSE(app.drag_anchor.has_value());
    EXPECT_FALSE(app.settings.confirm_delete_label);
    const Point before = app.dialog_offset;
    send(Message::CursorMoved{{300, 300}});
    EXPECT_EQ(app.dialog_offset, before);
}

TEST_F(WindowTest, ShrinkingTheWindowPullsADraggedDialogBackInside) {
    open(DialogKind::AddTorrent);
    // Both distances stay just under the 402 and 207 that a 1440 by 900 window allows, so nothing
    // is cut until the window shrinks.
    drag_by(400, 200);
    EXPECT_EQ(app.dialog_offset, (Point{400, 200}));
    send(Message::WindowResized{{1000, 700}});
    EXPECT_EQ(app.window_size, (Size{1000, 700}));
    EXPECT_EQ(app.dialog_offset, (Point{182, 107}));  // (1000 − 620) / 2 − 8, (700 − 470) / 2 − 8
    send(Message::WindowResized{{1440, 900}});
    EXPECT_EQ(app.dialog_offset, (Point{182, 107})) << "growing never moves the dialog";
}

TEST_F(WindowTest, IgnoreChangesNothingAndTheSidebarToggles) {
    open(DialogKind::Servers);
    app.status = "kept";
    send(Message::Ignore{});
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_EQ(app.status, "kept");
    EXPECT_FALSE(app.drag_anchor.has_value());

    send(Message::SidebarToggled{});
    EXPECT_TRUE(app.sidebar_collapsed);
    send(Message::SidebarToggled{});
    EXPECT_FALSE(app.sidebar_collapsed);
}

}  // namespace
}  // namespace quillet
