// Choices the user never made stay unmade, in the real window at 1440 × 900 against the test
// daemon, with lists longer than fit: Set label over torrents with different labels marks none
// and Enter there changes nothing; a wheel over any list scrolls it and moves neither its focus
// nor its choice; the Servers dialog's rows take each probe answer in place, so a press held
// across rounds and the focus on a row's button outlast them; a second name saved for the server
// the window is on says that the window stays where it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "view_fixture.hpp"
#include "widgets/tab_order.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view {
namespace {

using quillet::testing::calls_of;

struct ChoicesFlowTest : testing::WindowFlowFixture {
    QWidget* focused() const { return QApplication::focusWidget(); }
    void click_torrent(std::uint64_t id, Qt::MouseButton button = Qt::LeftButton,
                       Qt::KeyboardModifiers modifiers = {}) {
        for (std::size_t i = 0; i < app.page.torrents.size(); ++i) {
            if (app.page.torrents[i].id == id) {
                QTest::mouseClick(window->table(), button, modifiers,
                                  QPoint(400, static_cast<int>(30 + 24 * i + 12)));
                show();
                return;
            }
        }
        ADD_FAILURE() << "torrent " << id << " is not in the table";
    }
    void open_set_label(std::uint64_t menu_on) {
        click_torrent(menu_on, Qt::RightButton);
        send(Message::ContextMenuAction{RowAction::SetLabel});
        show();
        ASSERT_EQ(app.dialog, DialogKind::SetLabel) << app.status;
    }
    // The check rows in view that are drawn marked.
    std::vector<QWidget*> marked_rows() const {
        std::vector<QWidget*> marked;
        for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("check_row"))) {
            if (testing::on_screen(row) && row->property("selected").toBool()) {
                marked.push_back(row);
            }
        }
        return marked;
    }
    // Wheel notches over the middle of the list.
    void wheel(VirtualRowList* list, int notches) {
        const QPoint middle(list->viewport()->width() / 2, list->viewport()->height() / 2);
        for (int i = 0; i < notches; ++i) {
            QWidget* target = list->viewport();
            const QPointF at(middle);
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
        }
        show();
    }
    // Where the keyboard is in the list: the row it is on, or holds the focus for.
    static std::optional<std::size_t> focus_row(VirtualRowList* list) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == list) {
            return list->held_row();
        }
        return row_list_of(focus) == list ? row_index(focus) : std::nullopt;
    }
};

TEST_F(ChoicesFlowTest, SetLabelOverDifferentLabelsMarksNoneAndEnterChangesNothing) {
    add_labels(400);
    for (const char* name : {"books", "tv"}) {
        quillet::v1::Label label;
        label.set_name(name);
        daemon.add_label(label);
    }
    std::vector<std::uint64_t> ids;
    for (const char* label : {"tv", "books", "tv", ""}) {
        auto torrent = quillet::testing::demo_torrent("t" + std::to_string(ids.size()), 4);
        torrent.set_label(label);
        ids.push_back(daemon.add_torrent(torrent));
    }
    open_window(0);
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        // "tv", "books" and no label: none is marked, the keyboard is on Cancel, the dialog says
        // why, and Enter (at once, or after a wheel over the list) leaves every label as it was.
        for (const std::vector<std::size_t>& mixed :
             {std::vector<std::size_t>{0, 1}, std::vector<std::size_t>{0, 3}}) {
            daemon.clear_calls();
            click_torrent(ids[mixed[0]]);
            click_torrent(ids[mixed[1]], Qt::LeftButton, Qt::ControlModifier);
            ASSERT_EQ(app.selected_ids.size(), 2u);
            open_set_label(ids[mixed[1]]);
            EXPECT_TRUE(marked_rows().empty()) << "no label is marked";
            auto* cancel = qobject_cast<QPushButton*>(focused());
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text().toStdString(), tr("Cancel"));
            auto* differ = child<QLabel>(QStringLiteral("labels_differ"));
            EXPECT_TRUE(differ->isVisible());
            EXPECT_EQ(differ->text().toStdString(),
                      tr("These torrents have different labels, so none is marked; Enter leaves "
                         "each one's label as it is."));
            wheel(child<VirtualRowList>(QStringLiteral("set_label_list")), 6);
            key(Qt::Key_Return);
            EXPECT_FALSE(app.dialog.has_value());
            EXPECT_TRUE(calls_of(daemon, "SetTorrentLabel").empty());
        }
        // Two torrents with one label: the dialog opens on it, as for one torrent.
        click_torrent(ids[0]);
        click_torrent(ids[2], Qt::LeftButton, Qt::ControlModifier);
        open_set_label(ids[2]);
        const auto marked = marked_rows();
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_EQ(focused(), marked.front());
        EXPECT_FALSE(child<QLabel>(QStringLiteral("labels_differ"))->isVisible());
        key(Qt::Key_Return);
        const auto assigned = calls_of(daemon, "SetTorrentLabel");
        ASSERT_EQ(assigned.size(), 2u);
        EXPECT_EQ(assigned[0].as<quillet::v1::SetTorrentLabelRequest>().label(), "tv");
        daemon.clear_calls();
    }
    set_language(Language::English);
}

