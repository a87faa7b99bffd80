// Where the keyboard is while a call runs and after a dialog, and what every key reaches, in the
// real window at 1440 × 900 against the test daemon: a busy button keeps the focus and takes no
// press; a control scrolled out of view is never pressed; a dialog gives the keyboard back to
// the button that opened it; the row menu, the header, the file priorities and the ×s are
// worked by keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "table/columns.hpp"
#include "view_fixture.hpp"
#include "widgets/builders.hpp"
#include "widgets/cell_list.hpp"
#include "widgets/scrolled_focus.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view {
namespace {

using quillet::testing::calls_of;

struct KeyboardReachFlowTest : testing::WindowFlowFixture {
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Draws the state without letting a call answer: what the user sees while it runs.
    void draw() {
        window->sync(app);
        QApplication::processEvents();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        draw();
    }
    void click_torrent_row(std::size_t row, Qt::MouseButton button = Qt::LeftButton,
                           Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(window->table(), button, modifiers,
                          QPoint(400, static_cast<int>(30 + 24 * row + 12)));
        show();
    }
    // The visible buttons of that name, top to bottom.
    std::vector<QPushButton*> shown_buttons(const QString& name) const {
        std::vector<QPushButton*> buttons;
        for (QPushButton* b : window->findChildren<QPushButton*>(name)) {
            if (b->isVisible()) {
                buttons.push_back(b);
            }
        }
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        return buttons;
    }
    std::vector<std::string> server_names() const {
        std::vector<std::string> out;
        for (const ServerProfile& p : app.config.profiles) {
            out.push_back(p.name);
        }
        return out;
    }
    void add_servers(int count) {
        for (int i = 1; i <= count; ++i) {
            app.config.profiles.push_back(
                quillet::testing::profile_for(daemon, "acc" + std::to_string(i), true));
        }
    }
};

TEST_F(KeyboardReachFlowTest, TestAndSaveKeepsTheKeyboardWhileItsTestRuns) {
    open_window(3);
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        send(Message::OpenServers{});
        show();
        send(Message::ServerFieldChanged{ServerField::Name, "typed"});
        send(Message::ServerFieldChanged{ServerField::Server, "https://127.0.0.1:9"});
        show();
        auto* test = child<QPushButton>(QStringLiteral("test_and_save"));
        for (const Qt::Key first : {Qt::Key_Return, Qt::Key_Space}) {
            test->setFocus(Qt::TabFocusReason);
            press(first);
            ASSERT_TRUE(app.server_test_in_flight);
            EXPECT_EQ(focused(), test) << "the busy button keeps the keyboard";
            EXPECT_TRUE(is_busy(test));
            // Pressed again while it runs: nothing, and "New" is never reached.
            press(Qt::Key_Return);
            press(Qt::Key_Space);
            EXPECT_EQ(focused(), test);
            EXPECT_EQ(app.server_form.name, "typed");
            EXPECT_EQ(app.server_form.server, "https://127.0.0.1:9");
            show();  // the test answers
            EXPECT_FALSE(app.server_test_in_flight);
            EXPECT_FALSE(is_busy(test));
            EXPECT_EQ(focused(), test) << "and has it when the test is over";
        }
        // A click on it, then Return: the same.
        QTest::mouseClick(test, Qt::LeftButton);
        draw();
        ASSERT_TRUE(app.server_test_in_flight);
        QTest::mouseClick(test, Qt::LeftButton);
        press(Qt::Key_Return);
        EXPECT_EQ(app.server_form.name, "typed");
        show();
        key(Qt::Key_Escape);
    }
}

