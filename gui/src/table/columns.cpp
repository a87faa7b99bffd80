// The torrent table's column model.
#include "table/columns.hpp"

#include <algorithm>
#include <cmath>

#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Computes where the torrent table's columns lie and which column a pointer position hits. The
// user's state is a set of hidden columns and a map of width overrides; widths without an override
// come from the fixed table here. column_layout places the visible columns from left to right and
// gives the spare width to NAME, and both header hit tests search that same layout after shifting
// it by the scroll offset. The column chooser is hit-tested separately, by row height.
struct ColumnInfo {
    const char* header;
    float default_width;
    float minimum_width;
    std::optional<SortField> sort;
};

// Indexed by the column's value. NAME's widths are only nominal: the layout sizes it.
constexpr ColumnInfo kColumns[kColumnCount] = {
    {"#", 42, 28, SortField::QueuePosition},
    {"NAME", 260, kNameMinWidthPx, SortField::Name},
    {"LABEL", 88, 44, SortField::Label},
    {"SIZE", 74, 44, std::nullopt},
    {"SAVE PATH", 168, 90, std::nullopt},
    {"STATUS", 96, 44, std::nullopt},
    {"PROGRESS", 128, 92, SortField::Progress},
    {"DOWN", 86, 44, SortField::DownloadRate},
    {"UP", 86, 44, SortField::UploadRate},
    {"SEEDS", 52, 44, std::nullopt},
    {"PEERS", 52, 44, std::nullopt},
    {"ETA", 52, 44, std::nullopt},
};

// There is no range check: the column's value must be below kColumnCount, so kNoColumn must not be
// cast and passed in.
const ColumnInfo& info(Column column) {
    return kColumns[static_cast<int>(column)];
}

std::vector<ColumnSpan> shifted_layout(const ColumnState& columns, float viewport_width,
                                       float scroll_x) {
    // The layout is never narrower than its content, so in a small viewport the columns keep their
    // widths and the table scrolls.
    const float layout_width = std::max(viewport_width, table_content_width(columns));
    auto spans = column_layout(columns, layout_width);
    for (auto& span : spans) {
        span.x -= scroll_x;
    }
    return spans;
}

}  // namespace

const std::array<Column, kColumnCount>& all_columns() {
    static const std::array<Column, kColumnCount> columns = [] {
        std::array<Column, kColumnCount> all{};
        for (int i = 0; i < kColumnCount; ++i) {
            // Relies on the Column values running from 0 without gaps; their numeric order is also
            // the order on screen.
            all[i] = static_cast<Column>(i);
        }
        return all;
    }();
    return columns;
}

std::string column_header(Column column) {
    if (column == Column::Queue) {
        return "#";
    }
    return std::string(tr(info(column).header));
}

std::vector<std::pair<std::string, Column>> column_headers() {
    std::vector<std::pair<std::string, Column>> headers;
    headers.reserve(kColumnCount);
    for (Column column : all_columns()) {
        headers.emplace_back(column_header(column), column);
    }
    return headers;
}

float default_column_width(Column column) {
    return info(column).default_width;
}
float minimum_column_width(Column column) {
    return info(column).minimum_width;
}
std::optional<SortField> column_sort_field(Column column) {
    return info(column).sort;
}

std::vector<Column> visible_columns(const ColumnState& columns) {
    std::vector<Column> visible;
    visible.reserve(kColumnCount);
    for (Column column : all_columns()) {
        if (!columns.hidden.contains(column)) {
            visible.push_back(column);
        }
    }
    return visible;
}

bool is_column_hidden(const std::set<Column>& hidden, Column column) {
    return hidden.contains(column);
}

void toggle_column(std::set<Column>& hidden, Column column) {
    if (column == Column::Name) {
        return;
    }
    // erase returns how many entries it removed. Zero means the column was visible, so it is
    // hidden now.
    if (!hidden.erase(column)) {
        hidden.insert(column);
    }
}

float column_width(const ColumnState& columns, Column column) {
    const auto it = columns.widths.find(column);
    return it != columns.widths.end() ? it->second : default_column_width(column);
}

void set_column_width(ColumnState& columns, Column column, float width) {
    // NAME takes no override because column_layout derives its width from the space left over.
    if (column == Column::Name) {
        return;
    }
    // A NaN width (from an absurd drag) keeps the minimum rather than poisoning the layout.
    const float lowest = minimum_column_width(column);
    columns.widths[column] =
        std::isnan(width) ? lowest : std::clamp(width, lowest, kMaxColumnWidthPx);
}

