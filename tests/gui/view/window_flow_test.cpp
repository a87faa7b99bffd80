// The window and the core together: real widgets sending into the real update step, against the
// test daemon, checked by what the window then shows or takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

#include "../app/core_fixture.hpp"
#include "app/layout.hpp"
#include "quillet/i18n/i18n.hpp"
#include "runtime/window_runtime.hpp"
#include "screens/main_window.hpp"
#include "table/columns.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"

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

    // The rows the table shows are loaded, as far as one page holds them.
    bool visible_rows_loaded() const { return wanted_rows_loaded(app); }

    // The window at its real size, active (so it has the keyboard), showing that many torrents.
    void open_active_window(std::size_t torrents) {
        daemon.add_demo_torrents(torrents);
        connect(daemon);
        open_window(1440, 900);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // A left click on a loaded row of the body, as the user makes it.
    void click_row(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(window->table(), Qt::LeftButton, modifiers,
                          QPoint(400, static_cast<int>(30 + 24 * row - app.scroll_y + 12)));
        settle();
        window->sync(app);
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

// A daemon whose total counts 5 rows more than its pages hold (torrents going between its count
// and its rows). The last page comes short; the tick asks for it again, and while that query is
// on its way the user goes back to the top: the next query is for the rows now shown, and they
// load.
TEST_F(WindowFlowTest, AScrollWhileAShortPageIsAskedForAgainLoadsTheRowsShown) {
    const auto home = [](WindowFlowTest& t) {
        QTest::keyClick(t.window->windowHandle(), Qt::Key_Home);
    };
    const auto wheel = [](WindowFlowTest& t) {
        TorrentTable* table = t.window->table();
        QWheelEvent turn(QPointF(300, 300), table->mapToGlobal(QPointF(300, 300)), QPoint(),
                         QPoint(0, 120 * 200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QApplication::sendEvent(table, &turn);
    };
    const std::pair<const char*, void (*)(WindowFlowTest&)> scrolls[] = {{"Home", home},
                                                                         {"a wheel turn", wheel}};
    daemon.add_demo_torrents(200);
    daemon.with_state([](quillet::testing::DaemonState& state) { state.listed_total = 205; });
    connect(daemon);
    open_window(1440, 900);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const auto& [what, scroll] : scrolls) {
        SCOPED_TRACE(what);
        QTest::keyClick(window->windowHandle(), Qt::Key_End);
        settle();
        window->sync(app);
        ASSERT_GT(app.page_offset.value_or(0), 100u);
        const std::uint64_t short_from = *app.page_offset;

        runtime.advance(std::chrono::seconds(1));  // the tick's query, not answered yet
        ASSERT_TRUE(app.page_loading);
        scroll(*this);
        ASSERT_EQ(app.scroll_y, 0);
        EXPECT_LT(runtime.run_work(20), 20u) << "queries without end";
        window->sync(app);
        const auto requests = quillet::testing::page_requests_of(daemon);
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[requests.size() - 2].offset(), short_from) << "the tick's query";
        EXPECT_EQ(requests.back().offset(), 0u);
        EXPECT_TRUE(visible_rows_loaded());
        EXPECT_EQ(app.status, "205 torrents (1-100)");
    }
}

// The table as drawn without the focus mark, which rings its edge while it has the keys.
QImage drawn_unfocused(TorrentTable& table) {
    const bool had_focus = table.hasFocus();
    table.clearFocus();
    const QImage image = table.grab().toImage();
    if (had_focus) {
        table.setFocus(Qt::OtherFocusReason);
    }
    return image;
}

TEST_F(WindowFlowTest, EndShowsTheLastRowAtTheTableBottomEdge) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    // The default window, and one whose body shows more rows than a page holds.
    for (const int height : {900, 3000}) {
        open_window(1440, height);
        TorrentTable* table = window->table();
        EXPECT_EQ(table_body_height(app), static_cast<float>(table->height() - 30));

        QTest::keyClick(window->windowHandle(), Qt::Key_End);
        settle();
        EXPECT_TRUE(runtime.queued_work().empty()) << height;
        ASSERT_EQ(app.selected_ids, (std::set<std::uint64_t>{1000})) << app.status;
        EXPECT_EQ(app.scroll_y, 1000 * 24 - table_body_height(app));
        window->sync(app);

        // The selected last row fills the bottom 24 pixels: nothing blank below it, nothing cut
        // off; the loaded page ends with it.
        const QImage image = drawn_unfocused(*table);
        const int bottom = image.height() - 1;
        const int x = image.width() - 11;  // right of the last column, left of the scrollbar
        const QRgb selection = to_qcolor(theme::palette().selection).rgb();
        EXPECT_EQ(image.pixel(x, bottom) | 0xff000000u, selection) << height;
        EXPECT_EQ(image.pixel(x, bottom - 23) | 0xff000000u, selection) << height;
        EXPECT_NE(image.pixel(x, bottom - 24) | 0xff000000u, selection) << height;
        EXPECT_TRUE(wanted_rows_loaded(app)) << height;
        EXPECT_EQ(app.page_offset.value_or(0) + app.page.torrents.size(), 1000u) << height;
    }
}

// The vertical thumb as the table draws it: the run of border-coloured pixels in the bar.
struct DrawnThumb {
    int top = -1;
    int height = 0;
};
DrawnThumb drawn_thumb(TorrentTable& table) {
    const QImage image = drawn_unfocused(table);
    const int x = image.width() - static_cast<int>(kVerticalBarInsetPx) + 3;  // mid-bar
    const QRgb border = to_qcolor(theme::palette().border).rgb();
    DrawnThumb thumb;
    for (int y = static_cast<int>(kHeaderHeightPx); y < image.height(); ++y) {
        if ((image.pixel(x, y) | 0xff000000u) == border) {
            thumb.top = thumb.top < 0 ? y : thumb.top;
            ++thumb.height;
        }
    }
    return thumb;
}

TEST_F(WindowFlowTest, TheVerticalThumbShowsTheShareOfTheListTheBodyShows) {
    struct RestoreLanguage {
        ~RestoreLanguage() { set_language(Language::English); }
    } restore;
    daemon.add_demo_torrents(40);
    connect(daemon);
    for (const std::uint64_t total : {40, 100000}) {
        if (app.page.total != total) {
            daemon.add_demo_torrents(total - app.page.total);
            send(Message::RefreshClicked{});
            settle();
        }
        ASSERT_EQ(app.page.total, total);
        for (const Language language : {Language::Hungarian, Language::English}) {
            set_language(language);
            open_window(1440, 900);
            window->setFocus();
            TorrentTable& table = *window->table();
            const auto trace = ::testing::Message()
                               << total << " torrents, "
                               << (language == Language::English ? "en" : "hu");
            SCOPED_TRACE(trace);
            // The thumb is to the track as the body is to the list; the body of a 1440 × 900
            // window shows fewer than 40 rows, so even that thumb leaves room to move, and that
            // of 100,000 keeps its least height.
            const int track = table.height() - static_cast<int>(kHeaderHeightPx);
            const double share = std::min(1.0, track / (static_cast<double>(total) * 24));
            const int expected = static_cast<int>(std::round(std::max(track * share, 24.0)));
            DrawnThumb thumb = drawn_thumb(table);
            EXPECT_EQ(thumb.top, 30);
            EXPECT_NEAR(thumb.height, expected, 1);
            EXPECT_LT(thumb.height, track) << "the list scrolls";

            // Turned to the end, the wheel brings the last row to the body's bottom edge and the
            // thumb to the track's; a click there selects the last torrent.
            QWheelEvent wheel(QPointF(300, 300), table.mapToGlobal(QPointF(300, 300)), QPoint(),
                              QPoint(0, -120 * 40000), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&table, &wheel);
            settle();
            window->sync(app);
            thumb = drawn_thumb(table);
            EXPECT_NEAR(thumb.top + thumb.height, table.height(), 1);
            EXPECT_NEAR(thumb.height, expected, 1);
            QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(300, table.height() - 3));
            settle();
            EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{total})) << app.status;

            // Some seconds of refreshes later it is still there; Home brings it back to the top.
            for (int second = 0; second < 3; ++second) {
                runtime.advance(std::chrono::seconds(1));
                settle();
            }
            window->sync(app);
            thumb = drawn_thumb(table);
            EXPECT_NEAR(thumb.top + thumb.height, table.height(), 1);
            QTest::keyClick(window->windowHandle(), Qt::Key_Home);
            settle();
            window->sync(app);
            thumb = drawn_thumb(table);
            EXPECT_EQ(thumb.top, 30);
            EXPECT_NEAR(thumb.height, expected, 1);
        }
    }
}

