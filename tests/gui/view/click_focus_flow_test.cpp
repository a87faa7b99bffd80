// Where a click and Tab put the keyboard, and how its mark reads, in the real window at
// 1440 × 900 against the test daemon: a click on a control gives it the focus, a click on
// anything else in a dialog leaves the focus on its stop, in every dialog and on every Settings
// tab; the main window's controls are walked by Tab in drawn order and worked by Space and Enter
// while the shortcuts keep their keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <vector>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "screens/settings/appearance_view.hpp"
#include "theme/palette.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"
#include "widgets/tab_order.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view {
namespace {

using quillet::testing::calls_of;

struct ClickFocusFlowTest : testing::WindowFlowFixture {
    QWidget* focused() const { return QApplication::focusWidget(); }
    void click_at(QWidget* widget, QPoint at) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        show();
    }
    void click(QWidget* widget) { click_at(widget, widget->rect().center()); }
    void select_first_torrent() {
        QTest::mouseClick(window->table(), Qt::LeftButton, {}, QPoint(400, 30 + 12));
        show();
    }
    QWidget* shown_frame() const {
        for (QWidget* frame : window->findChildren<QWidget*>()) {
            if (frame->property("role").toString() == QStringLiteral("dialog_box") &&
                frame->isVisible()) {
                return frame;
            }
        }
        return nullptr;
    }
    // Clicks on what takes no focus in the open dialog: the backdrop, the title, each label in
    // view; the focus stays on `stop` after each, and Tab goes on from it.
    void clicks_keep_the_focus(QWidget* stop) {
        QWidget* frame = shown_frame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(stop, nullptr);
        stop->setFocus(Qt::TabFocusReason);
        show();
        ASSERT_EQ(focused(), stop);
        QWidget* layer = frame->parentWidget();
        click_at(layer, QPoint(4, 4));
        EXPECT_EQ(focused(), stop) << "after a click on the backdrop";
        int labels = 0;
        for (QLabel* label : frame->findChildren<QLabel*>()) {
            bool in_control = false;  // a part of a control, which a click gives the focus
            for (QWidget* w = label; w != frame; w = w->parentWidget()) {
                in_control = in_control || (w->focusPolicy() & Qt::TabFocus) != 0;
            }
            if (!testing::on_screen(label) || label->text().isEmpty() || in_control ||
                label->testAttribute(Qt::WA_TransparentForMouseEvents) || labels >= 12) {
                continue;
            }
            // Only where the label itself is under the pointer (not a row it lies in).
            const QPoint at = label->rect().center();
            if (window->childAt(label->mapTo(window.get(), at)) != label) {
                continue;
            }
            ++labels;
            click_at(label, at);
            EXPECT_EQ(focused(), stop) << "after a click on " << label->text().toStdString();
        }
        EXPECT_GT(labels, 0);
        key(Qt::Key_Tab);
        ASSERT_NE(focused(), nullptr);
        EXPECT_TRUE(frame->isAncestorOf(focused())) << "Tab stays in the dialog";
        EXPECT_NE(focused(), stop) << "and goes on";
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), stop) << "Shift+Tab comes back to the stop";
    }
};

TEST_F(ClickFocusFlowTest, AClickKeepsTheKeyboardInEveryDialogAndOnEverySettingsTab) {
    for (const char* name : {"films", "music"}) {
        quillet::v1::Label label;
        label.set_name(name);
        daemon.add_label(label);
    }
    open_window(5);
    select_first_torrent();
    const std::uint64_t id = *app.selected_ids.begin();
    daemon.with_state([id](quillet::testing::DaemonState& state) {
        quillet::v1::TorrentFile file;
        file.set_path("dir/a.mkv");
        file.set_size(10);
        state.torrents.at(id).files.push_back(file);
        return 0;
    });

    // Servers: the stop is a row's Edit; a click on another row's Edit gives that one the focus
    // (and Space works it).
    send(Message::OpenServers{});
    show();
    {
        SCOPED_TRACE("servers");
        auto* edit = window->findChild<QPushButton*>(QStringLiteral("edit"));
        click(edit);
        EXPECT_EQ(focused(), edit) << "a clicked Edit has the focus";
        EXPECT_EQ(app.server_status, "Editing home");
        clicks_keep_the_focus(edit);
        clicks_keep_the_focus(child(QStringLiteral("server_field_1")));
    }
    key(Qt::Key_Escape);

    // The torrent dialogs, each on a stop of its own.
    const std::string path = dir.write("click.torrent", "d4:infod4:name5:clicke");
    send(Message::FileDropped{path});
    show();
    {
        SCOPED_TRACE("add");
        ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << app.status;
        clicks_keep_the_focus(child(QStringLiteral("add_save_path")));
        clicks_keep_the_focus(child(QStringLiteral("add_submit")));
    }
    key(Qt::Key_Escape);
    key(Qt::Key_Delete);
    {
        SCOPED_TRACE("remove");
        ASSERT_EQ(app.dialog, DialogKind::RemoveTorrents);
        auto* with_data = child<QCheckBox>(QStringLiteral("remove_with_data"));
        click_at(with_data, QPoint(10, with_data->height() / 2));
        EXPECT_EQ(focused(), with_data) << "a clicked check box has the focus";
        EXPECT_TRUE(app.remove_with_data);
        key(Qt::Key_Space);
        EXPECT_FALSE(app.remove_with_data) << "and Space works it";
        clicks_keep_the_focus(with_data);
    }
    key(Qt::Key_Escape);
    QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
    show();
    send(Message::ContextMenuAction{RowAction::SetLabel});
    show();
    {
        SCOPED_TRACE("set label");
        ASSERT_EQ(app.dialog, DialogKind::SetLabel);
        clicks_keep_the_focus(focused());
    }
    key(Qt::Key_Escape);
    QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
    show();
    send(Message::ContextMenuAction{RowAction::RenameFile});
    show();
    {
        SCOPED_TRACE("rename");
        ASSERT_EQ(app.dialog, DialogKind::RenameFile);
        clicks_keep_the_focus(child(QStringLiteral("rename_name")));
    }
    key(Qt::Key_Escape);

    // Settings: a click on each section tab gives it the focus; clicks on the tab's labels keep
    // it there, Tab goes on to the next tab.
    send(Message::OpenSettings{});
    show();
    for (int section = 0; section <= static_cast<int>(SettingsSection::Appearance); ++section) {
        SCOPED_TRACE("settings tab " + std::to_string(section));
        QWidget* tab = child(QStringLiteral("settings_tab_%1").arg(section));
        click(tab);
        ASSERT_EQ(static_cast<int>(app.settings.section), section);
        EXPECT_EQ(focused(), tab) << "a clicked section tab has the focus";
        clicks_keep_the_focus(tab);
        if (section < static_cast<int>(SettingsSection::Appearance)) {
            key(Qt::Key_Tab);
            EXPECT_EQ(focused(), child(QStringLiteral("settings_tab_%1").arg(section + 1)));
        }
    }
    key(Qt::Key_Escape);
    EXPECT_EQ(focused(), window->table()) << "the keyboard is back on the table";
}