TEST_F(KeyboardReachFlowTest, EveryBusySettingsButtonKeepsTheKeyboard) {
    open_window(3);
    struct Case {
        SettingsSection section;
        const char* button;
        bool starts_the_call;  // its press is the call; else a scan makes the page busy
    };
    const Case cases[] = {
        {SettingsSection::AutoAdd, "scan_watch_dirs", true},
        {SettingsSection::AutoAdd, "add_watch_dir", false},
        {SettingsSection::AutoAdd, "remove_watch_dir", false},
        {SettingsSection::Storage, "add_zone", false},
        {SettingsSection::Hooks, "refresh_hook_status", false},
        {SettingsSection::Notifications, "test_notification", false},
        {SettingsSection::Connection, "settings_footer_1", false},
        {SettingsSection::Connection, "settings_footer_0", false},
    };
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.button) + (language == Language::English ? " en" : " hu"));
            send(Message::OpenSettings{});
            send(Message::SettingsSectionSelected{c.section});
            show();
            if (c.section == SettingsSection::AutoAdd) {
                send(Message::AddWatchDirClicked{});
                send(Message::WatchDirSelected{0});
                show();
            }
            auto* button = visible_child<QPushButton>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            button->setFocus(Qt::TabFocusReason);
            const std::size_t dirs = app.settings.watch_dirs.size();
            const std::size_t zones = app.settings.storage.zones.size();
            if (c.starts_the_call) {
                press(Qt::Key_Space);
            } else {
                send(Message::ScanWatchDirsClicked{});
                draw();
            }
            ASSERT_TRUE(app.settings.work.busy);
            EXPECT_TRUE(is_busy(button));
            EXPECT_EQ(focused(), button);
            daemon.clear_calls();
            press(Qt::Key_Space);
            press(Qt::Key_Return);
            EXPECT_EQ(focused(), button) << "never thrown to the first section tab";
            EXPECT_EQ(app.settings.section, c.section);
            EXPECT_EQ(app.settings.watch_dirs.size(), dirs);
            EXPECT_EQ(app.settings.storage.zones.size(), zones);
            show();
            EXPECT_TRUE(calls_of(daemon, "ScanWatchDirs").size() <= 1u);
            EXPECT_FALSE(app.settings.work.busy);
            EXPECT_FALSE(is_busy(button));
            EXPECT_EQ(focused(), button);
            send(Message::CloseDialog{});
            send(Message::DiscardPromptAnswered{true});
            show();
        }
    }
}

TEST_F(KeyboardReachFlowTest, AServerRowScrolledAwayIsNeverPressedUnseen) {
    open_window(3);
    add_servers(12);
    send(Message::OpenServers{});
    show();
    auto deletes = shown_buttons(QStringLiteral("delete"));
    ASSERT_EQ(deletes.size(), 13u);
    QPushButton* acc2 = deletes[2];  // after "home" and acc1
    acc2->setFocus(Qt::TabFocusReason);
    show();
    QScrollArea* scroll = nullptr;
    for (QWidget* w = acc2; w != nullptr && scroll == nullptr; w = w->parentWidget()) {
        scroll = qobject_cast<QScrollArea*>(w);
    }
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "12 servers do not fit";
    for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(pressed == Qt::Key_Return ? "Return" : "Space");
        // Ten notches of the wheel over the rows.
        for (int i = 0; i < 10; ++i) {
            QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)),
                              QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &wheel);
        }
        show();
        ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
        EXPECT_EQ(focused(), scroll) << "the scroll area holds the keyboard";
        EXPECT_EQ(scrolled_focus_of(scroll), acc2);
        auto* ring = scroll->findChild<QWidget*>(QStringLiteral("list_focus_ring"),
                                                 Qt::FindDirectChildrenOnly);
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible()) << "with its mark";
        key(pressed);
        EXPECT_EQ(server_names().size(), 13u) << "acc2 is not deleted unseen";
        EXPECT_EQ(focused(), acc2) << "the key only brings it back";
        EXPECT_FALSE(ring->isVisible());
        const QRect seen(acc2->mapTo(scroll->viewport(), QPoint()), acc2->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(seen));
    }
    // Tab from a held focus goes on from the held control: to acc3's Connect.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    show();
    ASSERT_EQ(focused(), scroll);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), shown_buttons(QStringLiteral("connect"))[2]);
    // Every row's action carries the row's name: Edit too.
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    EXPECT_EQ(app.server_form.name, "acc3");
}

TEST_F(KeyboardReachFlowTest, ADialogClosedGivesTheKeyboardBackToItsOpener) {
    open_window(5);
    click_torrent_row(0);
    struct Case {
        const char* opener;
        Qt::Key opens;
    };
    for (const Case& c :
         {Case{"sidebar_settings", Qt::Key_Space}, Case{"sidebar_servers", Qt::Key_Return},
          Case{"Remove selected", Qt::Key_Space}}) {
        SCOPED_TRACE(c.opener);
        auto* opener = child<QWidget>(QString::fromLatin1(c.opener));
        opener->setFocus(Qt::TabFocusReason);
        show();
        key(c.opens);
        ASSERT_TRUE(app.dialog.has_value());
        key(Qt::Key_Escape);
        ASSERT_FALSE(app.dialog.has_value());
        EXPECT_EQ(focused(), opener);
    }
    // From the table, and by a key there, the table.
    window->table()->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Delete);
    ASSERT_EQ(app.dialog, DialogKind::RemoveTorrents);
    key(Qt::Key_Escape);
    EXPECT_EQ(focused(), window->table());
}

