// Scroll ranges, visible rows, scrollbars and the turning of mouse input into table events.
#include "table/table_geometry.hpp"

#include <gtest/gtest.h>

#include "table/columns.hpp"

namespace quillet {
namespace {

template <class T>
const T& as(const std::optional<TableEvent>& event) {
    EXPECT_TRUE(event.has_value());
    const T* kind = event ? std::get_if<T>(&event->kind) : nullptr;
    EXPECT_NE(kind, nullptr);
    static const T kEmpty{};
    return kind ? *kind : kEmpty;
}

TEST(TableGeometry, RowWindowAndHover) {
    EXPECT_FLOAT_EQ(vertical_scroll_range(10, 430), 0);
    EXPECT_FLOAT_EQ(vertical_scroll_range(100, 430), 1970);
    EXPECT_FLOAT_EQ(vertical_scroll_range(100, 576), 1824);
    EXPECT_FLOAT_EQ(vertical_scroll_range(100, -5), 2400);
    EXPECT_FLOAT_EQ(table_body_height(606), 576);
    EXPECT_FLOAT_EQ(table_body_height(20), 0);

    // Every row the body shows, even partly: 18 in a 430-pixel body, one more for the row a
    // partial offset lets show at the bottom, and all 125 of a tall body.
    const struct {
        std::uint64_t total;
        float scroll_y;
        float body;
        std::uint64_t first;
        std::uint64_t end;
    } windows[] = {
        {1000, 240, 430, 10, 29}, {30, -50, 430, 0, 19},   {12, 0, 430, 0, 12},
        {5, 1e9f, 430, 5, 5},     {1000, 0, 2970, 0, 125}, {1000, 0, -4, 0, 1},
    };
    for (const auto& c : windows) {
        const RowWindow window = visible_row_window(c.total, c.scroll_y, c.body);
        EXPECT_EQ(window.first, c.first) << c.body;
        EXPECT_EQ(window.end, c.end) << c.body;
    }

    EXPECT_FALSE(hovered_row(100, 0, 29).has_value());
    EXPECT_EQ(hovered_row(100, 0, 30), 0u);
    EXPECT_EQ(hovered_row(100, 12, 30 + 13), 1u);
    EXPECT_FALSE(hovered_row(2, 0, 30 + 48).has_value());
}

TEST(TableGeometry, Scrollbars) {
    // The thumb is to the track as the body is to the list: it fills the track only while the
    // list does not scroll, never gets shorter than 24 pixels, and rests at the bottom exactly
    // when the last row rests at the body's bottom edge.
    const struct {
        std::uint64_t total;
        float scroll_y;
        float canvas_height;
        float thumb_top;
        float thumb_height;
    } bars[] = {
        {17, 0, 460, 30, 430},                 // 408 pixels of rows: no scrolling
        {18, 0, 460, 30, 430.0f * 430 / 432},  // 2 pixels to scroll
        {18, 2, 460, 30 + 430 - 430.0f * 430 / 432, 430.0f * 430 / 432},
        {40, 0, 606, 30, 576.0f * 576 / 960},   // 24 of 40 rows shown
        {64, 0, 500, 30, 470.0f * 470 / 1536},  // 64 rows no longer fill it
        {100, 100 * 24 - 470, 500, 500 - 470.0f * 470 / 2400, 470.0f * 470 / 2400},
        {100, 1e9f, 500, 500 - 470.0f * 470 / 2400, 470.0f * 470 / 2400},
        {100000, 0, 606, 30, 24},
        {100000, 1e9f, 606, 606 - 24, 24},
        {100000, 1e9f, 40, 30, 10},  // a track shorter than the minimum
    };
    for (const auto& c : bars) {
        const VerticalBar v = vertical_bar(c.total, c.scroll_y, c.canvas_height);
        EXPECT_TRUE(v.shown);
        EXPECT_FLOAT_EQ(v.track_height, c.canvas_height - 30) << c.total;
        EXPECT_NEAR(v.thumb_top, c.thumb_top, 1e-3) << c.total << " at " << c.scroll_y;
        EXPECT_NEAR(v.thumb_height, c.thumb_height, 1e-3) << c.total << " at " << c.scroll_y;
    }
    EXPECT_FALSE(vertical_bar(0, 0, 500).shown);
    EXPECT_FALSE(vertical_bar(10, 0, 30).shown);

    ColumnState columns;
    auto h = horizontal_bar(10, columns, 0, 1400);
    EXPECT_FLOAT_EQ(h.max_scroll, 0);
    h = horizontal_bar(10, columns, 277, 568);  // A = 554, L = 1154
    EXPECT_FLOAT_EQ(h.available, 554);
    EXPECT_FLOAT_EQ(h.max_scroll, 600);
    EXPECT_FLOAT_EQ(h.thumb_width, 554.0f * 568 / 1154);
    EXPECT_FLOAT_EQ(h.thumb_left, (568 - h.thumb_width) * 277 / 600);
}

struct InputFixture : ::testing::Test {
    ColumnState columns;
    TableInputState state{100, &columns, 0, std::nullopt, kNoColumn};
    TableGrab grab;
    std::optional<float>& drag = grab.thumb;
    Size canvas{568, 400};

