// The keyboard and the pointer as desktop users use them, in the real window at 1440 × 900 against
// the test daemon: Escape closes menus, Enter presses a dialog's default button, Tab shows where
// the focus is, Ctrl+F opens the search box, the vertical scrollbar drags, typed URLs stay with
// their torrent, Settings with edits is not replaced, and the cursor stops blinking when idle.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include <cmath>
#include <memory>

#include "../app/core_fixture.hpp"
#include "app/layout.hpp"
#include "quillet/i18n/i18n.hpp"
#include "runtime/window_runtime.hpp"
#include "screens/main_window.hpp"
#include "table/table_geometry.hpp"
#include "theme/palette.hpp"
#include "view_fixture.hpp"
#include "widgets/cursor_blink.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view {
namespace {

using quillet::testing::calls_of;

struct KeyboardFlowTest : testing::WindowFlowFixture {
    void click_row(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(window->table(), Qt::LeftButton, modifiers, row_point(row));
        show();
    }
    QPoint row_point(int row) const {
        return QPoint(400, static_cast<int>(30 + 24 * row - app.scroll_y + 12));
    }
};

TEST_F(KeyboardFlowTest, EscapeClosesTheOpenMenuAndTheNextClickActsOnWhatItHits) {
    open_window(200);
    TorrentTable* table = window->table();
    click_row(0);
    ASSERT_EQ(app.selected_ids.size(), 1u);
    const std::uint64_t first = *app.selected_ids.begin();

    // The column chooser: Escape closes it and keeps the selection; the Ctrl click that follows
    // adds its row.
    QTest::mouseClick(table, Qt::RightButton, {}, QPoint(300, 15));
    show();
    QWidget* chooser = child("column_chooser");
    ASSERT_TRUE(chooser->isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{first}));
    click_row(2, Qt::ControlModifier);
    EXPECT_EQ(app.selected_ids.size(), 2u) << app.status;
    EXPECT_TRUE(app.selected_ids.contains(first));

    // The row menu, opened on a selected row, likewise; then a plain click selects its row.
    QTest::mouseClick(table, Qt::RightButton, {}, row_point(2));
    show();
    QWidget* menu = child("row_menu");
    ASSERT_TRUE(menu->isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(app.selected_ids.size(), 2u);
    click_row(5);
    EXPECT_EQ(app.selected_ids.size(), 1u);
    EXPECT_FALSE(app.selected_ids.contains(first));

    // With the focus in the search box the chooser still closes on Escape.
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(child<QLineEdit>("filter")->hasFocus());
    QTest::mouseClick(table, Qt::RightButton, {}, QPoint(300, 15));
    show();
    child<QLineEdit>("filter")->setFocus();
    ASSERT_TRUE(chooser->isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible());
}

// The window starting on a certificate that waits for the user: the profile's pin is absent
// (a first contact) or another certificate's (a changed one).
struct TrustCardTest : KeyboardFlowTest {
    void open_on_pending(bool changed) {
        GuiConfig config;
        config.profiles.push_back(quillet::testing::profile_for(daemon, "home", false));
        if (changed) {
            config.profiles[0].fingerprint = "ab:cd";
        }
        config.active = "home";
        platform.write_files = true;
        start(config);
        window = std::make_unique<MainWindow>([this](Message m) { runtime.send(std::move(m)); });
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The first frame shows the card; the keys come right after it.
        window->sync(app);
        ASSERT_TRUE(app.pending_certificate.has_value()) << app.status;
    }
    std::optional<std::string> saved_pin() {
        Result<GuiConfig> saved = load_gui_config(app.config_path);
        EXPECT_TRUE(saved.ok());
        return saved.ok() ? saved->profiles.at(0).fingerprint : std::nullopt;
    }
};

TEST_F(TrustCardTest, StrayKeysNeverTrustAndEscapeCancels) {
    struct Case {
        const char* name;
        bool changed;
        std::vector<Qt::Key> keys;
        bool cancelled;
    };
    const std::vector<Case> cases = {
        {"Space, new", false, {Qt::Key_Space}, true},
        {"Enter then Space, changed", true, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}, true},
        // Enter presses the focused button, as Space does: the card's Cancel.
        {"Enter, new", false, {Qt::Key_Return, Qt::Key_Enter}, true},
        {"Escape, changed", true, {Qt::Key_Escape}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_on_pending(c.changed);
        const std::optional<std::string> pin_before = saved_pin();
        EXPECT_EQ(QApplication::focusWidget(), child("reject")) << "the card opens on Cancel";
        for (Qt::Key k : c.keys) {
            QTest::keyClick(window->windowHandle(), k);
            show();
        }
        EXPECT_EQ(saved_pin(), pin_before) << "nothing pinned";
        EXPECT_TRUE(daemon.calls().empty()) << "nothing sent";
        EXPECT_EQ(app.connection_state, ConnectionState::Idle);
        EXPECT_EQ(!app.pending_certificate.has_value(), c.cancelled) << app.status;
        if (c.cancelled) {
            EXPECT_EQ(app.status, "Connection cancelled");
            EXPECT_FALSE(child("trust")->isVisible());
        } else {
            EXPECT_TRUE(child("trust")->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), child("reject"));
        }
        window.reset();
    }