float table_content_width(const ColumnState& columns) {
    float width = 0;
    int count = 0;
    for (Column column : all_columns()) {
        if (columns.hidden.contains(column) && column != Column::Name) {
            continue;
        }
        // NAME counts at its minimum here, so the result is the least width the table needs before
        // it has to scroll.
        width += column == Column::Name ? kNameMinWidthPx : column_width(columns, column);
        ++count;
    }
    // There is one gap fewer than columns. NAME is always counted, so count is at least 1.
    return width + kColumnGapPx * static_cast<float>(count - 1);
}

std::vector<ColumnSpan> column_layout(const ColumnState& columns, float layout_width) {
    const auto visible = visible_columns(columns);
    float others = 0;
    for (Column column : visible) {
        if (column != Column::Name) {
            others += column_width(columns, column);
        }
    }
    // Needs at least one visible column, or the unsigned subtraction wraps around. NAME provides
    // it, as toggle_column refuses to hide it.
    const float gaps = kColumnGapPx * static_cast<float>(visible.size() - 1);
    // With 600 px to fill, 200 px in other columns and 20 px of gaps, NAME gets 380 px, or its
    // minimum if that is larger.
    const float name_width = std::max(layout_width - others - gaps, kNameMinWidthPx);
    std::vector<ColumnSpan> spans;
    spans.reserve(visible.size());
    float x = 0;
    for (Column column : visible) {
        const float width = column == Column::Name ? name_width : column_width(columns, column);
        spans.push_back({x, width, column});
        x += width + kColumnGapPx;
    }
    return spans;
}

float max_scroll_x(const ColumnState& columns, float viewport_width) {
    // The result is 0 when everything fits. A viewport of zero or negative width counts as 1 px.
    return std::max(table_content_width(columns) - std::max(viewport_width, 1.0f), 0.0f);
}

std::uint8_t column_at(const ColumnState& columns, float x, float viewport_width, float scroll_x) {
    for (const auto& span : shifted_layout(columns, viewport_width, scroll_x)) {
        // A span includes its left edge but not its right one, and the gaps belong to no span, so
        // a point in a gap gives kNoColumn.
        if (span.x <= x && x < span.x + span.width) {
            return static_cast<std::uint8_t>(span.column);
        }
    }
    return kNoColumn;
}

std::uint8_t resize_handle_at(const ColumnState& columns, float x, float viewport_width,
                              float scroll_x) {
    for (const auto& span : shifted_layout(columns, viewport_width, scroll_x)) {
        // The handle reaches to both sides of a column's right edge, so it can answer for an x
        // that column_at assigns to a neighbour. Where two handles overlap, the left column wins.
        if (span.column != Column::Name &&
            std::abs(x - (span.x + span.width)) <= kResizeHandleTolerancePx) {
            return static_cast<std::uint8_t>(span.column);
        }
    }
    return kNoColumn;
}

float chooser_left(float chooser_x, float table_width) {
    // Moves the chooser left until it fits with its margin. In a table too narrow for that, the
    // limit is 0 rather than a negative position.
    return std::min(chooser_x,
                    std::max(table_width - kChooserWidthPx - kChooserEdgeMarginPx, 0.0f));
}

std::uint8_t chooser_item_at(Point chooser, float table_width, Point point) {
    const float left = chooser_left(chooser.x, table_width);
    // Uses the adjusted left edge, so hits follow a chooser that was moved to fit. In this negated
    // form a NaN coordinate fails the comparisons and gives kNoColumn.
    if (!(left <= point.x && point.x < left + kChooserWidthPx && chooser.y <= point.y &&
          point.y < chooser.y + kChooserHeightPx)) {
        return kNoColumn;
    }
    // floor matters above the first row: -0.2 becomes -1 and is rejected, whereas a plain cast
    // would round it to row 0.
    const float row = std::floor((point.y - chooser.y - kChooserFirstRowPx) / kChooserRowHeightPx);
    if (row < 0 || row > kColumnCount - 1) {
        return kNoColumn;
    }
    // The row number is itself the column's value, the order column_headers uses, so hidden
    // columns keep their rows.
    return static_cast<std::uint8_t>(row);
}

}  // namespace quillet
