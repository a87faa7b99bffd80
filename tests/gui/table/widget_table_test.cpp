// The painted torrent table through real mouse events and real painting on the offscreen platform.
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <vector>

#include "../view/view_fixture.hpp"
#include "format/torrent_state.hpp"
#include "table/columns.hpp"
#include "theme/palette.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"

namespace quillet::view {
namespace {

struct ApplicationFirst {
    ApplicationFirst() { testing::ensure_application(); }
};

class TableWidgetTest : public ::testing::Test, private ApplicationFirst {
  protected:
    TableWidgetTest() {
        table.resize(1208, 606);
        table.set_event_sink([this](const TableEvent& event) { events.push_back(event); });
        frame.rows = testing::sample_torrents(100);
        frame.total = 1000;
        table.set_frame(frame);
        table.show();
    }
    template <class T>
    const T* last() const {
        return events.empty() ? nullptr : std::get_if<T>(&events.back().kind);
    }
    QImage paint(std::optional<QPointF> cursor = std::nullopt) {
        QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        table.paint_table(painter, table.size(), cursor);
        return image;
    }
    QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

    TorrentTable table;
    TorrentTableFrame frame;
    std::vector<TableEvent> events;
};

TEST_F(TableWidgetTest, MousePressesBecomeTableEvents) {
    // Row area: a left press is a click at the pointer, a right press the row menu.
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(300, 100));
    ASSERT_NE(last<TableEvent::Click>(), nullptr);
    EXPECT_EQ(last<TableEvent::Click>()->point, (Point{300, 100}));
    QTest::mouseClick(&table, Qt::RightButton, {}, QPoint(300, 100));
    ASSERT_NE(last<TableEvent::ContextMenu>(), nullptr);

    // Header: right press opens the chooser; a press on a column's right edge starts a resize.
    QTest::mouseClick(&table, Qt::RightButton, {}, QPoint(500, 12));
    ASSERT_NE(last<TableEvent::SetColumnChooser>(), nullptr);
    EXPECT_EQ(last<TableEvent::SetColumnChooser>()->position, (Point{500, 12}));
    QTest::mousePress(&table, Qt::LeftButton, {}, QPoint(43, 12));
    ASSERT_NE(last<TableEvent::ResizeStart>(), nullptr);
    EXPECT_EQ(last<TableEvent::ResizeStart>()->column, Column::Queue);

    // While the state says a resize runs, moves drag it and the left release ends it.
    frame.resize_column = static_cast<std::uint8_t>(Column::Queue);
    table.set_frame(frame);
    QTest::mouseMove(&table, QPoint(80, 12));
    ASSERT_NE(last<TableEvent::ResizeDrag>(), nullptr);
    EXPECT_FLOAT_EQ(last<TableEvent::ResizeDrag>()->x, 80);
    QTest::mouseRelease(&table, Qt::LeftButton, {}, QPoint(80, 12));
    EXPECT_NE(last<TableEvent::ResizeEnd>(), nullptr);

