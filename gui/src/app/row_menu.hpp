// The row context menu's place and hit test, shared by the update step and the window.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "types/records.hpp"

namespace quillet {

inline constexpr float kRowMenuWidthPx = 232;
inline constexpr float kRowMenuHeightPx = 216;
inline constexpr float kRowMenuItemHeightPx = 26;
inline constexpr float kRowMenuFirstItemPx = 4;  // the first entry starts this far below the top
inline constexpr int kRowMenuItems = 8;
// The menu's top-left corner is kept within these bounds; they do not follow the table's size.
inline constexpr float kRowMenuMaxXPx = 582;
inline constexpr float kRowMenuMaxYPx = 240;

// One entry of the row menu: its text (translated when the list is built), glyph and action.
struct RowMenuEntry {
    std::string text;
    char32_t glyph = 0;
    RowAction action = RowAction::OpenFolder;
};

// The menu's entries top to bottom: Open folder, Pause (Resume on a paused row), Set label…,
// Force recheck, Rename file…, the sequential and super-seeding switches (check-marked while
// on) and Remove. The window draws them; the hit test below reads their actions.
std::array<RowMenuEntry, kRowMenuItems> row_context_menu(const RowMenu& menu);

// Where a menu opened at the point is placed: x within [0, 582], y within [0, 240].
Point clamp_context_menu_position(Point point);

// The entry of the open menu under the point, or none outside the box and in its last 4 pixels
// (the strip above the first entry counts as the first entry).
std::optional<RowAction> row_menu_action_at(const RowMenu& menu, Point point);

}  // namespace quillet