// Where the selected row is drawn lies wholly inside the table's body.
::testing::AssertionResult selection_on_screen(const App& app, const TorrentTable& table) {
    if (!app.focused_id || !app.page_offset) {
        return ::testing::AssertionFailure() << "nothing focused";
    }
    const auto& rows = app.page.torrents;
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [&](const Torrent& row) { return row.id == *app.focused_id; });
    if (it == rows.end()) {
        return ::testing::AssertionFailure() << "the focused row is not loaded";
    }
    const auto index = static_cast<float>(*app.page_offset + (it - rows.begin()));
    const float top = 30 + 24 * index - app.scroll_y;
    if (top < 30 || top + 24 > static_cast<float>(table.height())) {
        return ::testing::AssertionFailure() << "row " << index << " drawn at " << top;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(WindowFlowTest, TheKeyboardCursorSelectsOnlyRowsTheBodyShows) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    open_window(1440, 900);
    window->setFocus();  // the keys go to the window, as after a click on a row
    const TorrentTable& table = *window->table();
    const struct {
        Qt::Key key;
        int presses;
    } walks[] = {{Qt::Key_Down, 45}, {Qt::Key_PageDown, 6}, {Qt::Key_Up, 30}, {Qt::Key_PageUp, 4}};
    for (const auto& walk : walks) {
        for (int i = 0; i < walk.presses; ++i) {
            QTest::keyClick(window->windowHandle(), walk.key);
            settle();
            window->sync(app);
            ASSERT_TRUE(selection_on_screen(app, table)) << "key " << walk.key << " press " << i;
        }
    }
    // A page key moves by the rows that fit: one screen, no row skipped unseen.
    const std::uint64_t before = *app.focused_id;
    QTest::keyClick(window->windowHandle(), Qt::Key_PageDown);
    settle();
    EXPECT_EQ(*app.focused_id, before + rows_that_fit(app));
    EXPECT_EQ(rows_that_fit(app), static_cast<std::uint64_t>((table.height() - 30) / 24));
}