TEST_F(ChoicesFlowTest, TheWheelScrollsEveryListAndMovesNeitherItsFocusNorItsChoice) {
    add_labels(600);
    auto film = quillet::testing::demo_torrent("film", 4);
    film.set_label("label-1003");
    const std::uint64_t id = daemon.add_torrent(film);
    daemon.with_state([id](quillet::testing::DaemonState& state) {
        for (int i = 0; i < 300; ++i) {
            quillet::v1::TorrentFile file;
            file.set_path("dir/file-" + std::to_string(i) + ".bin");
            file.set_size(10);
            state.torrents.at(id).files.push_back(file);
        }
        return 0;
    });
    open_window(0);
    click_torrent(id);
    const std::string path = dir.write("wheel.torrent", "d4:infod4:name5:wheele");

    // Each list: how to open it, the list, and what its choice is.
    struct Case {
        const char* name;
        std::function<void()> open;
        QString list;
        std::function<std::string()> choice;
    };
    const std::vector<Case> cases = {
        {"add",
         [&] {
             send(Message::FileDropped{path});
             send(Message::AddLabelChosen{"label-1002"});
         },
         QStringLiteral("add_label_list"), [&] { return app.add_label; }},
        {"set label",
         [&] {
             click_torrent(id, Qt::RightButton);
             send(Message::ContextMenuAction{RowAction::SetLabel});
         },
         QStringLiteral("set_label_list"), [&] { return std::string(); }},
        {"rename",
         [&] {
             click_torrent(id, Qt::RightButton);
             send(Message::ContextMenuAction{RowAction::RenameFile});
             show();
             send(Message::RenameFileSelected{2});
         },
         QStringLiteral("rename_file_list"),
         [&] { return std::to_string(app.rename.file.value_or(999)); }},
        {"settings labels",
         [&] {
             send(Message::OpenSettings{});
             send(Message::SettingsSectionSelected{SettingsSection::Labels});
             send(Message::LabelSelected{"label-1001"});
         },
         QStringLiteral("label_list"),
         [&] { return app.settings.selected_label.value_or(std::string()); }},
        {"sidebar labels", [&] { send(Message::LabelFilterSelected{"label-1001"}); },
         QStringLiteral("sidebar_label_list"), [&] { return app.label_filter; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        show();
        auto* list = child<VirtualRowList>(c.list);
        ASSERT_GT(list->row_count(), 100u);
        QWidget* entry = list->focus_entry();
        ASSERT_NE(entry, nullptr);
        const std::size_t row = *row_index(entry);
        const std::string chosen = c.choice();
        const std::size_t calls = daemon.calls().size();
        const int top = list->verticalScrollBar()->value();

        wheel(list, 8);
        EXPECT_GT(list->verticalScrollBar()->value(), top) << "the list scrolled";
        EXPECT_EQ(focus_row(list), row) << "the focus stays on its row";
        // Enter or Space on the list holding the focus brings that row back, and chooses nothing.
        for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Space}) {
            wheel(list, 8);
            ASSERT_EQ(focused(), list);
            key(pressed);
            ASSERT_EQ(focus_row(list), row);
            EXPECT_EQ(row_list_of(focused()), list) << "on the row's widget, in view";
            EXPECT_EQ(c.choice(), chosen);
            EXPECT_EQ(daemon.calls().size(), calls) << "nothing sent";
            EXPECT_TRUE(app.dialog.has_value() || c.list == QStringLiteral("sidebar_label_list"));
        }
        // Scrolled away and back, the row's widget has the focus again.
        wheel(list, 8);
        for (int i = 0; i < 8; ++i) {
            QWheelEvent back(QPointF(5, 5), list->viewport()->mapToGlobal(QPoint(5, 5)), QPoint(),
                             QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                             false);
            QApplication::sendEvent(list->viewport(), &back);
        }
        show();
        EXPECT_EQ(row_list_of(focused()), list);
        EXPECT_EQ(focus_row(list), row);
        // The arrows go on from the row, in or out of view.
        wheel(list, 8);
        key(Qt::Key_Down);
        EXPECT_EQ(focus_row(list), row + 1);
        EXPECT_EQ(row_list_of(focused()), list);
        if (app.dialog) {
            key(Qt::Key_Escape);
        }
    }
}