TEST_F(KeyboardReachFlowTest, TheRowMenuAndTheHeaderAreWorkedByKeys) {
    quillet::v1::Label films;
    films.set_name("films");
    daemon.add_label(films);
    open_window(10000);
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        click_torrent_row(0);
        click_torrent_row(1, Qt::LeftButton, Qt::ControlModifier);
        const auto chosen = app.selected_ids;
        // Shift+F10 opens the menu on the selection; Down twice, Return: Set label.
        key(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(app.row_menu.has_value());
        EXPECT_TRUE(chosen.contains(app.row_menu->torrent_id));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        EXPECT_EQ(app.selected_ids, chosen) << "the arrows walk the menu, not the table";
        key(Qt::Key_Return);
        ASSERT_EQ(app.dialog, DialogKind::SetLabel);
        // The label chosen by keys too: Tab to the list (mixed labels open on Cancel), Down.
        auto* labels = child<VirtualRowList>(QStringLiteral("set_label_list"));
        for (int i = 0; i < 8 && !labels->isAncestorOf(focused()); ++i) {
            key(Qt::Key_Tab);
        }
        ASSERT_TRUE(labels->isAncestorOf(focused()));
        key(Qt::Key_Down);
        daemon.clear_calls();
        key(Qt::Key_Return);
        EXPECT_FALSE(app.dialog.has_value());
        EXPECT_EQ(calls_of(daemon, "SetTorrentLabel").size(), chosen.size())
            << "one label write per selected torrent";
        EXPECT_EQ(focused(), window->table());
        // The Menu key, then Escape: the menu closes and the keyboard is on the table.
        key(Qt::Key_Menu);
        ASSERT_TRUE(app.row_menu.has_value());
        key(Qt::Key_Escape);
        EXPECT_FALSE(app.row_menu.has_value());
        EXPECT_EQ(focused(), window->table());

        // The header: Tab from the table, Right to NAME, Space sorts by it, Space again flips.
        QWidget* header = window->table()->header_keys();
        key(Qt::Key_Tab);
        ASSERT_EQ(focused(), header);
        key(Qt::Key_Home);
        key(Qt::Key_Right);
        key(Qt::Key_Space);
        EXPECT_EQ(app.sort_field, SortField::Name);
        EXPECT_FALSE(app.sort_descending);
        key(Qt::Key_Return);
        EXPECT_TRUE(app.sort_descending);
        // On SIZE (no sort) Space opens the chooser, on its first entry; Return toggles the
        // entry the arrows walked to, and the keyboard comes back to the header.
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Space);
        ASSERT_TRUE(app.column_chooser.has_value());
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        EXPECT_FALSE(app.column_chooser.has_value());
        EXPECT_TRUE(is_column_hidden(app.columns.hidden, Column::Size));
        EXPECT_EQ(focused(), header);
        key(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(app.column_chooser.has_value());
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Space);
        EXPECT_FALSE(is_column_hidden(app.columns.hidden, Column::Size));
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), window->table());
    }
}

TEST_F(KeyboardReachFlowTest, FilePrioritiesAndTheTrackersXAreReachedAndWorkedByKeys) {
    open_window(5);
    click_torrent_row(0);
    const auto tab_until = [&](auto reached) {
        for (int i = 0; i < 40 && !reached(); ++i) {
            key(Qt::Key_Tab);
        }
        return reached();
    };
    // Files: Tab to the list, Down to the second file, Space steps its priority.
    send(Message::DetailTabSelected{DetailTab::Files});
    show();
    auto* files = child<CellList>(QStringLiteral("file_list"));
    ASSERT_NE(files->row_keys(), nullptr);
    child(QStringLiteral("detail_tab_1"))->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tab_until([&] { return focused() == files->row_keys(); }));
    key(Qt::Key_Down);
    EXPECT_EQ(files->current_row(), 1u);
    daemon.clear_calls();
    key(Qt::Key_Space);
    const auto priorities = calls_of(daemon, "SetFilePriorities");
    ASSERT_EQ(priorities.size(), 1u);
    const auto* shown = std::get_if<DetailData::Files>(&app.work.detail.get()->lists);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->files.at(1).priority, 4);
    EXPECT_EQ(shown->files.at(0).priority, 4);
    // Scrolled away, the current row is only brought back by Space.
    files->verticalScrollBar()->setValue(files->verticalScrollBar()->maximum());
    if (files->verticalScrollBar()->maximum() > 0) {
        key(Qt::Key_Space);
        EXPECT_EQ(calls_of(daemon, "SetFilePriorities").size(), 1u);
    }

    // Trackers: Tab reaches the tracker's "×", Return removes that tracker.
    send(Message::DetailTabSelected{DetailTab::Trackers});
    show();
    child(QStringLiteral("detail_tab_3"))->setFocus(Qt::TabFocusReason);
    auto* trackers = child<VirtualRowList>(QStringLiteral("tracker_scroll"));
    ASSERT_TRUE(tab_until([&] { return trackers->isAncestorOf(focused()); }));
    EXPECT_EQ(focused()->objectName(), QStringLiteral("remove"));
    daemon.clear_calls();
    key(Qt::Key_Return);
    EXPECT_EQ(calls_of(daemon, "RemoveTracker").size(), 1u);
}