TEST_F(WindowFlowTest, AHeaderClickSortsByTheColumnDrawnUnderThePointer) {
    daemon.add_demo_torrents(50);
    connect(daemon);
    open_window(1440, 900);
    TorrentTable* table = window->table();
    for (const bool collapsed : {false, true}) {
        if (app.sidebar_collapsed != collapsed) {
            QTest::mouseClick(window->findChild<QPushButton*>("sidebar_toggle"), Qt::LeftButton);
            window->sync(app);
            QApplication::processEvents();  // the layout gives the table its new width
            settle();
        }
        ASSERT_EQ(app.sidebar_collapsed, collapsed);
        ASSERT_EQ(table->width(), 1440 - (collapsed ? 56 : 216));
        // The columns as the table draws them at its real width.
        const HorizontalBar bar =
            horizontal_bar(app.page.total, app.columns, app.scroll_x, table->width());
        for (const ColumnSpan& span : column_layout(app.columns, bar.layout)) {
            const std::optional<SortField> field = column_sort_field(span.column);
            if (!field) {
                continue;
            }
            // 3 pixels inside each edge; a column with a resize handle (4 pixels either side
            // of its right edge) is clicked 5 pixels inside its right edge.
            const float right = span.column == Column::Name ? 3 : 5;
            for (const float x : {span.x + 3, span.x + span.width - right}) {
                const bool descending = app.sort_field == *field && !app.sort_descending;
                QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(static_cast<int>(x), 15));
                settle();
                window->sync(app);
                EXPECT_EQ(app.sort_field, *field)
                    << column_header(span.column) << " at " << x << (collapsed ? " collapsed" : "");
                EXPECT_EQ(app.sort_descending, descending) << column_header(span.column);
                EXPECT_EQ(quillet::testing::page_requests_of(daemon).back().sort(),
                          static_cast<int>(*field));
            }
        }
    }
}

