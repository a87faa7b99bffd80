// The column model: widths, layout, header hit tests and the column chooser.
#include "table/columns.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Checks the free functions that derive table geometry from a ColumnState holding hidden columns
// and width overrides. Each test builds its own state, changes it through the setters and reads
// back layout, hit-test or chooser results, so no column state carries over between tests. The
// language is the exception: it is set globally, so the chooser test puts it back. Expected pixels
// are literals, so a changed default width or gap shows up here.
TEST(Columns, DefaultContentWidthAndLayoutFillTheViewport) {
    ColumnState columns;
    EXPECT_FLOAT_EQ(table_content_width(columns), 1154);  // 924 fixed + 120 NAME + 110 gaps

    // Wider than the content: NAME takes the rest and the last column ends at the edge.
    auto spans = column_layout(columns, 1400);
    ASSERT_EQ(spans.size(), 12u);
    EXPECT_EQ(spans[1].column, Column::Name);
    // NAME absorbs the spare 1400 - 1154 = 246 pixels and becomes 366 wide.
    EXPECT_FLOAT_EQ(spans[1].width, 120 + (1400 - 1154));
    EXPECT_FLOAT_EQ(spans.back().x + spans.back().width, 1400);
    EXPECT_FLOAT_EQ(spans[2].x, spans[1].x + spans[1].width + kColumnGapPx);

    // Narrower: NAME stays at 120 and the content overflows.
    spans = column_layout(columns, 600);
    EXPECT_FLOAT_EQ(spans[1].width, 120);
    // The scroll range is the overflow, 1154 - 600 = 554, and it stops at zero when the content
    // fits.
    EXPECT_FLOAT_EQ(max_scroll_x(columns, 600), 554);
    EXPECT_FLOAT_EQ(max_scroll_x(columns, 2000), 0);
}

TEST(Columns, HidingLeavesNameAlone) {
    ColumnState columns;
    // The loop toggles NAME too, and that call must have no effect, so one column always remains
    // to fill the viewport.
    for (Column column : all_columns()) {
        toggle_column(columns.hidden, column);
    }
    EXPECT_FALSE(is_column_hidden(columns.hidden, Column::Name));
    EXPECT_EQ(visible_columns(columns), std::vector<Column>{Column::Name});
    EXPECT_FLOAT_EQ(table_content_width(columns), 120);
    const auto spans = column_layout(columns, 900);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FLOAT_EQ(spans[0].width, 900);

    // Toggling twice restores the set.
    ColumnState fresh;
    toggle_column(fresh.hidden, Column::Size);
    EXPECT_TRUE(is_column_hidden(fresh.hidden, Column::Size));
    toggle_column(fresh.hidden, Column::Size);
    EXPECT_TRUE(fresh.hidden.empty());
}

TEST(Columns, WidthsAreClampedAndNameIsNeverStored) {
    ColumnState columns;
    set_column_width(columns, Column::Progress, 10);
    EXPECT_FLOAT_EQ(column_width(columns, Column::Progress), 92);
    set_column_width(columns, Column::Progress, 900);
    EXPECT_FLOAT_EQ(column_width(columns, Column::Progress), 480);
    // NaN fails every comparison, so a plain min/max clamp could let it through and spoil each x
    // position summed after it.
    set_column_width(columns, Column::Size, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(column_width(columns, Column::Size), 44);
    // NAME's width comes from the space left over, so a stored value would compete with the
    // layout.
    set_column_width(columns, Column::Name, 300);
    EXPECT_FALSE(columns.widths.contains(Column::Name));
}

TEST(Columns, HeaderHitTests) {
    ColumnState columns;
    // Default layout at 1154: # spans 0..42, NAME 52..172, LABEL 182..270.
    EXPECT_EQ(column_at(columns, 10, 1154, 0), static_cast<std::uint8_t>(Column::Queue));
    EXPECT_EQ(column_at(columns, 47, 1154, 0), kNoColumn);  // the gap
    EXPECT_EQ(column_at(columns, 60, 1154, 0), static_cast<std::uint8_t>(Column::Name));
    // Scroll is added to the pointer: 10 + 50 = 60 in content coordinates, inside NAME's 52..172.
    EXPECT_EQ(column_at(columns, 10, 1154, 50), static_cast<std::uint8_t>(Column::Name));

    const struct {
        float x;
        std::uint8_t handle;
    } cases[] = {
        {46, static_cast<std::uint8_t>(Column::Queue)},  // exactly 4 past the right edge
        {46.5f, kNoColumn},
        {38, static_cast<std::uint8_t>(Column::Queue)},
        {175, kNoColumn},  // 3 right of NAME's edge: NAME has no handle
        {270, static_cast<std::uint8_t>(Column::Label)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resize_handle_at(columns, c.x, 1154, 0), c.handle) << c.x;
    }
}

TEST(Columns, ChooserPlacementAndEntries) {
    const float w = 1000;
    // The menu is kept 188 pixels from the right edge, so 980 becomes 812. In a 150-pixel window
    // that limit would be -38, and the left edge wins at 0.
    EXPECT_FLOAT_EQ(chooser_left(w - 20, w), w - 188);
    EXPECT_FLOAT_EQ(chooser_left(100, w), 100);
    EXPECT_FLOAT_EQ(chooser_left(100, 150), 0);

    const Point at{100, 50};
    EXPECT_EQ(chooser_item_at(at, w, {110, 50 + 3}), kNoColumn);  // first 6 pixels
    EXPECT_EQ(chooser_item_at(at, w, {110, 50 + 6}), 0);
    // Entries are 21 pixels high below 6 of padding: (257 - 6) / 21 gives index 11, the last of
    // twelve, which ends at 258.
    EXPECT_EQ(chooser_item_at(at, w, {110, 50 + 6 + 21 * 11 + 20}), 11);
    EXPECT_EQ(chooser_item_at(at, w, {110, 50 + 260}), kNoColumn);  // last 6 pixels
    EXPECT_EQ(chooser_item_at(at, w, {99, 60}), kNoColumn);
    // The right edge is exclusive: 100 + 184 = 284 is already outside.
    EXPECT_EQ(chooser_item_at(at, w, {284, 60}), kNoColumn);

    set_language(Language::English);
    auto headers = column_headers();
    ASSERT_EQ(headers.size(), 12u);
    EXPECT_EQ(headers[0].first, "#");
    EXPECT_EQ(headers[4].first, "SAVE PATH");
    EXPECT_EQ(headers[11].second, Column::Eta);
    // "#" is never translated; the others are.
    set_language(Language::Hungarian);
    headers = column_headers();
    EXPECT_EQ(headers[0].first, "#");
    EXPECT_NE(headers[4].first, "SAVE PATH");
    // The checks after the switch to Hungarian are non-fatal, so a failure there still reaches
    // this reset.
    set_language(Language::English);
}

TEST(Columns, SortableColumns) {
    EXPECT_EQ(column_sort_field(Column::Queue), SortField::QueuePosition);
    EXPECT_EQ(column_sort_field(Column::Label), SortField::Label);
    EXPECT_EQ(column_sort_field(Column::Up), SortField::UploadRate);
    // An empty optional marks a column that has no sort field.
    for (Column c : {Column::Size, Column::SavePath, Column::Status, Column::Seeds, Column::Peers,
                     Column::Eta}) {
        EXPECT_FALSE(column_sort_field(c).has_value());
    }
}

}  // namespace
}  // namespace quillet