TEST_F(ChoicesFlowTest, ServerRowsTakeProbeAnswersInPlaceAndAPressOutlastsRounds) {
    quillet::testing::TestDaemon second;
    open_window(2);
    app.config.profiles.push_back(quillet::testing::profile_for(second, "second", true));
    send(Message::OpenServers{});
    show();
    ASSERT_EQ(app.server_rows.size(), 2u);
    const auto rows = [&] {
        std::vector<QWidget*> found;
        for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("server_row"))) {
            if (row->isVisible()) {
                found.push_back(row);
            }
        }
        return found;
    };
    const std::vector<QWidget*> before = rows();
    ASSERT_EQ(before.size(), 2u);
    std::vector<QPointer<QWidget>> kept(before.begin(), before.end());
    QPushButton* edit = before[1]->findChild<QPushButton*>(QStringLiteral("edit"));
    QPushButton* other_edit = before[0]->findChild<QPushButton*>(QStringLiteral("edit"));
    const auto detail = [&](int at) {
        return rows()[static_cast<std::size_t>(at)]
            ->findChild<QLabel*>(QStringLiteral("detail"))
            ->text()
            .toStdString();
    };
    const std::string first_answer = detail(1);
    ASSERT_NE(first_answer, "querying the daemon…");

    // A press held on the first row's Edit (which gives it the focus) through three rounds
    // whose answers change what the rows say.
    const auto rounds = [&](int count) {
        for (int round = 0; round < count; ++round) {
            second.add_torrent(quillet::testing::demo_torrent("more" + std::to_string(round), 4));
            send(Message::ServersRecheckDue{app.servers_round});
            show();
        }
    };
    QTest::mousePress(other_edit, Qt::LeftButton, {}, other_edit->rect().center());
    show();
    EXPECT_EQ(focused(), other_edit);
    rounds(3);
    EXPECT_NE(detail(1), first_answer) << "the answer is shown";
    for (const QPointer<QWidget>& row : kept) {
        EXPECT_FALSE(row.isNull()) << "the row widgets are the same";
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(focused(), other_edit) << "the focus stays on the button";
    QTest::mouseRelease(other_edit, Qt::LeftButton, {}, other_edit->rect().center());
    show();
    EXPECT_EQ(app.server_status, "Editing home") << "the held press clicks";
    // The keyboard on the second row's Edit stays there through rounds, and Space works it.
    edit->setFocus(Qt::TabFocusReason);
    rounds(2);
    EXPECT_EQ(focused(), edit);
    key(Qt::Key_Space);
    EXPECT_EQ(app.server_status, "Editing second");

    // A new list of servers makes the rows again.
    app.config.profiles.pop_back();
    send(Message::OpenServers{});
    show();
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ChoicesFlowTest, ASecondNameForTheWindowsServerSaysTheWindowStaysWhereItIs) {
    open_window(2);
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        const std::string name = language == Language::English ? "accT" : "accU";
        send(Message::OpenServers{});
        send(Message::NewServerClicked{});
        send(Message::ServerFieldChanged{ServerField::Name, name});
        send(Message::ServerFieldChanged{ServerField::Server, daemon.url()});
        send(Message::ServerFieldChanged{ServerField::Ca, daemon.ca_file()});
        send(Message::ServerFieldChanged{ServerField::Token, daemon.token()});
        show();
        QTest::mouseClick(child<QPushButton>(QStringLiteral("test_and_save")), Qt::LeftButton);
        ASSERT_TRUE(testing::eventually(
            [&] {
                show();
                return !app.server_test_in_flight;
            },
            testing::run_events));
        show();
        EXPECT_EQ(child<QLabel>(QStringLiteral("server_status"))->text().toStdString(),
                  tr_fmt("Saved {}; the window stays on {}", {name, "home"}));
        EXPECT_EQ(app.connection_profile, "home");
        key(Qt::Key_Escape);
    }
    set_language(Language::English);
}

}  // namespace
}  // namespace quillet::view
