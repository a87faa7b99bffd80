// Keys in the lists of the dialogs as a keyboard user presses them, in the real window at
// 1440 × 900 against the test daemon, with lists longer than fit: a list choice opens on the
// current choice and Enter keeps it; Enter after a Delete or "×" never deletes the next row;
// every control of a dialog is one Tab stop in drawn order, each list one stop; a wheel burst
// only moves and binds rows again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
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

constexpr std::size_t kLabels = 20000;
constexpr std::size_t kMoviesAt = 15000;

struct ListKeysFlowTest : testing::WindowFlowFixture {
    QWidget* focused() const { return QApplication::focusWidget(); }
    // The row of the torrent with that id in the table, clicked (with the right button: its menu).
    void click_torrent(std::uint64_t id, Qt::MouseButton button = Qt::LeftButton) {
        for (std::size_t i = 0; i < app.page.torrents.size(); ++i) {
            if (app.page.torrents[i].id == id) {
                QTest::mouseClick(window->table(), button, {},
                                  QPoint(400, static_cast<int>(30 + 24 * i + 12)));
                show();
                return;
            }
        }
        ADD_FAILURE() << "torrent " << id << " is not in the table";
    }
    void open_set_label(std::uint64_t id) {
        click_torrent(id);
        click_torrent(id, Qt::RightButton);
        send(Message::ContextMenuAction{RowAction::SetLabel});
        show();
        ASSERT_EQ(app.dialog, DialogKind::SetLabel) << app.status;
    }
    // Whether the widget is wholly inside the viewport of its row list.
    static bool wholly_in_view(QWidget* row) {
        VirtualRowList* list = row_list_of(row);
        if (list == nullptr) {
            return false;
        }
        return list->viewport()->rect().contains(
            QRect(row->mapTo(list->viewport(), QPoint(0, 0)), row->size()));
    }
    static QString row_text(QWidget* row) {
        QString text;
        for (QLabel* part : row->findChildren<QLabel*>()) {
            text += part->text();
        }
        return text;
    }
    // The stops one Tab round reaches from the focused widget, in order, back to it.
    std::vector<QWidget*> tab_round() {
        std::vector<QWidget*> reached;
        QWidget* start = focused();
        for (int i = 0; i < 200; ++i) {
            key(Qt::Key_Tab);
            if (focused() == start || focused() == nullptr) {
                break;
            }
            reached.push_back(focused());
        }
        return reached;
    }
    // Every control of the frame a keyboard user must reach: the tabbable controls in view, the
    // rows of one list counted once (by their list).
    static std::vector<QWidget*> controls_of(QWidget* frame) {
        std::vector<QWidget*> controls;
        for (QWidget* w : frame->findChildren<QWidget*>()) {
            const bool tabbable = (w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible() &&
                                  w->isEnabled() && !w->focusProxy() &&
                                  !w->inherits("QAbstractScrollArea") && testing::on_screen(w);
            if (!tabbable) {
                continue;
            }
            QWidget* stop = row_list_of(w) != nullptr ? row_list_of(w) : w;
            if (std::find(controls.begin(), controls.end(), stop) == controls.end()) {
                controls.push_back(stop);
            }
        }
        return controls;
    }
    static bool reaches(const std::vector<QWidget*>& round, QWidget* control) {
        return std::any_of(round.begin(), round.end(), [control](QWidget* w) {
            return w == control || row_list_of(w) == control;
        });
    }
};

TEST_F(ListKeysFlowTest, AListChoiceOpensOnTheCurrentChoiceFarDownAndEnterKeepsIt) {
    for (std::size_t i = 0; i < kLabels; ++i) {
        quillet::v1::Label label;
        label.set_name(i == kMoviesAt ? std::string("movies") : "label-" + std::to_string(i));
        daemon.add_label(label);
    }
    auto film = quillet::testing::demo_torrent("film", 4);
    film.set_label("movies");
    const std::uint64_t film_id = daemon.add_torrent(film);
    auto other = quillet::testing::demo_torrent("other", 4);
    other.set_label("gone");  // a label the daemon no longer lists
    const std::uint64_t other_id = daemon.add_torrent(other);
    open_window(0);
    ASSERT_GE(app.settings.labels.size(), kLabels);
    std::size_t movies_at = 0;
    while (app.settings.labels.at(movies_at).label.name != "movies") {
        ++movies_at;
    }
    ASSERT_GT(movies_at, kMoviesAt / 2);

    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        daemon.clear_calls();
        // Set label opens on "movies", scrolled into view, and Enter keeps it.
        open_set_label(film_id);
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->property("row_index").toULongLong(), movies_at + 1);
        EXPECT_TRUE(row_text(focused()).contains(QStringLiteral("movies")));
        EXPECT_TRUE(wholly_in_view(focused()));
        key(Qt::Key_Return);
        const auto assigned = calls_of(daemon, "SetTorrentLabel");
        ASSERT_EQ(assigned.size(), 1u) << app.status;
        EXPECT_EQ(assigned[0].as<quillet::v1::SetTorrentLabelRequest>().label(), "movies");
        EXPECT_FALSE(app.dialog.has_value());