TEST_F(KeyboardReachFlowTest, EveryScrollAreaHoldsAButtonScrolledAwayAndTabStillWalksSettings) {
    open_window(5);
    add_servers(12);
    const auto wheel = [](QScrollArea* scroll, int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent event(QPointF(5, 5), scroll->viewport()->mapToGlobal(QPointF(5, 5)),
                              QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &event);
        }
    };
    const auto in_view = [](QScrollArea* scroll, QWidget* w) {
        const QRect at(w->mapTo(scroll->viewport(), QPoint()), w->size());
        return scroll->viewport()->rect().contains(at);
    };
    // Each scroll area on show whose content overflows: a button of it, focused, is wheeled out
    // of view; Return and then Space only bring it back, unpressed.
    std::vector<std::string> tried;
    const auto try_every_scroll_area = [&](const std::string& where) {
        for (QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
            QScrollBar* bar = scroll->verticalScrollBar();
            if (!scroll->isVisible() || scroll->widget() == nullptr || bar->maximum() == 0) {
                continue;
            }
            std::vector<QPushButton*> buttons;
            for (QPushButton* b : scroll->widget()->findChildren<QPushButton*>()) {
                if (b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus) != 0) {
                    buttons.push_back(b);
                }
            }
            if (buttons.empty()) {
                continue;
            }
            SCOPED_TRACE(where + " " + scroll->parentWidget()->objectName().toStdString());
            // The first button from the top, or the last from the bottom: one that can leave.
            bar->setValue(0);
            QApplication::processEvents();
            QPushButton* button = buttons.front();
            int notches = 40;
            if (!in_view(scroll, button)) {
                bar->setValue(bar->maximum());
                button = buttons.back();
                notches = -40;
            }
            int pressed = 0;
            const auto counting =
                QObject::connect(button, &QPushButton::pressed, [&] { ++pressed; });
            for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Space}) {
                button->setFocus(Qt::TabFocusReason);
                draw();
                wheel(scroll, notches);
                draw();
                if (in_view(scroll, button)) {
                    break;  // the content is too short to take it out of view
                }
                EXPECT_EQ(focused(), scroll) << "held with its mark";
                EXPECT_EQ(scrolled_focus_of(scroll), button);
                press(k);
                EXPECT_EQ(pressed, 0) << "nothing pressed out of view";
                EXPECT_EQ(focused(), button) << "the key only brings it back";
                EXPECT_TRUE(in_view(scroll, button));
                tried.push_back(where);
            }
            QObject::disconnect(counting);
        }
    };
    send(Message::OpenServers{});
    show();
    try_every_scroll_area("servers");
    key(Qt::Key_Escape);
    for (int i = 0; i <= static_cast<int>(SettingsSection::Appearance); ++i) {
        const auto section = static_cast<SettingsSection>(i);
        SCOPED_TRACE("settings section " + std::to_string(i));
        send(Message::OpenSettings{});
        send(Message::SettingsSectionSelected{section});
        show();
        try_every_scroll_area("settings " + std::to_string(i));
        // One Tab round from the first section tab walks every stop there and comes back, and
        // Shift+Tab walks the same stops the other way; no scroll area holds the focus on the
        // way, wherever the stop lies in the section.
        QWidget* first = child(QStringLiteral("settings_tab_0"));
        first->setFocus(Qt::TabFocusReason);
        draw();
        std::vector<QWidget*> forward;
        for (int n = 0; n < 300; ++n) {
            key(Qt::Key_Tab);
            ASSERT_FALSE(focused()->inherits("QScrollArea"))
                << "held after "
                << (forward.empty() ? "" : forward.back()->objectName().toStdString());
            if (focused() == first) {
                break;
            }
            forward.push_back(focused());
        }
        ASSERT_EQ(focused(), first) << "the round comes back";
        std::vector<QWidget*> backward;
        for (int n = 0; n < 300; ++n) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_FALSE(focused()->inherits("QScrollArea"));
            if (focused() == first) {
                break;
            }
            backward.push_back(focused());
        }
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward);
        send(Message::CloseDialog{});
        send(Message::DiscardPromptAnswered{true});
        show();
    }
    // At 1440 × 900 the Servers rows and the Connection section overflow at least.
    const std::set<std::string> scrolled(tried.begin(), tried.end());
    EXPECT_TRUE(scrolled.contains("servers"));
    EXPECT_TRUE(scrolled.contains("settings 0"));
}

}  // namespace
}  // namespace quillet::view
