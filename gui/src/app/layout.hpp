// The table's size in the window as the table reports it, and the rows that follow from it:
// the rows that fit, the rows kept loaded and where the query for them starts.
#pragma once

#include <cstdint>

namespace quillet {

class App;

// The table's width and the height of its rows area below the header band, as the table last
// reported them (1224 × 430, the default window's, before the first report).
float table_body_height(const App& app);
float table_width(const App& app);

// How far the body scrolls: max(total × 24 − body height, 0), so the last row can come to rest
// at the body's bottom edge.
float max_scroll_y(const App& app);

// The row at the top of the body: floor(max(scroll offset, 0) / 24), at most the total.
std::uint64_t first_visible_row(const App& app);

// Whole rows the body shows (at least 1): what the keyboard cursor counts as on screen and how
// far a page key moves it.
std::uint64_t rows_that_fit(const App& app);

// Rows from the first visible one that count as visible and are kept loaded: 64, or every row a
// taller body shows, even partly.
std::uint64_t visible_row_count(const App& app);

// The visible-window rule. A page holds 100 rows and starts 5 above the first visible row; near
// the end of the list it starts early enough to end at the total, so the last rows show down to
// the bottom edge. The rows wanted loaded are the visible ones that page can hold, so a body
// taller than a page leaves the rest blank instead of querying without end.
struct WantedRows {
    std::uint64_t first = 0;       // the first row that must be loaded
    std::uint64_t end = 0;         // one past the last
    std::uint64_t query_from = 0;  // where a query for them starts
};
WantedRows wanted_rows(const App& app);

// Whether the loaded page holds every wanted row.
bool wanted_rows_loaded(const App& app);

}  // namespace quillet