        // A label that is not among the choices: the dialog opens on Cancel, Enter changes
        // nothing.
        daemon.clear_calls();
        open_set_label(other_id);
        auto* cancel = qobject_cast<QPushButton*>(focused());
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text().toStdString(), tr("Cancel"));
        key(Qt::Key_Return);
        EXPECT_FALSE(app.dialog.has_value());
        EXPECT_TRUE(calls_of(daemon, "SetTorrentLabel").empty());
    }
    set_language(Language::English);

    // The Add dialog's list: Tab from Name enters it on the label chosen before, far down, and
    // Enter keeps that label.
    const std::string path = dir.write("keys.torrent", "d4:infod4:name4:keyse");
    send(Message::TorrentFileChosen{path, false});
    show();
    send(Message::AddLabelChosen{"movies"});
    key(Qt::Key_Escape);
    send(Message::FileDropped{path});
    show();
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent);
    ASSERT_EQ(focused(), child("add_name"));
    key(Qt::Key_Tab);
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->property("row_index").toULongLong(), movies_at + 1);
    EXPECT_TRUE(wholly_in_view(focused()));
    key(Qt::Key_Return);
    EXPECT_EQ(app.add_label, "movies");
    EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
    // The arrows move, Space chooses.
    key(Qt::Key_Down);
    EXPECT_EQ(focused()->property("row_index").toULongLong(), movies_at + 2);
    key(Qt::Key_Space);
    EXPECT_EQ(app.add_label, app.settings.labels.at(movies_at + 1).label.name);
    EXPECT_TRUE(calls_of(daemon, "AddTorrent").empty());
    key(Qt::Key_Escape);

    // Settings' label list: the label in the editor, far down, is where Tab enters the list
    // after it was scrolled back to the top.
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Labels});
    send(Message::LabelSelected{"movies"});
    show();
    auto* labels = child<VirtualRowList>("label_list");
    labels->verticalScrollBar()->setValue(0);
    show();
    child("settings_tab_0")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40 && row_list_of(focused()) != labels; ++i) {
        key(Qt::Key_Tab);
    }
    ASSERT_EQ(row_list_of(focused()), labels);
    EXPECT_EQ(focused()->property("row_index").toULongLong(), movies_at);
    EXPECT_TRUE(row_text(focused()).contains(QStringLiteral("movies")));
    EXPECT_TRUE(wholly_in_view(focused()));
}