// One focused text input of each kind: the search box, the detail pane's tracker field, a field
// of the Servers dialog and a field of the Settings dialog.
enum class InputKind { Search, Tracker, ServersDialog, SettingsDialog };

TEST_F(WindowFlowTest, KeysTypedIntoAnInputStayThere) {
    daemon.add_demo_torrents(300);
    connect(daemon);
    open_window(1440, 900);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TorrentTable* table = window->table();

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Down, {}},
                {Qt::Key_Up, {}},
                {Qt::Key_PageDown, {}},
                {Qt::Key_PageUp, {}},
                {Qt::Key_Home, {}},
                {Qt::Key_End, {}},
                {Qt::Key_Escape, {}},
                {Qt::Key_Return, {}},
                {Qt::Key_Space, {}},
                {Qt::Key_Delete, {}},
                {Qt::Key_A, Qt::ControlModifier}};
    for (const InputKind kind : {InputKind::Search, InputKind::Tracker, InputKind::ServersDialog,
                                 InputKind::SettingsDialog}) {
        // Row 31 is the selection, seen from a scrolled view, with its Trackers tab open.
        send(Message::CloseDialog{});
        send(Message::TableEvent{{TableEvent::ScrollBy{24 * 20 - app.scroll_y}}});
        settle();
        window->sync(app);
        QTest::mouseClick(table, Qt::LeftButton, {},
                          QPoint(400, static_cast<int>(30 + 24 * 31 - app.scroll_y + 12)));
        send(Message::DetailTabSelected{DetailTab::Trackers});
        settle();
        window->sync(app);
        ASSERT_EQ(app.selected_ids.size(), 1u);
        const std::uint64_t chosen = *app.selected_ids.begin();

        QLineEdit* input = nullptr;
        switch (kind) {
            case InputKind::Search:
                if (!app.search_visible) {
                    send(Message::SearchToggled{});
                }
                window->sync(app);
                input = window->findChild<QLineEdit*>("filter");
                break;
            case InputKind::Tracker:
                input = window->findChild<QLineEdit*>("tracker_input");
                break;
            case InputKind::ServersDialog:
                send(Message::OpenServers{});
                settle();
                window->sync(app);
                input = window->findChild<QLineEdit*>("server_field_0");
                break;
            case InputKind::SettingsDialog:
                send(Message::OpenSettings{});
                settle();
                window->sync(app);
                for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
                    if (edit->objectName().startsWith("core_field_") && edit->isVisible()) {
                        input = edit;
                        break;
                    }
                }
                break;
        }
        ASSERT_NE(input, nullptr) << static_cast<int>(kind);
        ASSERT_TRUE(input->isVisible()) << static_cast<int>(kind);
        const std::optional<DialogKind> dialog = app.dialog;

        for (const auto& key : keys) {
            if (key.key == Qt::Key_Return && dialog) {
                continue;  // Enter in a dialog presses its default button (tested with them)
            }
            input->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(input->hasFocus()) << static_cast<int>(kind);
            const float scroll_y = app.scroll_y;
            const std::size_t calls = daemon.call_methods().size();
            QTest::keyClick(window->windowHandle(), key.key, key.modifiers);
            const std::string what = "input " + std::to_string(static_cast<int>(kind)) + " key " +
                                     std::to_string(key.key);
            EXPECT_TRUE(runtime.queued_work().empty()) << what;
            settle();
            window->sync(app);
            EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{chosen})) << what;
            EXPECT_EQ(app.focused_id, chosen) << what;
            EXPECT_FALSE(app.cursor_row.has_value()) << what;
            EXPECT_EQ(app.scroll_y, scroll_y) << what;
            EXPECT_EQ(daemon.call_methods().size(), calls) << what;
            if (key.key == Qt::Key_Escape && dialog) {
                // Escape from a field of an open dialog still closes the dialog, and only that.
                EXPECT_FALSE(app.dialog.has_value()) << what;
                send(dialog == DialogKind::Servers ? Message(Message::OpenServers{})
                                                   : Message(Message::OpenSettings{}));
                settle();
                window->sync(app);
                ASSERT_TRUE(input->isVisible()) << what;
            } else {
                EXPECT_EQ(app.dialog, dialog) << what;
            }
        }
    }
}

