// The table body's size in the window, from the window size and the fixed layout around it.
#pragma once

#include <cstdint>

namespace quillet {

class App;

// The window's blocks around the table body have fixed sizes, so the body follows the window:
// at the default 1440 × 900 with the sidebar open it is (1440 − 246) × 430 pixels.
//  - height: the window less the toolbar, the table header, the detail pane and the status bar;
//  - width: the window less the sidebar (216 pixels open, 56 collapsed) and the margins.
float table_body_height(const App& app);
float table_width(const App& app);

// How far the body scrolls: max(total × 24 − body height, 0).
float max_scroll_y(const App& app);

// The row at the top of the body: floor(max(scroll offset, 0) / 24), at most the total.
std::uint64_t first_visible_row(const App& app);

// Rows that count as visible and are kept loaded: 64, or more when a tall body shows more.
std::uint64_t visible_row_count(const App& app);

}  // namespace quillet
