// The table's size as it reports it, and the rows that follow from it.
#include "app/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.hpp"
#include "remote/remote_tasks.hpp"
#include "table/table_geometry.hpp"

namespace quillet {

namespace {

constexpr std::uint64_t kMinVisibleRows = 64;
// Starting the page this far above the view lets a short scroll back up stay inside the loaded
// rows without a new query.
constexpr std::uint64_t kRowsAboveFirstVisible = 5;
// Row counts of a body of any reported height stay far inside 64 bits.
constexpr double kMostRows = 4294967296.0;

std::uint64_t row_count(double rows) {
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined behaviour.
    return static_cast<std::uint64_t>(std::clamp(rows, 0.0, kMostRows));
}

}  // namespace

float table_body_height(const App& app) {
    // A negative reported height counts as zero, so the row arithmetic below never starts from a
    // negative size.
    return std::max(0.0f, app.table_body_height);
}

float table_width(const App& app) {
    return std::max(0.0f, app.table_width);
}

float max_scroll_y(const App& app) {
    return vertical_scroll_range(app.page.total, table_body_height(app));
}

std::uint64_t first_visible_row(const App& app) {
    const double rows = std::floor(std::max(static_cast<double>(app.scroll_y), 0.0) / kRowHeightPx);
    // The literal rounds up to 2^64 as a double, so this test catches every value the cast could
    // not hold.
    const std::uint64_t first = rows >= 18446744073709551615.0
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : static_cast<std::uint64_t>(rows);
    return std::min<std::uint64_t>(first, app.page.total);
}

std::uint64_t rows_that_fit(const App& app) {
    return std::max<std::uint64_t>(
        row_count(std::floor(static_cast<double>(table_body_height(app)) / kRowHeightPx)), 1);
}

std::uint64_t visible_row_count(const App& app) {
    // Rounding up counts a partly shown last row, and the extra one covers a body scrolled to
    // mid-row, where both edges cut a row: 430 px at 24 px gives 18 + 1 = 19, which the minimum
    // then raises to 64.
    const std::uint64_t shown =
        row_count(std::ceil(static_cast<double>(table_body_height(app)) / kRowHeightPx)) + 1;
    return std::max(shown, kMinVisibleRows);
}

WantedRows wanted_rows(const App& app) {
    const std::uint64_t total = app.page.total;
    const std::uint64_t first = first_visible_row(app);
    const std::uint64_t end = std::min<std::uint64_t>(first + visible_row_count(app), total);
    // Near the top the subtraction would wrap around, as these are unsigned, so the page starts at
    // row 0.
    std::uint64_t from = first < kRowsAboveFirstVisible ? 0 : first - kRowsAboveFirstVisible;
    // Only a view of more than 95 rows gets here. With 120 visible rows, 1000 in total and row 890
    // on top, the page would start at 885 and stop at 985, so it starts at 900 instead.
    if (end == total && from + kPageRows < total) {
        from = total - kPageRows;
    }
    // Both ends are cut to what one page from the query start can hold; otherwise a loaded page
    // could never satisfy wanted_rows_loaded.
    return {std::max(first, from), std::min<std::uint64_t>(end, from + kPageRows), from};
}

bool wanted_rows_loaded(const App& app) {
    const WantedRows wanted = wanted_rows(app);
    // No page offset means nothing is loaded. An empty list loaded at offset 0 passes, since it
    // wants rows 0 to 0.
    return app.page_offset && *app.page_offset <= wanted.first &&
           *app.page_offset + app.page.torrents.size() >= wanted.end;
}

}  // namespace quillet