TEST_F(WindowFlowTest, ACapitalTypedInTheSearchBoxLeavesNoShiftBehind) {
    daemon.add_demo_torrents(50);
    connect(daemon);
    open_window(1440, 900);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TorrentTable* table = window->table();
    const auto click_row = [&](int row) {
        QTest::mouseClick(table, Qt::LeftButton, {},
                          QPoint(400, static_cast<int>(30 + 24 * row - app.scroll_y + 12)));
        settle();
        window->sync(app);
    };
    send(Message::SearchToggled{});
    window->sync(app);
    auto* search = window->findChild<QLineEdit*>("filter");
    for (const Qt::Key typed : {Qt::Key_A, Qt::Key_Colon}) {
        click_row(2);
        ASSERT_EQ(app.selected_ids.size(), 1u);
        search->setFocus();
        QApplication::processEvents();
        QTest::keyClick(window->windowHandle(), typed, Qt::ShiftModifier);
        EXPECT_EQ(app.modifiers & kShiftModifier, 0u) << typed;
        click_row(5);
        EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{app.page.torrents[5].id}))
            << "a plain click after typing " << typed << " selects one row";
        search->clear();
    }
}

TEST_F(WindowFlowTest, AClickTakesShiftAndCtrlFromItsOwnEvent) {
    open_active_window(50);
    const auto ids = [&](std::initializer_list<int> rows) {
        std::set<std::uint64_t> chosen;
        for (const int row : rows) {
            chosen.insert(app.page.torrents[static_cast<std::size_t>(row)].id);
        }
        return chosen;
    };
    send(Message::SearchToggled{});
    window->sync(app);
    auto* search = window->findChild<QLineEdit*>("filter");

    // The modifier is pressed while the search box has the keys, which keeps the press.
    const auto with_key_held_in_search = [&](Qt::Key key, Qt::KeyboardModifier modifier, int row) {
        search->setFocus();
        QApplication::processEvents();
        QTest::keyPress(window->windowHandle(), key, modifier);
        click_row(row, modifier);
        QTest::keyRelease(window->windowHandle(), key);
    };
    click_row(2);
    with_key_held_in_search(Qt::Key_Shift, Qt::ShiftModifier, 5);
    EXPECT_EQ(app.selected_ids, ids({2, 3, 4, 5})) << "a Shift click selects the range";
    with_key_held_in_search(Qt::Key_Control, Qt::ControlModifier, 8);
    EXPECT_EQ(app.selected_ids, ids({2, 3, 4, 5, 8})) << "a Ctrl click adds the row";

    // The keys then act on the whole selection the user built.
    const std::size_t before = quillet::testing::calls_of(daemon, "PauseTorrent").size() +
                               quillet::testing::calls_of(daemon, "ResumeTorrent").size();
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    settle();
    EXPECT_EQ(quillet::testing::calls_of(daemon, "PauseTorrent").size() +
                  quillet::testing::calls_of(daemon, "ResumeTorrent").size() - before,
              5u);
}

TEST_F(WindowFlowTest, AtStartTheArrowAndPageKeysMoveTheTableCursor) {
    daemon.with_state([](quillet::testing::DaemonState& state) {
        for (const char* name : {"linux", "media", "work"}) {
            quillet::v1::Label label;
            label.set_name(name);
            label.set_color("#12a594");
            state.labels.push_back(label);
        }
        return 0;
    });
    open_active_window(300);
    ASSERT_FALSE(app.settings.labels.empty()) << "the sidebar lists labels";
    EXPECT_EQ(QApplication::focusWidget(), window->table());

    const std::uint64_t fit = rows_that_fit(app);
    const struct {
        Qt::Key key;
        std::uint64_t row;  // the row selected after it
    } presses[] = {{Qt::Key_Down, 1},     {Qt::Key_Down, 2},   {Qt::Key_PageDown, 2 + fit},
                   {Qt::Key_Up, 1 + fit}, {Qt::Key_PageUp, 1}, {Qt::Key_End, 299},
                   {Qt::Key_Home, 0}};
    for (const auto& press : presses) {
        QTest::keyClick(window->windowHandle(), press.key);
        settle();
        window->sync(app);
        ASSERT_TRUE(app.focused_id) << "key " << press.key;
        const auto& rows = app.page.torrents;
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const Torrent& row) { return row.id == *app.focused_id; });
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(*app.page_offset + static_cast<std::uint64_t>(it - rows.begin()), press.row)
            << "key " << press.key;
        EXPECT_EQ(app.selected_ids.size(), 1u);
    }
}