TEST_F(ListKeysFlowTest, EnterAfterADeleteNeverDeletesTheNextRow) {
    open_window(3);
    for (const char* name : {"b", "c", "d"}) {
        app.config.profiles.push_back(quillet::testing::profile_for(daemon, name, true));
    }
    send(Message::OpenServers{});
    show();
    const auto rows_named = [&](const QString& name) {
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
    };
    const auto names = [&] {
        std::vector<std::string> out;
        for (const ServerProfile& p : app.config.profiles) {
            out.push_back(p.name);
        }
        return out;
    };
    ASSERT_EQ(rows_named(QStringLiteral("delete")).size(), 4u);
    // Three Enters on the second server's Delete delete that server only; the focus is on the
    // Edit of the server now in its place.
    rows_named(QStringLiteral("delete"))[1]->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Return);
        EXPECT_FALSE(deletes_row(focused())) << "after Enter " << i + 1;
    }
    ASSERT_EQ(names(), (std::vector<std::string>{"home", "c", "d"}));
    EXPECT_EQ(focused(), rows_named(QStringLiteral("edit"))[1]);
    EXPECT_EQ(app.server_status, "Editing c") << "Enter on Edit edits";
    // The last server's Delete: the focus goes to the server above; with none left, to Name.
    rows_named(QStringLiteral("delete"))[2]->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(names(), (std::vector<std::string>{"home", "c"}));
    EXPECT_EQ(focused(), rows_named(QStringLiteral("edit"))[1]);
    for (int i = 0; i < 2; ++i) {
        rows_named(QStringLiteral("delete"))[0]->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
    }
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(focused(), child("server_field_0"));
    key(Qt::Key_Escape);

    // The storage zones' "×": the zone below moves up, Enter again removes nothing more.
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Storage});
    show();
    for (int i = 0; i < 4; ++i) {
        send(Message::AddZoneClicked{});
        send(Message::ZonePathChanged{static_cast<std::uint64_t>(i), "/zone/" + std::to_string(i)});
    }
    show();
    ASSERT_EQ(app.settings.storage.zones.size(), 4u);
    auto* remove = visible_child<QPushButton>(QStringLiteral("zone_remove_1"));
    ASSERT_NE(remove, nullptr);
    remove->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    EXPECT_EQ(app.settings.storage.zones.size(), 3u);
    EXPECT_EQ(app.settings.storage.zones.at(1).path, "/zone/2");
    EXPECT_FALSE(deletes_row(focused()));

    // A settings list's Remove: the selection moves to the next row, the focus to the list.
    send(Message::SettingsSectionSelected{SettingsSection::AutoAdd});
    for (int i = 0; i < 3; ++i) {
        send(Message::AddWatchDirClicked{});
    }
    send(Message::WatchDirSelected{0});
    show();
    ASSERT_EQ(app.settings.watch_dirs.size(), 3u);
    child<QPushButton>(QStringLiteral("remove_watch_dir"))->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    EXPECT_EQ(app.settings.watch_dirs.size(), 2u);
    EXPECT_FALSE(deletes_row(focused()));
}

TEST_F(ListKeysFlowTest, EveryControlOfEachDialogIsOneTabStopInDrawnOrder) {
    add_labels(300);
    open_window(5);
    const std::string path = dir.write("walk.torrent", "d4:infod4:name4:walke");
    // The Add dialog, opened through the chooser and by a drop, with "Create from folder…"
    // enabled (a daemon on this machine) and without.
    for (const bool chooser : {true, false}) {
        for (const bool local : {true, false}) {
            SCOPED_TRACE(std::string(chooser ? "chooser" : "drop") + (local ? ", local" : ""));
            app.connection_target->server =
                local ? daemon.target().server : std::string("https://daemon.example:7443");
            if (chooser) {
                send(Message::TorrentFileChosen{path, false});
            } else {
                send(Message::FileDropped{path});
            }
            show();
            ASSERT_EQ(app.dialog, DialogKind::AddTorrent);
            ASSERT_EQ(focused(), child("add_name"));
            std::vector<QString> names;
            for (QWidget* w : tab_round()) {
                names.push_back(w->objectName());
            }
            std::vector<QString> expected = {QStringLiteral("check_row"),
                                             QStringLiteral("add_save_path"), QString(),
                                             QStringLiteral("add_submit")};
            if (local) {
                expected.push_back(QStringLiteral("create_from_folder"));
            }
            EXPECT_EQ(names, expected);
            key(Qt::Key_Escape);
        }
    }

    // Every dialog: one round reaches each of its controls.
    QTest::mouseClick(window->table(), Qt::LeftButton, {}, QPoint(400, 42));
    show();
    const std::vector<std::pair<const char*, Message>> openings = {
        {"set label", Message::ContextMenuAction{RowAction::SetLabel}},
        {"remove", Message::RemoveSelectedClicked{}},
        {"rename", Message::ContextMenuAction{RowAction::RenameFile}},
        {"servers", Message::OpenServers{}},
        {"add", Message::FileDropped{path}},
    };
    for (const auto& [name, opening] : openings) {
        SCOPED_TRACE(name);
        QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 42));
        show();
        send(opening);
        show();
        QWidget* frame = nullptr;
        for (QWidget* w = focused(); w != nullptr; w = w->parentWidget()) {
            if (w->property("role").toString() == QStringLiteral("dialog_box")) {
                frame = w;
            }
        }
        ASSERT_NE(frame, nullptr) << "the dialog opens with the focus inside";
        const std::vector<QWidget*> round = tab_round();
        for (QWidget* control : controls_of(frame)) {
            EXPECT_TRUE(reaches(round, control) || control == focused() ||
                        control == row_list_of(focused()))
                << control->objectName().toStdString() << " " << control->metaObject()->className();
        }
        key(Qt::Key_Escape);
    }
    for (const SettingsSection section : {SettingsSection::Connection, SettingsSection::Labels,
                                          SettingsSection::Storage, SettingsSection::Appearance}) {
        SCOPED_TRACE(static_cast<int>(section));
        send(Message::OpenSettings{});
        send(Message::SettingsSectionSelected{section});
        show();
        QWidget* frame = child("settings_tab_0")->window();
        for (QWidget* w = child("settings_tab_0"); w != nullptr; w = w->parentWidget()) {
            if (w->property("role").toString() == QStringLiteral("dialog_box")) {
                frame = w;
            }
        }
        child("settings_tab_0")->setFocus(Qt::TabFocusReason);
        const std::vector<QWidget*> round = tab_round();
        for (QWidget* control : controls_of(frame)) {
            EXPECT_TRUE(reaches(round, control) || control == child("settings_tab_0"))
                << control->objectName().toStdString();
        }
        key(Qt::Key_Escape);
    }
}