    // Tab goes between the card's two buttons, with no stop that shows nothing between them.
    open_on_pending(true);
    for (const bool forward : {true, true, false, false, true}) {
        key(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        EXPECT_TRUE(now == child("trust") || now == child("reject"))
            << (now ? now->metaObject()->className() : "no focus");
    }
    window.reset();

    // Trusting stays the user's deliberate act: Shift+Tab to the button, then Space.
    open_on_pending(false);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), child("trust"));
    key(Qt::Key_Space);
    EXPECT_FALSE(app.pending_certificate.has_value()) << app.status;
    EXPECT_EQ(saved_pin(), quillet::testing::fingerprint_of(daemon)) << app.status;
    EXPECT_FALSE(calls_of(daemon, "ListTorrents").empty()) << app.status;
    EXPECT_EQ(QApplication::focusWidget(), window->table()) << "the keys are the table's again";
}

TEST_F(KeyboardFlowTest, EnterPressesTheDefaultButtonOfEachDialog) {
    open_window(20);
    // Add: Enter in the name field adds the torrent.
    const std::string path = dir.write("enter.torrent", "d4:infod4:name5:entereee");
    send(Message::FileDropped{path});
    show();
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent);
    QLineEdit* name = child<QLineEdit>("add_name");
    name->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(calls_of(daemon, "AddTorrent").size(), 1u) << app.status;
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(QApplication::focusWidget(), window->table()) << "the table has the keys again";

    // Rename: Enter in the new-name field renames the picked file.
    click_row(0);
    ASSERT_EQ(app.selected_ids.size(), 1u);
    const std::uint64_t id = *app.selected_ids.begin();
    daemon.with_state([&](quillet::testing::DaemonState& state) {
        quillet::v1::TorrentFile file;
        file.set_path("dir/old.mkv");
        file.set_size(10);
        state.torrents.at(id).files.push_back(file);
        return 0;
    });

    QTest::mouseClick(window->table(), Qt::RightButton, {}, row_point(0));
    show();
    send(Message::ContextMenuAction{RowAction::RenameFile});
    show();
    ASSERT_EQ(app.dialog, DialogKind::RenameFile) << app.status;
    send(Message::RenameFileSelected{0});
    show();
    QLineEdit* new_name = child<QLineEdit>("rename_name");
    new_name->setFocus();
    new_name->selectAll();
    QTest::keyClicks(new_name, "new.mkv");
    show();
    key(Qt::Key_Enter);
    const auto renames = calls_of(daemon, "RenameTorrentFile");
    ASSERT_EQ(renames.size(), 1u) << app.status;
    EXPECT_EQ(renames[0].as<quillet::v1::RenameTorrentFileRequest>().new_name(), "new.mkv");

    // Remove: Enter keeps the torrents, whether the focus is on the check box or elsewhere.
    send(Message::CloseDialog{});
    key(Qt::Key_Delete);
    ASSERT_EQ(app.dialog, DialogKind::RemoveTorrents);
    child<QCheckBox>("remove_with_data")->setFocus();
    key(Qt::Key_Return);
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_TRUE(calls_of(daemon, "RemoveTorrent").empty());
    key(Qt::Key_Delete);
    ASSERT_EQ(app.dialog, DialogKind::RemoveTorrents);
    key(Qt::Key_Return);  // the focus is still on the table
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_TRUE(calls_of(daemon, "RemoveTorrent").empty());
    EXPECT_EQ(daemon.torrents().size(), 21u);
}