    // A middle press reports nothing.
    const auto count = events.size();
    QTest::mouseClick(&table, Qt::MiddleButton, {}, QPoint(300, 100));
    EXPECT_EQ(events.size(), count);
}

TEST_F(TableWidgetTest, HorizontalScrollbarDragAndWheel) {
    table.resize(600, 400);  // narrower than the 1154 pixels of content
    QTest::mousePress(&table, Qt::LeftButton, {}, QPoint(0, 395));
    ASSERT_NE(last<TableEvent::ScrollX>(), nullptr);
    EXPECT_FLOAT_EQ(last<TableEvent::ScrollX>()->offset, 0);
    QTest::mouseMove(&table, QPoint(100, 300));
    ASSERT_NE(last<TableEvent::ScrollX>(), nullptr);
    EXPECT_GT(last<TableEvent::ScrollX>()->offset, 0);
    QTest::mouseRelease(&table, Qt::LeftButton, {}, QPoint(100, 300));
    const auto count = events.size();
    QTest::mouseMove(&table, QPoint(200, 300));
    EXPECT_EQ(events.size(), count);  // the grab ended with the release

    // One wheel step turned away from the user shows earlier rows.
    QWheelEvent away(QPointF(300, 200), table.mapToGlobal(QPointF(300, 200)), QPoint(),
                     QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&table, &away);
    ASSERT_NE(last<TableEvent::ScrollBy>(), nullptr);
    EXPECT_FLOAT_EQ(last<TableEvent::ScrollBy>()->dy, -72);
    QWheelEvent pixels(QPointF(300, 200), table.mapToGlobal(QPointF(300, 200)), QPoint(0, -30),
                       QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&table, &pixels);
    ASSERT_NE(last<TableEvent::ScrollBy>(), nullptr);
    EXPECT_FLOAT_EQ(last<TableEvent::ScrollBy>()->dy, 30);
}

TEST_F(TableWidgetTest, RowBackgroundsSelectionHoverAndLoadingRows) {
    const Palette p = theme::palette();
    frame.selected_ids = {frame.rows[1].id};
    frame.page_offset = 0;
    table.set_frame(frame);
    const int x = 1100;  // right of the last text, inside the rows
    const auto row_y = [](int i) { return 30 + 24 * i + 1; };
    QImage image = paint(QPointF(x, row_y(3)));
    EXPECT_EQ(pixel(image, x, row_y(0)), to_qcolor(p.background).rgb());
    EXPECT_EQ(pixel(image, x, row_y(1)), to_qcolor(p.selection).rgb());
    EXPECT_EQ(pixel(image, x, row_y(2)), to_qcolor(p.background).rgb());
    EXPECT_EQ(pixel(image, x, row_y(3)), to_qcolor(p.surface_raised).rgb());  // hovered odd row
    EXPECT_EQ(pixel(image, x, row_y(5)),
              to_qcolor(mix(p.background, p.surface_raised, 0.35f)).rgb());

    // A selected row under the pointer stays selected.
    image = paint(QPointF(x, row_y(1)));
    EXPECT_EQ(pixel(image, x, row_y(1)), to_qcolor(p.selection).rgb());

    // Rows outside the loaded page are never drawn selected.
    frame.page_offset = 500;
    table.set_frame(frame);
    image = paint();
    EXPECT_EQ(pixel(image, x, row_y(1)),
              to_qcolor(mix(p.background, p.surface_raised, 0.35f)).rgb());
}

// Records the region of every paint the table gets.
class PaintRegions : public QObject {
  public:
    explicit PaintRegions(QWidget& widget) { widget.installEventFilter(this); }
    std::vector<QRegion> regions;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

TEST_F(TableWidgetTest, ARefreshRepaintsOnlyTheRowsThatChangedAndTheScreenMatchesAFullPaint) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    frame.page_offset = 0;
    table.set_frame(frame);
    QCoreApplication::processEvents();
    const auto row_rect = [this](int i) { return QRect(0, 30 + 24 * i, table.width(), 25); };
    struct Case {
        const char* what;
        std::function<void(TorrentTableFrame&)> change;
        std::function<QRegion()> repainted;
    };
    const std::vector<Case> cases = {
        {"two rows' rates and progress",
         [](TorrentTableFrame& f) {
             f.rows[2].download_rate = 987'654'321;
             f.rows[7].progress = 0.5f;
         },
         [&] { return QRegion(row_rect(2)) + row_rect(7); }},
        {"a row below the body", [](TorrentTableFrame& f) { f.rows[90].peers = 77; },
         [] { return QRegion(); }},
        {"the selection", [this](TorrentTableFrame& f) { f.selected_ids = {f.rows[4].id}; },
         [this] { return QRegion(table.rect()); }},
        {"the page moves", [](TorrentTableFrame& f) { f.page_offset = 3; },
         [this] { return QRegion(table.rect()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaintRegions painted(table);
        c.change(frame);
        table.set_frame(frame);
        QCoreApplication::processEvents();
        const QRegion expected = c.repainted();
        if (expected.isEmpty()) {
            EXPECT_TRUE(painted.regions.empty());
        } else {
            ASSERT_EQ(painted.regions.size(), 1u);
            EXPECT_EQ(painted.regions.front(), expected);
        }
        // What is on screen is what a whole new paint of the frame draws.
        const QImage screen = table.screen()
                                  ->grabWindow(table.winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage whole = paint().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), whole.size());
        EXPECT_TRUE(screen == whole);
    }
}

// Rows whose every cell shows a text of its own (no label, path or count shared with another).
std::vector<Torrent> distinct_rows(std::size_t n) {
    std::vector<Torrent> rows = testing::sample_torrents(n);
    for (Torrent& row : rows) {
        row.label = "label-" + std::to_string(row.id);
        row.save_path = "/srv/" + std::to_string(row.id) + "/linux";
        row.seeds = static_cast<std::uint32_t>(1000 + row.id);
        row.peers = static_cast<std::uint32_t>(5000 + row.id);
        row.progress = static_cast<float>(row.id % 100) / 100.0f;
    }
    return rows;
}

TEST_F(TableWidgetTest, ChangingFiguresKeepThePreparedTextsBoundedAndTheScreenRight) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    frame.rows = distinct_rows(100);
    frame.page_offset = 0;
    const auto screen = [this] {
        return table.screen()
            ->grabWindow(table.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // A body that shows the whole page, then the default one.
    for (const int height : {30 + 100 * 24, 606}) {
        SCOPED_TRACE(height);
        table.resize(1208, height);
        QCoreApplication::processEvents();
        // Five minutes of refreshes in which every row's rates and ETA change each time.
        for (int refresh = 0; refresh < 300; ++refresh) {
            for (Torrent& row : frame.rows) {
                row.download_rate = 1'000'000 + 7919u * static_cast<unsigned>(refresh) + row.id;
                row.upload_rate = 3'000 + 31u * static_cast<unsigned>(refresh);
                row.eta_seconds = 90'000 - 61u * static_cast<unsigned>(refresh);
            }
            table.set_frame(frame);
            QCoreApplication::processEvents();
            ASSERT_LE(table.cached_text_count(), table.text_cache_limit()) << refresh;
        }
        EXPECT_GE(table.text_cache_limit(), TorrentTable::kMinTextCacheLimit);
        EXPECT_LE(table.text_cache_limit(), TorrentTable::kMaxTextCacheLimit);
        EXPECT_TRUE(screen() == paint().convertToFormat(QImage::Format_RGB32));
        // A whole repaint after texts were let go (the selection changes) prepares them again.
        frame.selected_ids = {frame.rows[static_cast<std::size_t>(height % 7)].id};
        table.set_frame(frame);
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen() == paint().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_EQ(table.text_cache_limit(), TorrentTable::kMinTextCacheLimit);
}

TEST_F(TableWidgetTest, ATallBodyRepaintsWithTheTextsItPreparedBefore) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    frame.rows = distinct_rows(100);
    frame.page_offset = 0;
    table.set_frame(frame);
    // Bodies showing 24, 82 and all 100 loaded rows, and one taller than the page.
    for (const int height : {606, 2000, 30 + 100 * 24, 4000}) {
        SCOPED_TRACE(height);
        table.resize(1208, height);
        table.repaint();
        const std::uint64_t laid_out = table.texts_laid_out();
        const int held = table.cached_text_count();
        if (height > 2100) {  // more texts than a short window's cache holds
            EXPECT_GT(held, TorrentTable::kMinTextCacheLimit) << "the frame's texts stay held";
        }
        for (int i = 0; i < 3; ++i) {
            table.repaint();
            paint(QPointF(600, 30 + 24 * i + 5));  // the hover moves; no text changes
        }
        EXPECT_EQ(table.texts_laid_out(), laid_out) << "texts prepared again";
        EXPECT_EQ(table.cached_text_count(), held);
    }

    // A far larger page than the daemon is asked for, in a body that shows all of it: the frame
    // needs more texts than the ceiling, which still holds, and each paint draws the same.
    frame.rows = distinct_rows(1000);
    table.set_frame(frame);
    const QSize huge(1208, 30 + 1000 * 24);
    const auto paint_huge = [&] {
        QImage image(1208, 606, QImage::Format_ARGB32_Premultiplied);  // the top of it
        QPainter painter(&image);
        table.paint_table(painter, huge, std::nullopt);
        return image;
    };
    const QImage first = paint_huge();
    EXPECT_EQ(table.text_cache_limit(), TorrentTable::kMaxTextCacheLimit);
    EXPECT_LE(table.cached_text_count(), TorrentTable::kMaxTextCacheLimit);
    EXPECT_TRUE(paint_huge() == first);
}

TEST_F(TableWidgetTest, RowsScrolledHalfOutStayBelowTheHeaderBand) {
    const Palette p = theme::palette();
    frame.page_offset = 0;
    frame.selected_ids = {frame.rows[0].id};
    frame.scroll_y = 12;  // row 0 spans y 18 to 42, half of it behind the header
    table.set_frame(frame);
    const QImage image = paint();
    const QRgb selection = to_qcolor(p.selection).rgb();
    int painted_over = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted_over += pixel(image, x, y) == selection ? 1 : 0;
        }
    }
    EXPECT_EQ(painted_over, 0);
    EXPECT_EQ(pixel(image, 1100, 29), to_qcolor(p.surface).rgb());
    EXPECT_EQ(pixel(image, 1100, 30), selection);
}

TEST_F(TableWidgetTest, EveryResizeReportsTheBodyBelowTheHeader) {
    table.resize(1208, 700);
    ASSERT_NE(last<TableEvent::BodyResized>(), nullptr);
    EXPECT_FLOAT_EQ(last<TableEvent::BodyResized>()->height, 670);
    EXPECT_FLOAT_EQ(last<TableEvent::BodyResized>()->width, 1208);
    table.resize(1368, 700);
    EXPECT_FLOAT_EQ(last<TableEvent::BodyResized>()->width, 1368);
}

TEST_F(TableWidgetTest, ATallBodyDrawsEveryLoadedRowDownToItsBottomEdge) {
    table.resize(1208, 30 + 99 * 24);
    const QImage image = paint();
    const QRgb background = to_qcolor(theme::palette().background).rgb();
    const auto spans = column_layout(ColumnState{}, 1208 - 14);
    const ColumnSpan down = spans[static_cast<int>(Column::Down)];
    // Each even row's DOWN cell holds its rate, drawn in text over the row's background.
    for (const int row : {10, 64, 80, 98}) {
        bool drawn = false;
        for (int y = 30 + row * 24; y < 30 + row * 24 + 24 && !drawn; ++y) {
            for (int x = static_cast<int>(down.x); x < static_cast<int>(down.x + down.width); ++x) {
                drawn = drawn || pixel(image, x, y) != background;
            }
        }
        EXPECT_TRUE(drawn) << "row " << row;
    }
}

TEST_F(TableWidgetTest, NamesCannotBreakTheLineOrReorderTheRow) {
    // A name with every kind of layout control draws exactly as one with U+FFFD in their place.
    const char* controls[] = {"\n",     "\r",     "\t",     "\u2028", "\u2029",   "\u202A",
                              "\u202B", "\u202C", "\u202D", "\u202E", "\u2066",   "\u2067",
                              "\u2068", "\u2069", "\u200E", "\u200F", "\xC2\x85", "\u061C"};
    frame.rows.resize(2);
    frame.total = 2;
    const auto painted_with = [this](const std::string& name) {
        frame.rows[0].name = "abc" + name + "def.iso";
        frame.rows[0].label = "l" + name + "x";
        frame.rows[0].save_path = "/data/d" + name + "r";
        table.set_frame(frame);
        return paint();
    };
    const QImage replaced = painted_with("\xEF\xBF\xBD");
    for (const char* control : controls) {
        EXPECT_TRUE(painted_with(control) == replaced) << "control " << control;
    }
    EXPECT_FALSE(painted_with("?") == replaced) << "the comparison sees a changed character";
}

TEST_F(TableWidgetTest, AbsurdValuesAndRichTextDrawPlainly) {
    Torrent& t = frame.rows[0];
    t.name = "<b>bold</b>\n<img src=x>" + std::string(500, 'x');
    t.total_bytes = ~0ull;
    t.download_rate = ~0ull;
    t.progress = 7.5f;
    t.queue_position = -1;
    t.eta_seconds = ~0u;
    frame.rows[1].progress = std::numeric_limits<float>::quiet_NaN();
    frame.rows[2].progress = -3;
    frame.rows[3].state = static_cast<TorrentState>(99);
    frame.scroll_x = -1e30f;
    frame.scroll_y = 1e30f;
    table.set_frame(frame);
    paint(QPointF(10, 40));
    frame.scroll_y = 0;
    frame.scroll_x = 0;
    table.set_frame(frame);
    const QImage image = paint();
    // The progress bar of the first row is full in its state's colour.
    const auto spans = column_layout(ColumnState{}, 1208 - 14);
    const ColumnSpan progress = spans[static_cast<int>(Column::Progress)];
    EXPECT_EQ(pixel(image, static_cast<int>(progress.x) + 80, 30 + 8 + 4),
              to_qcolor(state_colour(static_cast<std::int32_t>(t.state))).rgb());
    EXPECT_EQ(pixel(image, static_cast<int>(progress.x) + 2, 30 + 24 * 2 + 12),
              to_qcolor(theme::palette().surface_raised).rgb());  // below 0 shows an empty bar
    testing::save_shot(table, "table_absurd");
}

TEST_F(TableWidgetTest, EmptyListShowsTheHintAndNoVerticalBar) {
    frame.rows.clear();
    frame.total = 0;
    const Palette p = theme::palette();
    const auto hint_drawn = [&](const QImage& image) {
        for (int x = 400; x < 800; ++x) {
            for (int y = 80; y < 100; ++y) {
                if (pixel(image, x, y) != to_qcolor(p.background).rgb()) {
                    return true;
                }
            }
        }
        return false;
    };
    table.set_frame(frame);
    EXPECT_FALSE(hint_drawn(paint())) << "no hint given, none drawn";
    frame.empty_hint = "No torrents yet; add a .torrent from the toolbar";
    table.set_frame(frame);
    const QImage image = paint();
    EXPECT_EQ(pixel(image, 1208 - 6, 200), to_qcolor(p.background).rgb());
    EXPECT_TRUE(hint_drawn(image));
    frame.total = 10;
    table.set_frame(frame);
    EXPECT_EQ(pixel(paint(), 1208 - 6, 200),
              to_qcolor(p.border).rgb());  // the thumb fills the track
}

}  // namespace
}  // namespace quillet::view
