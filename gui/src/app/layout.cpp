// The table body's size: its height as the table reports it, its width from the window size.
#include "app/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.hpp"
#include "table/model/table_geometry.hpp"

namespace quillet {

namespace {

constexpr std::uint64_t kMinVisibleRows = 64;
// A page holds 100 rows and starts 5 above the first visible row, so it covers 95 rows from
// there: a taller body than that could never be covered and would query without end.
constexpr std::uint64_t kMaxVisibleRows = 95;
// Window width taken beside the table with the sidebar open, and the collapsed sidebar's saving.
constexpr float kChromeWidthPx = 246;
constexpr float kSidebarOpenPx = 216;
constexpr float kSidebarCollapsedPx = 56;

}  // namespace

float table_body_height(const App& app) {
    return std::max(0.0f, app.table_body_height);
}

float table_width(const App& app) {
    const float sidebar = app.sidebar_collapsed ? kSidebarCollapsedPx : kSidebarOpenPx;
    return std::max(0.0f, app.window_size.width - (kChromeWidthPx - kSidebarOpenPx) - sidebar);
}

float max_scroll_y(const App& app) {
    return vertical_scroll_range(app.page.total, table_body_height(app));
}

std::uint64_t first_visible_row(const App& app) {
    const double rows = std::floor(std::max(static_cast<double>(app.scroll_y), 0.0) / kRowHeightPx);
    const std::uint64_t first = rows >= 18446744073709551615.0
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : static_cast<std::uint64_t>(rows);
    return std::min<std::uint64_t>(first, app.page.total);
}

std::uint64_t visible_row_count(const App& app) {
    const auto shown =
        static_cast<std::uint64_t>(std::ceil(table_body_height(app) / kRowHeightPx)) + 1;
    return std::clamp(shown, kMinVisibleRows, kMaxVisibleRows);
}

}  // namespace quillet
