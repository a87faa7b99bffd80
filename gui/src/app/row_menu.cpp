// The row context menu: its entries, where it opens and which entry a point is on.
#include "app/row_menu.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quillet/i18n/i18n.hpp"

namespace quillet {

// Keeps an opening menu within fixed bounds, builds its entries from the flags stored in the menu,
// and turns a point into an action. The hit test rebuilds that same list and indexes it by height,
// so an entry's place in the list decides which action a click runs.
Point clamp_context_menu_position(Point point) {
    return Point{std::min(std::max(point.x, 0.0f), kRowMenuMaxXPx),
                 std::min(std::max(point.y, 0.0f), kRowMenuMaxYPx)};
}

std::array<RowMenuEntry, kRowMenuItems> row_context_menu(const RowMenu& menu) {
    const auto entry = [](std::string_view english, char32_t glyph, RowAction action) {
        return RowMenuEntry{std::string(tr(english)), glyph, action};
    };
    // A missing entry would still compile: the array's tail would be a blank row whose action is
    // OpenFolder.
    return {
        entry("Open folder", 0xF07C, RowAction::OpenFolder),
        menu.paused ? entry("Resume", 0xF04B, RowAction::Resume)
                    : entry("Pause", 0xF04C, RowAction::Pause),
        entry("Set label…", 0xF02B, RowAction::SetLabel),
        entry("Force recheck", 0xF01E, RowAction::Recheck),
        entry("Rename file…", 0xF304, RowAction::RenameFile),
        entry(menu.sequential ? "✓ Sequential download" : "Sequential download", 0xF0CB,
              RowAction::ToggleSequential),
        entry(menu.super_seeding ? "✓ Super-seeding" : "Super-seeding", 0xF135,
              RowAction::ToggleSuperSeeding),
        entry("Remove", 0xF2ED, RowAction::Remove),
    };
}

std::optional<RowAction> row_menu_action_at(const RowMenu& menu, Point point) {
    const Point top_left = menu.position;
    // Right and bottom edges are outside; the negated test also turns away NaN coordinates.
    if (!(top_left.x <= point.x && point.x < top_left.x + kRowMenuWidthPx &&
          top_left.y <= point.y && point.y < top_left.y + kRowMenuHeightPx)) {
        return std::nullopt;
    }
    // With the menu's top at 100, y = 160 gives floor(56 / 26) = 2, Set label.
    const float item =
        std::floor((point.y - top_left.y - kRowMenuFirstItemPx) / kRowMenuItemHeightPx);
    // Entries end at 4 + 8 * 26 = 212, so offsets 212 to 216 give 8, past the array.
    if (item >= static_cast<float>(kRowMenuItems)) {
        return std::nullopt;
    }
    // Offsets under 4 give -1, which must become 0 before the cast to an unsigned index.
    return row_context_menu(menu)[item < 0 ? 0 : static_cast<std::size_t>(item)].action;
}

}  // namespace quillet