TEST_F(ListKeysFlowTest, AWheelBurstOnlyMovesAndBindsRows) {
    auto film = quillet::testing::demo_torrent("film", 4);
    const std::uint64_t id = daemon.add_torrent(film);
    daemon.with_state([id](quillet::testing::DaemonState& s) {
        for (int i = 0; i < 3000; ++i) {
            quillet::v1::TorrentTracker tracker;
            tracker.set_url("udp://t" + std::to_string(i) + ".example:80/announce");
            tracker.set_status(i % 2 == 0 ? "working" : "error");
            s.torrents[id].trackers.push_back(tracker);
        }
    });
    open_window(0);
    click_torrent(id);
    send(Message::DetailTabSelected{DetailTab::Trackers});
    show();
    auto* list = child<VirtualRowList>(QStringLiteral("tracker_scroll"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->row_count(), 100u);
    // Shows and hides of the row widgets, and widgets made or deleted, during the burst.
    struct Counter : QObject {
        int shown_or_hidden = 0;
        int children = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            const auto type = event->type();
            shown_or_hidden += type == QEvent::Show || type == QEvent::Hide ? 1 : 0;
            children += type == QEvent::ChildAdded || type == QEvent::ChildRemoved ? 1 : 0;
            return false;
        }
    } counter;
    const auto notch = [list](int angle) {
        const QPointF at(list->viewport()->width() / 2.0, list->viewport()->height() / 2.0);
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        QApplication::processEvents();
    };
    // A first run of notches fills the pool (an offset by part of a row shows one row more).
    for (int i = 0; i < 20; ++i) {
        notch(i < 10 ? -120 : 120);
    }
    list->viewport()->installEventFilter(&counter);
    for (QObject* row : list->viewport()->children()) {
        row->installEventFilter(&counter);
    }
    const std::size_t built = list->built_rows();
    EXPECT_EQ(built, list->pool_size());
    for (int i = 0; i < 400; ++i) {
        notch(i % 200 < 100 ? -120 : 120);
    }
    EXPECT_EQ(counter.shown_or_hidden, 0) << "no row is hidden or shown by a scroll";
    EXPECT_EQ(counter.children, 0) << "no row widget made or deleted";
    EXPECT_EQ(list->built_rows(), built);
    list->viewport()->removeEventFilter(&counter);
}

}  // namespace
}  // namespace quillet::view
