// Geometry of the painted torrent table and its mouse input.
#include "table/table_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "table/columns.hpp"

namespace quillet {
namespace {

// The left and top edges count as inside, the right and bottom ones do not. In table_input this
// gates moves and presses only; releases and wheel events skip it, so a drag still ends when the
// button comes up outside the canvas.
bool inside(Point p, Size canvas) {
    return p.x >= 0 && p.y >= 0 && p.x < canvas.width && p.y < canvas.height;
}

// The inverse of the thumb_left formula in horizontal_bar: x less the grab is the wanted left edge
// of the thumb, taken as a fraction of its free travel. With a canvas of 800, a thumb of 400 and
// max_scroll 786, x 300 grabbed at 100 gives 200 / 400, so an offset of 393. The floor of one
// pixel prevents a division by zero when the thumb fills the canvas.
float drag_offset(const HorizontalBar& bar, float x, float grab, float canvas_width) {
    const float track = std::max(canvas_width - bar.thumb_width, 1.0f);
    return bar.max_scroll * std::clamp((x - grab) / track, 0.0f, 1.0f);
}

TableEvent event(auto kind) {
    return TableEvent{kind};
}

}  // namespace

float vertical_scroll_range(std::uint64_t total, float body_height) {
    return std::max(static_cast<float>(total) * kRowHeightPx - std::max(body_height, 0.0f), 0.0f);
}

float table_body_height(float canvas_height) {
    return std::max(canvas_height - kHeaderHeightPx, 0.0f);
}

// With 100 rows, an offset of 30 and a body of 240, first is 1 and shown is 10 + 1, so the window
// is rows 1 to 11 and end is 12. An offset past the list gives the empty window {total, total}.
// The comparison with total comes before the cast because converting a double too large for the
// integer type is undefined.
RowWindow visible_row_window(std::uint64_t total, float scroll_y, float body_height) {
    const double offset = std::max(static_cast<double>(scroll_y), 0.0);
    const double first_row = std::floor(offset / kRowHeightPx);
    const std::uint64_t first =
        first_row >= static_cast<double>(total) ? total : static_cast<std::uint64_t>(first_row);
    // A row partly scrolled out at the top lets one more show partly at the bottom.
    const double shown =
        std::ceil(std::max(static_cast<double>(body_height), 0.0) / kRowHeightPx) + 1;
    const std::uint64_t rows =
        static_cast<std::uint64_t>(std::min(shown, static_cast<double>(total)));
    return {first, std::min(first + rows, total)};
}

// Uses the same clamped offset and floor as visible_row_window, so both agree on row boundaries:
// at offset 30, y 40 gives (30 + 40 - 30) / 24 = 1.67, which is row 1. The canvas's lower edge is
// not checked here.
std::optional<std::uint64_t> hovered_row(std::uint64_t total, float scroll_y, float y) {
    if (y < kHeaderHeightPx) {
        return std::nullopt;
    }
    const double row = std::floor(
        (std::max(static_cast<double>(scroll_y), 0.0) + y - kHeaderHeightPx) / kRowHeightPx);
    if (row < 0 || row >= static_cast<double>(total)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(row);
}

// The reserve depends on the list being non-empty, not on whether it scrolls, so the columns do
// not shift when the list outgrows the body. The minimum of 1 keeps later divisions by the layout
// width valid.
float available_table_width(std::uint64_t total, float canvas_width) {
    return total > 0 ? std::max(canvas_width - kVerticalBarReservePx, 1.0f)
                     : std::max(canvas_width, 1.0f);
}

HorizontalBar horizontal_bar(std::uint64_t total, const ColumnState& columns, float scroll_x,
                             float canvas_width) {
    HorizontalBar bar;
    bar.available = available_table_width(total, canvas_width);
    bar.layout = std::max(bar.available, table_content_width(columns));
    bar.max_scroll = bar.layout - bar.available;
    // When the columns fit, the thumb fields stay 0 and scroll_x is not divided by a zero range.
    // This is why table_input tests max_scroll before using the thumb.
    if (bar.max_scroll > 0) {
        // The minimum thumb width is applied first and the canvas width last, so on a canvas of 30
        // pixels the thumb is 30 wide and not 40.
        bar.thumb_width = std::min(canvas_width, std::max(bar.available * canvas_width / bar.layout,
                                                          kMinHorizontalThumbPx));
        bar.thumb_left =
            (canvas_width - bar.thumb_width) * std::clamp(scroll_x / bar.max_scroll, 0.0f, 1.0f);
    }
    return bar;
}

VerticalBar vertical_bar(std::uint64_t total, float scroll_y, float canvas_height) {
    VerticalBar bar;
    const float track = table_body_height(canvas_height);
    if (total == 0 || track <= 0) {
        return bar;
    }
    bar.shown = true;
    bar.track_height = track;
    const float range = vertical_scroll_range(total, track);
    const float ratio = range > 0 ? std::clamp(scroll_y / range, 0.0f, 1.0f) : 0.0f;
    // The thumb is to the track as the body is to the whole list, so it fills the track exactly
    // when the list does not scroll.
    const double rows = static_cast<double>(total);
    // Capping at the row count makes a short list fill the track. With 100 rows and a track of
    // 480, 20 rows show, so the thumb is 96 high and has 384 to travel; at offset 960 of 1920 its
    // top is 30 + 192 = 222.
    const double shown_rows = std::min(rows, static_cast<double>(track) / kRowHeightPx);
    const float proportional = static_cast<float>(shown_rows * track / rows);
    bar.thumb_height = std::min(track, std::max(proportional, kMinVerticalThumbPx));
    bar.thumb_top = kHeaderHeightPx + (track - bar.thumb_height) * ratio;
    return bar;
}

// Reverses thumb_top from vertical_bar: with a thumb of 96 in a track of 480 and a range of 1920,
// y 262 grabbed at 40 gives 192 / 384, so 960. The range must belong to the same track height as
// the bar.
float vertical_drag_offset(const VerticalBar& bar, float range, float y, float grab) {
    const float travel = std::max(bar.track_height - bar.thumb_height, 1.0f);
    return range * std::clamp((y - grab - kHeaderHeightPx) / travel, 0.0f, 1.0f);
}

// Both bars are recomputed from the state on each event, and only the grab persists between calls.
// Offsets and resizes are reported, not applied, so the caller must update the state before the
// next event can see them.
std::optional<TableEvent> table_input(TableGrab& grab, const MouseInput& input, Size canvas,
                                      const TableInputState& state) {
    std::optional<float>& drag = grab.thumb;
    static const ColumnState kNoColumns;
    const ColumnState& columns = state.columns ? *state.columns : kNoColumns;
    const HorizontalBar bar = horizontal_bar(state.total, columns, state.scroll_x, canvas.width);
    const VerticalBar vbar = vertical_bar(state.total, state.scroll_y, canvas.height);
    const float vrange = vertical_scroll_range(state.total, vbar.track_height);
    const Point p = input.position;

    switch (input.kind) {
        case MouseInput::Kind::Moved:
            if (!inside(p, canvas)) {
                return std::nullopt;
            }
            // A grab whose bar has since disappeared is ignored but kept until the left button is
            // released.
            if (bar.max_scroll > 0 && drag) {
                return event(TableEvent::ScrollX{drag_offset(bar, p.x, *drag, canvas.width)});
            }
            if (vbar.shown && grab.vertical_thumb) {
                return event(TableEvent::ScrollY{
                    vertical_drag_offset(vbar, vrange, p.y, *grab.vertical_thumb)});
            }
            // Follows the caller's state and not grab.resizing, since the column to resize is
            // known only from there.
            if (state.resize_column != kNoColumn) {
                return event(TableEvent::ResizeDrag{p.x, static_cast<Column>(state.resize_column)});
            }
            return std::nullopt;

        case MouseInput::Kind::Pressed:
            if (!inside(p, canvas)) {
                return std::nullopt;
            }
            if (input.button == MouseButton::Left) {
                // The order of these tests sets who wins an overlap: horizontal bar, vertical bar,
                // open chooser, resize handle, then a plain click. The bottom right corner
                // therefore belongs to the horizontal bar.
                if (bar.max_scroll > 0 && p.y >= canvas.height - kHorizontalBarHeightPx) {
                    const float grab = std::clamp(p.x - bar.thumb_left, 0.0f, bar.thumb_width);
                    drag = grab;
                    return event(TableEvent::ScrollX{drag_offset(bar, p.x, grab, canvas.width)});
                }
                // As the horizontal one: a press on the thumb holds it where it was taken, one
                // beside it brings the thumb's nearer end under the pointer.
                if (vbar.shown && p.y >= kHeaderHeightPx &&
                    p.x >= canvas.width - kVerticalBarHitPx) {
                    const float taken = std::clamp(p.y - vbar.thumb_top, 0.0f, vbar.thumb_height);
                    grab.vertical_thumb = taken;
                    return event(
                        TableEvent::ScrollY{vertical_drag_offset(vbar, vrange, p.y, taken)});
                }
                // An open chooser consumes the press even when it misses the entries, so closing
                // it does not also click the row or header beneath.
                if (state.column_chooser) {
                    const std::uint8_t item =
                        chooser_item_at(*state.column_chooser, canvas.width, p);
                    if (item != kNoColumn) {
                        return event(TableEvent::ToggleColumn{static_cast<Column>(item)});
                    }
                    return event(TableEvent::SetColumnChooser{std::nullopt});
                }
                if (p.y < kHeaderHeightPx) {
                    // The width passed is the one left for the columns, not the canvas width;
                    // otherwise the handles would be sought in a wider layout.
                    const std::uint8_t handle =
                        resize_handle_at(columns, p.x, bar.available, state.scroll_x);
                    if (handle != kNoColumn) {
                        grab.resizing = true;
                        return event(TableEvent::ResizeStart{p.x, static_cast<Column>(handle)});
                    }
                }
                return event(TableEvent::Click{p, input.modifiers});
            }
            if (input.button == MouseButton::Right) {
                if (p.y < kHeaderHeightPx) {
                    return event(TableEvent::SetColumnChooser{p});
                }
                return event(TableEvent::ContextMenu{p});
            }
            return std::nullopt;

        case MouseInput::Kind::Released:
            if (input.button != MouseButton::Left) {
                return std::nullopt;
            }
            drag.reset();
            grab.vertical_thumb.reset();
            // The exchange stands first so that the flag is cleared even when resize_column alone
            // would satisfy the condition.
            if (std::exchange(grab.resizing, false) || state.resize_column != kNoColumn) {
                return event(TableEvent::ResizeEnd{});
            }
            return std::nullopt;

        case MouseInput::Kind::Wheel: {
            // The wheel turned away from the user shows earlier rows (and tilted left, earlier
            // columns), as in every other program: both amounts are negated.
            const float dx =
                -(input.wheel_in_lines ? input.wheel_x * kWheelColumnPx : input.wheel_x);
            // Horizontal movement wins, and a vertical amount in the same event is dropped.
            // ScrollX carries an absolute offset that is not clamped here, while ScrollBy carries
            // a difference: at scroll_x 100, a wheel_x of -1 line reports 140.
            if (dx != 0) {
                return event(TableEvent::ScrollX{state.scroll_x + dx});
            }
            const float dy = -(input.wheel_in_lines ? input.wheel_y * kWheelLinePx : input.wheel_y);
            if (dy == 0) {
                return std::nullopt;
            }
            return event(TableEvent::ScrollBy{dy});
        }
    }
    return std::nullopt;
}

}  // namespace quillet