// The run of selection-coloured pixels down the table's right edge: where the selected row is
// drawn.
DrawnThumb drawn_selection(TorrentTable& table) {
    const QImage image = drawn_unfocused(table);
    const int x = image.width() - 11;  // right of the last column, left of the scrollbar
    const QRgb selection = to_qcolor(theme::palette().selection).rgb();
    DrawnThumb band;
    for (int y = 0; y < image.height(); ++y) {
        if ((image.pixel(x, y) | 0xff000000u) == selection) {
            band.top = band.top < 0 ? y : band.top;
            ++band.height;
        }
    }
    return band;
}

TEST_F(WindowFlowTest, AfterEndThePageKeysSelectOnlyWholeRows) {
    open_active_window(1000);
    TorrentTable* table = window->table();
    ASSERT_NE(static_cast<int>(table_body_height(app)) % 24, 0)
        << "after End the top row is partly under the header";
    const Qt::Key keys[] = {Qt::Key_End,      Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Up,
                            Qt::Key_PageDown, Qt::Key_End,    Qt::Key_Up,     Qt::Key_PageUp};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        QTest::keyClick(window->windowHandle(), keys[i]);
        settle();
        window->sync(app);
        ASSERT_EQ(app.selected_ids.size(), 1u) << i;
        // The whole selected row is drawn, below the header and above the bottom edge.
        const DrawnThumb row = drawn_selection(*table);
        EXPECT_EQ(row.height, 24) << "key " << i;
        EXPECT_GE(row.top, 30) << "key " << i;
        EXPECT_TRUE(selection_on_screen(app, *table)) << "key " << i;
    }
}

TEST_F(WindowFlowTest, AQuickTapOnAResizeHandleEndsTheResize) {
    open_active_window(50);
    TorrentTable* table = window->table();
    // The right edge of SIZE as the table lays it out: its resize handle.
    const HorizontalBar bar =
        horizontal_bar(app.page.total, app.columns, app.scroll_x, table->width());
    std::optional<float> edge;
    for (const ColumnSpan& span : column_layout(app.columns, bar.layout)) {
        if (span.column == Column::Size) {
            edge = span.x + span.width;
        }
    }
    ASSERT_TRUE(edge);
    const float width = column_width(app.columns, Column::Size);
    const QPoint handle(static_cast<int>(*edge), 15);

    // Press and release arrive together: the table's copy of the state is synced only after.
    QTest::mouseClick(table, Qt::LeftButton, {}, handle);
    EXPECT_FALSE(app.resize_column.has_value()) << "the release ends the resize";
    window->sync(app);
    const QPoint away = handle + QPoint(120, 200);
    QMouseEvent move(QEvent::MouseMove, away, table->mapToGlobal(away), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(table, &move);
    window->sync(app);
    EXPECT_FLOAT_EQ(column_width(app.columns, Column::Size), width)
        << "the column does not follow the pointer after the tap";

    // A press, a drag and a release still resize.
    QTest::mousePress(table, Qt::LeftButton, {}, handle);
    window->sync(app);
    const QPoint wider = handle + QPoint(40, 0);
    QMouseEvent drag(QEvent::MouseMove, wider, table->mapToGlobal(wider), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table, &drag);
    QTest::mouseRelease(table, Qt::LeftButton, {}, wider);
    window->sync(app);
    EXPECT_FLOAT_EQ(column_width(app.columns, Column::Size), width + 40);
    EXPECT_FALSE(app.resize_column.has_value());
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