    std::optional<TableEvent> press(float x, float y, MouseButton b = MouseButton::Left) {
        return table_input(grab, {MouseInput::Kind::Pressed, {x, y}, b}, canvas, state);
    }
    std::optional<TableEvent> move(float x, float y) {
        return table_input(grab, {MouseInput::Kind::Moved, {x, y}}, canvas, state);
    }
    std::optional<TableEvent> release(MouseButton b = MouseButton::Left) {
        return table_input(grab, {MouseInput::Kind::Released, {-5, -5}, b}, canvas, state);
    }
    std::optional<TableEvent> wheel(float dx, float dy, bool lines) {
        return table_input(grab, {MouseInput::Kind::Wheel, {-1, -1}, {}, dx, dy, lines}, canvas,
                           state);
    }
};

TEST_F(InputFixture, ScrollbarBandGrabsTheThumb) {
    const HorizontalBar bar = horizontal_bar(100, columns, 0, canvas.width);
    // A press exactly on the thumb's left edge grabs at 0 and keeps the offset.
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollX>(press(0, 395)).offset, 0);
    ASSERT_TRUE(drag.has_value());
    EXPECT_FLOAT_EQ(*drag, 0);
    // Dragging moves the offset in proportion; outside the canvas nothing happens.
    const float expected = bar.max_scroll * 100 / (canvas.width - bar.thumb_width);
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollX>(move(100, 200)).offset, expected);
    EXPECT_FALSE(move(700, 200).has_value());
    EXPECT_FALSE(release().has_value());
    EXPECT_FALSE(drag.has_value());
    // With content that fits, the band is an ordinary row click.
    canvas.width = 1400;
    as<TableEvent::Click>(press(10, 395));
}

TEST_F(InputFixture, ChooserHeaderAndRows) {
    canvas.width = 1400;
    // Header: a handle starts a resize, elsewhere a click; right press opens the chooser.
    EXPECT_EQ(as<TableEvent::ResizeStart>(press(43, 10)).column, Column::Queue);
    as<TableEvent::Click>(press(20, 10));
    EXPECT_EQ(as<TableEvent::SetColumnChooser>(press(300, 10, MouseButton::Right)).position,
              (Point{300, 10}));
    EXPECT_EQ(as<TableEvent::ContextMenu>(press(300, 100, MouseButton::Right)).point,
              (Point{300, 100}));
    EXPECT_FALSE(press(300, 100, MouseButton::Middle).has_value());
    EXPECT_FALSE(press(-1, 100).has_value());

    // With the chooser open a left press picks an entry or only closes it.
    state.column_chooser = Point{300, 10};
    EXPECT_EQ(as<TableEvent::ToggleColumn>(press(310, 10 + 6 + 21 * 2 + 1)).column, Column::Label);
    EXPECT_FALSE(as<TableEvent::SetColumnChooser>(press(50, 300)).position.has_value());
    EXPECT_EQ(as<TableEvent::SetColumnChooser>(press(600, 5, MouseButton::Right)).position,
              (Point{600, 5}));

    // During a resize, moves drag and the left release ends it.
    state.column_chooser.reset();
    state.resize_column = static_cast<std::uint8_t>(Column::Size);
    const auto drag_event = as<TableEvent::ResizeDrag>(move(250, 200));
    EXPECT_FLOAT_EQ(drag_event.x, 250);
    EXPECT_EQ(drag_event.column, Column::Size);
    EXPECT_FALSE(release(MouseButton::Right).has_value());
    as<TableEvent::ResizeEnd>(release());
}

TEST_F(InputFixture, VerticalBandDragsTheThumbAndTakesPressesInItsTrack) {
    canvas = Size{1400, 430};  // a track of 400, 100 rows: the thumb is a sixth of it
    const VerticalBar bar = vertical_bar(100, 0, canvas.height);
    const float range = vertical_scroll_range(100, bar.track_height);
    const float travel = bar.track_height - bar.thumb_height;
    // A press on the thumb, in the band left of the drawn bar, keeps the offset; a drag moves
    // the list in proportion, and the release ends the drag.
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollY>(press(1400 - 13, 40)).offset, 0);
    EXPECT_NEAR(as<TableEvent::ScrollY>(move(700, 40 + travel / 2)).offset, range / 2, 0.01);
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollY>(move(700, 429)).offset, range);
    EXPECT_FALSE(release().has_value());
    EXPECT_FALSE(move(700, 200).has_value());
    // A press below the thumb brings its lower end under the pointer, above it its upper end.
    state.scroll_y = range;
    const VerticalBar at_end = vertical_bar(100, range, canvas.height);
    EXPECT_NEAR(at_end.thumb_top + at_end.thumb_height, 430, 0.01);
    EXPECT_NEAR(as<TableEvent::ScrollY>(press(1399, 30 + 100)).offset, range * 100 / travel, 0.01);
    release();
    state.scroll_y = 0;
    EXPECT_NEAR(as<TableEvent::ScrollY>(press(1399, 330)).offset,
                range * (330 - bar.thumb_height - 30) / travel, 0.01);
    release();
    // Left of the band, and in the header, presses are clicks; an empty list has no bar.
    as<TableEvent::Click>(press(1400 - 15, 200));
    as<TableEvent::Click>(press(1399, 10));
    state.total = 0;
    as<TableEvent::Click>(press(1399, 200));
}

TEST_F(InputFixture, WheelTurnedAwayShowsEarlierRows) {
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollBy>(wheel(0, 1, true)).dy, -72);
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollBy>(wheel(0, -2, true)).dy, 144);
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollBy>(wheel(0, 15, false)).dy, -15);
    // A horizontal amount wins over the vertical one.
    state.scroll_x = 100;
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollX>(wheel(-1, 3, true)).offset, 140);
    EXPECT_FLOAT_EQ(as<TableEvent::ScrollX>(wheel(7, 0, false)).offset, 93);
    EXPECT_FALSE(wheel(0, 0, true).has_value());
}

}  // namespace
}  // namespace quillet
