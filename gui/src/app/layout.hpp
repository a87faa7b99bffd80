// The table body's size in the window: its height as the table reports it, its width from the
// window size and the fixed layout around it.
#pragma once

#include <cstdint>

namespace quillet {

class App;

// The rows area below the header band, as the table last reported it (430 pixels before the
// first report). The width is the window less the sidebar (216 pixels
// open, 56 collapsed) and the margins: 1194 pixels in the default 1440-pixel window.
float table_body_height(const App& app);
float table_width(const App& app);

// How far the body scrolls: max(total × 24 − body height, 0), so the last row can come to rest
// at the body's bottom edge.
float max_scroll_y(const App& app);

// The row at the top of the body: floor(max(scroll offset, 0) / 24), at most the total.
std::uint64_t first_visible_row(const App& app);

// Rows that count as visible and are kept loaded: 64, or more when a tall body shows more, but
// never more than one page can cover (95).
std::uint64_t visible_row_count(const App& app);

}  // namespace quillet