// The pixels of a widget as it is drawn now.
QImage drawn(QWidget* widget) {
    QApplication::processEvents();
    return widget->grab().toImage();
}

TEST_F(KeyboardFlowTest, TabMovesAVisibleFocusInsideTheDialogInBothThemes) {
    open_window(20);
    click_row(0);
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        theme::set_palette(light ? light_palette() : dark_palette());
        show();
        key(Qt::Key_Delete);
        ASSERT_EQ(app.dialog, DialogKind::RemoveTorrents);
        QWidget* frame = child("remove_confirm")->parentWidget();
        std::vector<QWidget*> reached;
        for (int i = 0; i < 4; ++i) {
            key(Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            ASSERT_TRUE(frame->isAncestorOf(focused))
                << "Tab stays in the dialog: " << focused->metaObject()->className();
            reached.push_back(focused);
            // The focused widget looks different from the same widget without the focus.
            const QImage with_focus = drawn(focused);
            window->table()->setFocus();
            const QImage without_focus = drawn(focused);
            EXPECT_NE(with_focus, without_focus) << focused->objectName().toStdString();
            focused->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
        }
        // From Cancel, where the question opens: Remove, the check box, Cancel, then round again.
        EXPECT_EQ(reached[0], child("remove_confirm"));
        EXPECT_EQ(reached[1], child("remove_with_data"));
        auto* cancel = qobject_cast<QPushButton*>(reached[2]);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text().toStdString(), tr("Cancel"));
        EXPECT_EQ(reached[3], reached[0]);
        key(Qt::Key_Escape);
        ASSERT_FALSE(app.dialog.has_value());
    }
}

TEST_F(KeyboardFlowTest, CtrlFShowsTheHiddenSearchBoxAndKeepsWhatIsTyped) {
    open_window(30);
    QLineEdit* search = child<QLineEdit>("filter");
    ASSERT_FALSE(search->isVisible());
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->isVisible());
    EXPECT_TRUE(search->hasFocus());
    for (Qt::Key k : {Qt::Key_U, Qt::Key_B, Qt::Key_U, Qt::Key_N}) {
        QTest::keyClick(window->windowHandle(), k);
    }
    show();
    EXPECT_EQ(search->text(), "ubun");
    EXPECT_EQ(app.search, "ubun");
}

// The vertical thumb as the table draws it: the rows and columns of border-coloured pixels in
// the bar's band.
struct DrawnThumb {
    int top = -1;
    int height = 0;
    int left = -1;
    int width = 0;
};
DrawnThumb drawn_thumb(TorrentTable& table) {
    const QImage image = drawn(&table);
    const QRgb border = to_qcolor(theme::palette().border).rgb();
    const auto is_border = [&](int x, int y) {
        return (image.pixel(x, y) | 0xff000000u) == border;
    };
    DrawnThumb thumb;
    const int mid_x = image.width() - static_cast<int>(kVerticalBarInsetPx) + 3;
    for (int y = static_cast<int>(kHeaderHeightPx); y < image.height(); ++y) {
        if (is_border(mid_x, y)) {
            thumb.top = thumb.top < 0 ? y : thumb.top;
            ++thumb.height;
        }
    }
    if (thumb.top >= 0) {
        const int y = thumb.top + thumb.height / 2;
        for (int x = image.width() - 20; x < image.width(); ++x) {
            if (is_border(x, y)) {
                thumb.left = thumb.left < 0 ? x : thumb.left;
                ++thumb.width;
            }
        }
    }
    return thumb;
}

