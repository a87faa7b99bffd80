// The table body's size from the window size.
#include "app/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.hpp"

namespace quillet {

namespace {

constexpr float kRowPx = 24;
constexpr std::uint64_t kMinVisibleRows = 64;
// Window height taken by the toolbar, table header, detail pane and status bar.
constexpr float kChromeHeightPx = 470;
// Window width taken beside the table with the sidebar open, and the collapsed sidebar's saving.
constexpr float kChromeWidthPx = 246;
constexpr float kSidebarOpenPx = 216;
constexpr float kSidebarCollapsedPx = 56;

}  // namespace

float table_body_height(const App& app) {
    return std::max(0.0f, app.window_size.height - kChromeHeightPx);
}

float table_width(const App& app) {
    const float sidebar = app.sidebar_collapsed ? kSidebarCollapsedPx : kSidebarOpenPx;
    return std::max(0.0f, app.window_size.width - (kChromeWidthPx - kSidebarOpenPx) - sidebar);
}

float max_scroll_y(const App& app) {
    const float content = static_cast<float>(app.page.total) * kRowPx;
    return std::max(content - table_body_height(app), 0.0f);
}

std::uint64_t first_visible_row(const App& app) {
    const double rows = std::floor(std::max(static_cast<double>(app.scroll_y), 0.0) / kRowPx);
    const std::uint64_t first = rows >= 18446744073709551615.0
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : static_cast<std::uint64_t>(rows);
    return std::min<std::uint64_t>(first, app.page.total);
}

std::uint64_t visible_row_count(const App& app) {
    const auto shown = static_cast<std::uint64_t>(std::ceil(table_body_height(app) / kRowPx)) + 1;
    return std::max(kMinVisibleRows, shown);
}

}  // namespace quillet