TEST_F(ClickFocusFlowTest, TheMainWindowIsWalkedByTabAndWorkedBySpaceAndEnter) {
    quillet::v1::Label films;
    films.set_name("films");
    daemon.add_label(films);
    open_window(5);
    select_first_torrent();
    ASSERT_EQ(focused(), window->table());
    send(Message::SearchToggled{});
    show();
    window->table()->setFocus(Qt::OtherFocusReason);

    // One round of Tab from the table, back to it.
    std::vector<QString> round;
    for (int i = 0; i < 80; ++i) {
        key(Qt::Key_Tab);
        ASSERT_NE(focused(), nullptr);
        if (focused() == window->table()) {
            break;
        }
        round.push_back(focused()->objectName());
    }
    ASSERT_EQ(focused(), window->table()) << "one round comes back to the table";
    const auto at = [&round](const char* name) {
        const auto found = std::find(round.begin(), round.end(), QString::fromLatin1(name));
        EXPECT_NE(found, round.end()) << name << " is reached";
        return found - round.begin();
    };
    // From the table: the detail pane's tabs, the status bar, the sidebar's filters, labels,
    // Settings and Servers, then the toolbar and the search box.
    std::vector<long> order = {at("detail_tab_0"),   at("detail_tab_5"),     at("scheduler"),
                               at("sidebar_toggle"), at("filter_all"),       at("filter_error"),
                               at("sidebar_label"),  at("sidebar_settings"), at("sidebar_servers"),
                               at("Add torrent"),    at("Remove selected"),  at("Pause selected"),
                               at("Refresh"),        at("Close search"),     at("filter")};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "in drawn order";
    EXPECT_EQ(std::count(round.begin(), round.end(), QStringLiteral("sidebar_label")), 1)
        << "the labels are one stop";
    // Shift+Tab walks back: from the table to the search box.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), child(QStringLiteral("filter")));
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), window->table());

    // Space and Enter work the focused control.
    const auto tab_to = [&](const QString& name) {
        for (int i = 0; i < 80 && (focused() == nullptr || focused()->objectName() != name); ++i) {
            key(Qt::Key_Tab);
        }
        ASSERT_EQ(focused()->objectName(), name);
    };
    tab_to(QStringLiteral("detail_tab_1"));
    key(Qt::Key_Space);
    EXPECT_EQ(app.detail_tab, DetailTab::Files);
    tab_to(QStringLiteral("detail_tab_2"));
    key(Qt::Key_Return);
    EXPECT_EQ(app.detail_tab, DetailTab::Peers);
    tab_to(QStringLiteral("sidebar_servers"));
    key(Qt::Key_Return);
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    key(Qt::Key_Escape);
    EXPECT_EQ(focused(), child(QStringLiteral("sidebar_servers"))) << "back on its opener";
    tab_to(QStringLiteral("sidebar_label"));
    key(Qt::Key_Space);
    EXPECT_EQ(app.label_filter, "films");
    tab_to(QStringLiteral("filter_all"));
    key(Qt::Key_Space);
    EXPECT_TRUE(app.label_filter.empty());
    show();

    // The shortcuts: the table's keys are the table's, a text input's keys are the input's.
    window->table()->setFocus(Qt::OtherFocusReason);
    select_first_torrent();
    const std::uint64_t first = *app.selected_ids.begin();
    key(Qt::Key_Down);
    ASSERT_EQ(app.selected_ids.size(), 1u);
    EXPECT_NE(*app.selected_ids.begin(), first) << "Down moves the cursor";
    daemon.clear_calls();
    key(Qt::Key_Space);
    EXPECT_FALSE(calls_of(daemon, "PauseTorrent").empty() &&
                 calls_of(daemon, "ResumeTorrent").empty())
        << "Space pauses or resumes the selection";
    const auto selected = app.selected_ids;
    child(QStringLiteral("filter"))->setFocus(Qt::TabFocusReason);
    key(Qt::Key_A);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    EXPECT_EQ(app.search, "a ");
    EXPECT_EQ(app.selected_ids, selected);
    // A click on a toolbar button gives it the focus.
    click(child(QStringLiteral("Refresh")));
    EXPECT_EQ(focused(), child(QStringLiteral("Refresh")));
}

}  // namespace
}  // namespace quillet::view