void send_mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(KeyboardFlowTest, TheVerticalScrollbarDragsAndTakesPressesInItsTrack) {
    open_window(10000);
    TorrentTable& table = *window->table();
    const int w = table.width();
    const float range = vertical_scroll_range(10000, table_body_height(app));
    DrawnThumb thumb = drawn_thumb(table);
    ASSERT_EQ(thumb.top, 30);
    EXPECT_EQ(thumb.width, 6) << "the bar keeps its width";
    const int track = table.height() - 30;
    const int travel = track - thumb.height;

    // A press on the thumb, a little left of the bar (the band is wider than the bar), and a
    // drag to the middle of the track: the list follows, one page query at a time (the test's
    // runtime holds the query until the test lets it run).
    const QPoint grab(w - 13, thumb.top + 5);
    send_mouse(&table, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step) {
        send_mouse(&table, QEvent::MouseMove, QPoint(w - 6, grab.y() + travel * step / 20),
                   Qt::LeftButton);
    }
    EXPECT_EQ(runtime.queued_work().size(), 1u) << "one page query on its way, not one per move";
    send_mouse(&table, QEvent::MouseButtonRelease, QPoint(w - 6, grab.y() + travel / 2),
               Qt::NoButton);
    EXPECT_NEAR(app.scroll_y, range / 2, range / travel + 1);
    show();
    EXPECT_TRUE(wanted_rows_loaded(app)) << "the rows the body shows arrive";
    thumb = drawn_thumb(table);
    EXPECT_NEAR(thumb.top, 30 + travel / 2, 2);

    // A press in the track below the thumb brings the thumb's lower end under the pointer.
    const QPoint below(w - 4, 30 + track - 40);
    send_mouse(&table, QEvent::MouseButtonPress, below, Qt::LeftButton);
    send_mouse(&table, QEvent::MouseButtonRelease, below, Qt::NoButton);
    show();
    thumb = drawn_thumb(table);
    EXPECT_NEAR(thumb.top + thumb.height, below.y(), 2);
    EXPECT_TRUE(wanted_rows_loaded(app));
    // Left of the band a press is a click on the row.
    const std::uint64_t scrolled = static_cast<std::uint64_t>(app.scroll_y);
    send_mouse(&table, QEvent::MouseButtonPress, QPoint(w - 20, 100), Qt::LeftButton);
    send_mouse(&table, QEvent::MouseButtonRelease, QPoint(w - 20, 100), Qt::NoButton);
    show();
    EXPECT_EQ(static_cast<std::uint64_t>(app.scroll_y), scrolled);
    EXPECT_EQ(app.selected_ids.size(), 1u);
}

TEST_F(KeyboardFlowTest, TypedTrackerAndWebSeedUrlsDoNotFollowToAnotherTorrent) {
    open_window(10);
    click_row(0);
    send(Message::DetailTabSelected{DetailTab::Trackers});
    show();
    QLineEdit* tracker = child<QLineEdit>("tracker_input");
    QLineEdit* web_seed = child<QLineEdit>("web_seed_input");
    ASSERT_TRUE(tracker->isVisible());
    tracker->setFocus();
    QTest::keyClicks(tracker, "https://t.example/announce");
    web_seed->setFocus();
    QTest::keyClicks(web_seed, "https://w.example/file");
    show();
    ASSERT_EQ(app.tracker_input, "https://t.example/announce");
    click_row(0);  // the same torrent again keeps them
    EXPECT_EQ(tracker->text(), "https://t.example/announce");

    click_row(1);
    EXPECT_EQ(tracker->text(), "");
    EXPECT_EQ(web_seed->text(), "");
    QPushButton* add = child<QPushButton>("add_tracker");
    EXPECT_FALSE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    show();
    EXPECT_TRUE(calls_of(daemon, "AddTracker").empty());
}

