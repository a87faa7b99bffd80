// The window and the core together: real widgets sending into the real update step, against the
// test daemon, checked by what the window then shows or takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "../app/core_fixture.hpp"
#include "app/layout.hpp"
#include "table/widget/torrent_table.hpp"
#include "view/main_window.hpp"
#include "view/styles.hpp"
#include "view/window_runtime.hpp"
#include "view_fixture.hpp"

namespace quillet::view {
namespace {

// A window whose widgets send into the headless runtime, as the program's window sends into its
// own; tasks run when the test settles them.
struct WindowFlowTest : quillet::testing::CoreFixture, ::testing::Test {
    quillet::testing::TestDaemon daemon;
    std::unique_ptr<MainWindow> window;

    WindowFlowTest() { testing::ensure_application(); }

    // Opens the window at that size once the client is connected, then settles the work the
    // window's first reports started (at most `limit` works).
    void open_window(int width, int height, std::size_t limit = 50) {
        window = std::make_unique<MainWindow>([this](Message m) { runtime.send(std::move(m)); });
        window->resize(width, height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        runtime.run_work(limit);
        window->sync(app);
    }

    std::size_t page_queries() const {
        std::size_t count = 0;
        for (const std::string& method : daemon.call_methods()) {
            count += method == "ListTorrents" ? 1 : 0;
        }
        return count;
    }

    // The rows the table shows are all loaded.
    bool visible_rows_loaded() const {
        const std::uint64_t first = first_visible_row(app);
        const std::uint64_t last =
            std::min<std::uint64_t>(first + visible_row_count(app), app.page.total);
        return app.page_offset && *app.page_offset <= first &&
               *app.page_offset + app.page.torrents.size() >= last;
    }
};

TEST_F(WindowFlowTest, ATallWindowKeepsItsRowsLoadedWithABoundedNumberOfQueries) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    open_window(1440, 3000);
    TorrentTable* table = window->table();
    ASSERT_GT(table->height(), 30 + 100 * 24) << "a body taller than one page of rows";
    EXPECT_EQ(table_body_height(app), static_cast<float>(table->height() - 30));
    EXPECT_TRUE(runtime.queued_work().empty()) << "the window's first reports settle";
    EXPECT_TRUE(visible_rows_loaded());

    // A refresh, a tick and a wheel turn each cost a bounded number of queries.
    const auto bounded = [this](const char* what) {
        runtime.run_work(20);
        EXPECT_TRUE(runtime.queued_work().empty()) << what << " queries without end";
        EXPECT_TRUE(visible_rows_loaded()) << what;
    };
    std::size_t before = page_queries();
    send(Message::RefreshClicked{});
    bounded("a refresh");
    EXPECT_LE(page_queries() - before, 2u);

    before = page_queries();
    runtime.advance(std::chrono::seconds(1));
    bounded("a tick");
    EXPECT_LE(page_queries() - before, 2u);

    before = page_queries();
    QWheelEvent wheel(QPointF(300, 300), table->mapToGlobal(QPointF(300, 300)), QPoint(),
                      QPoint(0, -120 * 20), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table, &wheel);
    EXPECT_GT(app.scroll_y, 0);
    bounded("a wheel turn");
    EXPECT_LE(page_queries() - before, 2u);
}

TEST_F(WindowFlowTest, EndShowsTheLastRowAtTheTableBottomEdge) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    open_window(1440, 900);
    TorrentTable* table = window->table();
    EXPECT_EQ(table_body_height(app), static_cast<float>(table->height() - 30));

    QTest::keyClick(window->windowHandle(), Qt::Key_End);
    settle();
    ASSERT_EQ(app.selected_ids, (std::set<std::uint64_t>{1000})) << app.status;
    EXPECT_EQ(app.scroll_y, 1000 * 24 - table_body_height(app));
    window->sync(app);

    // The selected last row fills the bottom 24 pixels: nothing blank below it, nothing cut off.
    const QImage image = table->grab().toImage();
    const int bottom = image.height() - 1;
    const int x = image.width() - 11;  // right of the last column, left of the scrollbar
    const QRgb selection = to_qcolor(theme::palette().selection).rgb();
    EXPECT_EQ(image.pixel(x, bottom) | 0xff000000u, selection);
    EXPECT_EQ(image.pixel(x, bottom - 23) | 0xff000000u, selection);
    EXPECT_NE(image.pixel(x, bottom - 24) | 0xff000000u, selection);
}

TEST(SearchFocusTest, ClickingSearchThenTypingLandsInTheBox) {
    testing::ensure_application();
    TestPlatform platform;
    App app(platform);
    WindowRuntime wired(app);
    MainWindow& window = wired.window();
    window.resize(1440, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.sync(app);

    QTest::mouseClick(window.findChild<QPushButton*>("Search"), Qt::LeftButton);
    QApplication::processEvents();  // the turn that syncs the view, then moves the focus
    QTest::keyClick(window.windowHandle(), Qt::Key_U);
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
    auto* search = window.findChild<QLineEdit*>("filter");
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->text(), "ub");
    EXPECT_EQ(app.search, "ub");
}

}  // namespace
}  // namespace quillet::view
