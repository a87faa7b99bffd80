// The torrent table's column model: header texts, widths, layout and the header hit tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quillet/protocol/messages.hpp"
#include "types/records.hpp"

namespace quillet {

inline constexpr float kColumnGapPx = 10;
inline constexpr float kNameMinWidthPx = 120;
inline constexpr float kMaxColumnWidthPx = 480;
inline constexpr float kResizeHandleTolerancePx = 4;
inline constexpr float kChooserWidthPx = 184;
inline constexpr float kChooserHeightPx = 264;
inline constexpr float kChooserEdgeMarginPx = 4;
inline constexpr float kChooserRowHeightPx = 21;
inline constexpr float kChooserFirstRowPx = 6;

// One laid-out column: its left edge, its width and which column it is.
struct ColumnSpan {
    float x = 0;
    float width = 0;
    Column column = Column::Name;
    bool operator==(const ColumnSpan&) const = default;
};

// All twelve columns in display order.
const std::array<Column, kColumnCount>& all_columns();

// "#" as it stands, the other titles translated.
std::string column_header(Column column);
// The twelve (header, column) pairs in column order, for the column chooser.
std::vector<std::pair<std::string, Column>> column_headers();

float default_column_width(Column column);
float minimum_column_width(Column column);
// The field a click on the column's header sorts by; none for the columns that do not sort.
std::optional<SortField> column_sort_field(Column column);

std::vector<Column> visible_columns(const ColumnState& columns);
bool is_column_hidden(const std::set<Column>& hidden, Column column);
// Hides a shown column and shows a hidden one; NAME is always shown.
void toggle_column(std::set<Column>& hidden, Column column);
float column_width(const ColumnState& columns, Column column);
// Stores the width clamped to the column's minimum and 480; NAME's width is never stored.
void set_column_width(ColumnState& columns, Column column, float width);

// Width of the visible columns with NAME at its minimum, gaps included.
float table_content_width(const ColumnState& columns);
// The visible columns laid out over the layout width; NAME takes what the others leave.
std::vector<ColumnSpan> column_layout(const ColumnState& columns, float layout_width);
float max_scroll_x(const ColumnState& columns, float viewport_width);

// The column under x, or none (255) in a gap or outside every column.
std::uint8_t column_at(const ColumnState& columns, float x, float viewport_width, float scroll_x);
// The first column but NAME whose right edge lies within 4 pixels of x, or none (255).
std::uint8_t resize_handle_at(const ColumnState& columns, float x, float viewport_width,
                              float scroll_x);

// Left edge of the column chooser opened at chooser_x in a table of the given width.
float chooser_left(float chooser_x, float table_width);
// The column of the chooser entry under (x, y), or none (255).
std::uint8_t chooser_item_at(Point chooser, float table_width, Point point);

}  // namespace quillet
