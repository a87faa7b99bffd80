// Geometry of the painted torrent table and the turning of mouse input into table events.
//
// Drawing and input share these functions so that what the user sees is exactly what the
// pointer hits: the visible window of rows, the hovered row, both scrollbars and the header.
#pragma once

#include <cstdint>
#include <optional>

#include "types/records.hpp"

namespace quillet {

inline constexpr float kHeaderHeightPx = 30;
inline constexpr float kRowHeightPx = 24;
inline constexpr float kVerticalBarReservePx = 14;
inline constexpr float kVerticalBarWidthPx = 6;
inline constexpr float kVerticalBarInsetPx = 9;
// The band at the right edge, over the body, where a press takes the vertical bar: wider than
// the bar, the width the columns leave for it.
inline constexpr float kVerticalBarHitPx = kVerticalBarReservePx;
inline constexpr float kHorizontalBarHeightPx = 10;
inline constexpr float kMinVerticalThumbPx = 24;
inline constexpr float kMinHorizontalThumbPx = 40;
inline constexpr float kWheelLinePx = 72;  // three rows per wheel step
inline constexpr float kWheelColumnPx = 40;

// max(total × 24 − body height, 0): how far a body of that height scrolls.
float vertical_scroll_range(std::uint64_t total, float body_height);

// The rows area of a canvas: its height below the header band.
float table_body_height(float canvas_height);

// The rows drawn for a vertical offset in a body of that height: the first visible row, and one
// past the last row the body shows, even partly.
struct RowWindow {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};
RowWindow visible_row_window(std::uint64_t total, float scroll_y, float body_height);

// The row under a pointer at height y in the canvas, when it is a real row.
std::optional<std::uint64_t> hovered_row(std::uint64_t total, float scroll_y, float y);

// Width the columns get: the canvas less the vertical bar's reserve while the list is not empty.
float available_table_width(std::uint64_t total, float canvas_width);

// The horizontal scrollbar: shown while the columns are wider than the available width.
struct HorizontalBar {
    float available = 1;    // A
    float layout = 1;       // L = max(A, content width)
    float max_scroll = 0;   // L − A
    float thumb_width = 0;  // valid while max_scroll > 0
    float thumb_left = 0;
};
HorizontalBar horizontal_bar(std::uint64_t total, const ColumnState& columns, float scroll_x,
                             float canvas_width);

// The vertical scrollbar: track and thumb over the canvas' body; shown only while total > 0 and
// the body has height. The thumb's height is the track's share that the body shows of the whole
// list (never below 24 pixels); it rests at the bottom when the last row does.
struct VerticalBar {
    bool shown = false;
    float track_height = 0;
    float thumb_top = 0;
    float thumb_height = 0;
};
VerticalBar vertical_bar(std::uint64_t total, float scroll_y, float canvas_height);

// The vertical offset that puts the thumb's grabbed point (`grab` pixels below its top) under a
// pointer at height y: 0 at the track's top, the whole range at its bottom.
float vertical_drag_offset(const VerticalBar& bar, float range, float y, float grab);

// What the table needs to know of the state to interpret the mouse.
struct TableInputState {
    std::uint64_t total = 0;
    const ColumnState* columns = nullptr;
    float scroll_x = 0;
    std::optional<Point> column_chooser;
    std::uint8_t resize_column = kNoColumn;
    float scroll_y = 0;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Other };

// One mouse event in canvas coordinates. Wheel amounts follow the windowing layer's convention:
// a positive vertical amount is the wheel turned away from the user.
struct MouseInput {
    enum class Kind : std::uint8_t { Moved, Pressed, Released, Wheel } kind = Kind::Moved;
    Point position;
    MouseButton button = MouseButton::Left;
    float wheel_x = 0;
    float wheel_y = 0;
    bool wheel_in_lines = true;
    // The Shift and Ctrl bits of a press, passed on with the click it makes.
    std::optional<std::uint32_t> modifiers = std::nullopt;
};

// The table's own state across mouse events: where the horizontal or the vertical thumb was
// grabbed, from a left press in that scrollbar's band to the next left release, and whether a
// press on a resize handle started a resize, until the next left release. The table knows that
// before its copy of the state shows the resize, so a release that comes with its press still
// ends it.
struct TableGrab {
    std::optional<float> thumb;
    bool resizing = false;
    std::optional<float> vertical_thumb;
};

// Turns one mouse event into at most one table event.
std::optional<TableEvent> table_input(TableGrab& grab, const MouseInput& input, Size canvas,
                                      const TableInputState& state);

}  // namespace quillet