TEST_F(KeyboardFlowTest, SettingsWithEditsIsNotReplacedByAnotherDialog) {
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        if (!window) {
            daemon.set_config("[session]\nactive_seeds = 8\n", 41);
            open_window(10);
        }
        set_language(language);
        send(Message::OpenSettings{});
        send(Message::SettingsSectionSelected{SettingsSection::Session});
        show();
        const std::string field =
            "core_field_" + std::to_string(static_cast<int>(CoreField::ActiveSeeds));
        QLineEdit* seeds = child<QLineEdit>(field.c_str());
        ASSERT_NE(seeds, nullptr);
        seeds->setFocus();
        seeds->selectAll();
        QTest::keyClicks(seeds, "16");
        show();

        // A drop and a file chooser's answer each ask first; keeping on editing keeps both the
        // dialog and what was typed.
        const std::string path = dir.write("drop.torrent", "d4:infod4:name4:dropee");
        for (const bool dropped : {true, false}) {
            if (dropped) {
                send(Message::FileDropped{path});
            } else {
                send(Message::TorrentFileChosen{path, false});
            }
            show();
            EXPECT_EQ(app.dialog, DialogKind::Settings);
            EXPECT_EQ(child<QLabel>("settings_status")->text().toStdString(),
                      tr("Discard unsaved changes?"));
            QTest::mouseClick(child<QPushButton>("settings_footer_1"), Qt::LeftButton);  // Keep
            show();
            EXPECT_EQ(app.dialog, DialogKind::Settings);
            EXPECT_EQ(seeds->text(), "16");
        }
        // Discarding opens the dialog that waited.
        send(Message::FileDropped{path});
        show();
        QTest::mouseClick(child<QPushButton>("settings_footer_0"), Qt::LeftButton);  // Discard
        show();
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        EXPECT_TRUE(calls_of(daemon, "AddTorrent").empty());
        send(Message::CloseDialog{});
        show();
    }
}

// Paint events of one widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(KeyboardFlowTest, TheSearchCursorStopsBlinkingWhenIdleAndBlinksAgainOnTheNextKey) {
    open_window(10);
    CursorBlink& blink = window->cursor_blink();
    EXPECT_EQ(blink.idle_interval(), std::chrono::seconds(10));
    ManualClock clock;
    blink.use_clock([&clock] { return clock.steady(); });
    key(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* search = child<QLineEdit>("filter");
    ASSERT_TRUE(search->hasFocus());
    const int flash_ms = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GT(flash_ms, 0);
    PaintCounter counter;
    search->installEventFilter(&counter);
    // The input draws its cursor on and off again, each half of the blink period.
    const auto blinks = [&] {
        counter.paints = 0;
        return testing::eventually([&] { return counter.paints >= 2; }, testing::run_events);
    };
    // The timers that wake the input to flip its cursor (its line control, a child of it).
    const auto blink_timers = [&] {
        QList<QObject*> objects = search->findChildren<QObject*>();
        objects.push_back(search);
        int found = 0;
        for (QObject* object : objects) {
            for (const auto& timer :
                 QAbstractEventDispatcher::instance()->registeredTimers(object)) {
                found += timer.interval == flash_ms / 2 ? 1 : 0;
            }
        }
        return found;
    };
    EXPECT_TRUE(blinks()) << "the cursor blinks while typing goes on";
    EXPECT_EQ(blink_timers(), 1);

    // Idle is counted from the last key.
    clock.advance(std::chrono::seconds(9));
    blink.check_idle();
    EXPECT_TRUE(blink.blinking());
    key(Qt::Key_A);
    clock.advance(std::chrono::seconds(9));
    blink.check_idle();
    EXPECT_TRUE(blink.blinking()) << "a key nine seconds in starts the interval again";
    clock.advance(std::chrono::seconds(1));
    blink.check_idle();
    EXPECT_FALSE(blink.blinking());
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    EXPECT_EQ(blink_timers(), 0) << "an idle input has nothing that wakes it to draw";

    key(Qt::Key_B);
    EXPECT_TRUE(blink.blinking());
    EXPECT_EQ(search->text(), "ab");
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flash_ms);
    EXPECT_TRUE(blinks()) << "the next key starts the blink again";
    EXPECT_EQ(blink_timers(), 1);
    search->removeEventFilter(&counter);
}

}  // namespace
}  // namespace quillet::view
