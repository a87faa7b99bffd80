// What the window tells the user some seconds after they acted, through real widgets, the core
// and the test daemon: an outcome stays on the status bar for 8 seconds whatever the ticks'
// page results do, work in progress stays until its outcome, a switch of servers never shows
// the previous server's figures, and a label filter whose label is gone is dropped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include "../app/actions_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "screens/sidebar.hpp"
#include "view_fixture.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/torrent_table.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;

struct NoticesFlowTest : ActionsFixture, ::testing::Test {
    std::unique_ptr<view::MainWindow> window;

    NoticesFlowTest() {
        view::testing::ensure_application();
        platform.temp_dir = dir.path().string();
    }
    ~NoticesFlowTest() override { set_language(Language::English); }

    // Starts on the daemon in that language and opens the window at its real size.
    void open_window(const char* lang) {
        GuiConfig config;
        config.profiles.push_back(profile_for(daemon, "home", true));
        config.active = "home";
        config.lang = lang;
        open_window(config, parse_language(lang));
    }
    // Starts with that configuration and opens the window at its real size.
    void open_window(const GuiConfig& config, Language language) {
        start(config);
        set_language(language);  // the test run itself chooses English
        show();
        window = std::make_unique<view::MainWindow>([this](Message m) { send(std::move(m)); });
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        show();
    }
    // Lets the daemon answer, then draws the state as the runtime does after each turn.
    void show() {
        settle();
        if (window) {
            window->sync(app);
            QApplication::processEvents();
        }
    }
    // Lets whole seconds pass, each tick's page query answered.
    void wait_seconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            runtime.advance(std::chrono::seconds(1));
            show();
        }
    }
    std::string status_line() const {
        return window->findChild<view::ElidedLabel*>("status_line")->full_text().toStdString();
    }
    std::string label_text(QWidget* host, const char* name) const {
        if (auto* elided = host->findChild<view::ElidedLabel*>(name)) {
            return elided->full_text().toStdString();
        }
        return host->findChild<QLabel*>(name)->text().toStdString();
    }
    std::string all_count() const {
        return label_text(window->findChild<QWidget*>("filter_all"), "entry_count");
    }
    void click_button(const char* name) {
        auto* button = window->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        show();
    }
    void click_first_row() {
        QTest::mouseClick(window->table(), Qt::LeftButton, {}, QPoint(100, 30 + 12));
        show();
        ASSERT_EQ(app.selected_ids.size(), 1u);
    }
    // The count of the one label row on screen (rows being replaced linger hidden for a turn).
    std::string shown_label_count() const {
        for (auto* row : window->findChildren<view::SidebarLabelRow*>()) {
            if (view::testing::on_screen(row)) {
                return label_text(row, "entry_count");
            }
        }
        return "no row";
    }
    // The page status the status bar returns to: "N torrents (1-N)".
    bool shows_page_status() const {
        static const QRegularExpression page(QStringLiteral("^\\d+ torrents \\(1-\\d+\\)$"));
        return page.match(QString::fromStdString(status_line())).hasMatch();
    }
};

TEST_F(NoticesFlowTest, AFailedPauseStillReadsTwoTicksLaterAndTheRowsReturnAfterEightSeconds) {
    for (std::uint64_t id = 1; id <= 3; ++id) {
        add(id, 3);
    }
    open_window("en");
    EXPECT_EQ(status_line(), "3 torrents (1-3)");
    click_first_row();
    daemon.next_reply("PauseTorrent",
                      Reply::status(grpc::StatusCode::NOT_FOUND, "torrent 1 not found"));
    const std::size_t queries = page_queries();
    click_button("Pause selected");
    const std::string failure = "pause failed: 1: NotFound: torrent 1 not found";
    EXPECT_EQ(status_line(), failure);

    wait_seconds(2);
    EXPECT_GE(page_queries(), queries + 3) << "the re-query and two ticks' pages arrived";
    EXPECT_EQ(status_line(), failure);
    view::testing::save_shot(*window, "failed_pause_after_two_ticks");
    wait_seconds(6);  // exactly 8 seconds: still shown
    EXPECT_EQ(status_line(), failure);
    wait_seconds(1);
    EXPECT_EQ(status_line(), "3 torrents (1-3)");
}

// Each outcome as the user meets it in the default language, two ticks after the action, then
// the page status once the notice is over.
TEST_F(NoticesFlowTest, EveryKindOfOutcomeOutlastsTheTicksThatFollowIt) {
    for (std::uint64_t id = 1; id <= 3; ++id) {
        add(id, 3);
    }
    daemon.with_state([](DaemonState& state) {
        pb::TorrentFile file;
        file.set_path("t1/a.txt");
        state.torrents.at(1).files.push_back(file);
        state.torrents.at(1).torrent.set_save_path("/srv/elsewhere/t1");
        return 0;
    });
    const std::string good = dir.write("good.torrent", "d4:infod4:name1:gee");
    const auto add_file = [this](const std::string& path) {
        send(Message::FileDropped{path});
        send(Message::AddTorrentSubmitted{});
    };
    const auto row_action = [this](RowAction action) {
        right_click_row(0);
        send(Message::ContextMenuAction{action});
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::string shown;
    } cases[] = {
        {"a refused queue move",
         [&] {
             daemon.next_reply("MoveTorrent",
                               Reply::status(grpc::StatusCode::NOT_FOUND, "torrent 1 not found"));
             click_button("Move up in queue");
         },
         "Queue move failed: 1: NotFound: torrent 1 not found"},
        {"a refused label assignment",
         [&] {
             daemon.next_reply("SetTorrentLabel",
                               Reply::status(grpc::StatusCode::NOT_FOUND, "torrent 1 not found"));
             send(Message::AssignLabelClicked{std::string("linux")});
         },
         "Label update failed: 1: NotFound: torrent 1 not found"},
        {"a label list that did not load after an assignment",
         [&] {
             daemon.next_reply("ListLabels", Reply::status(grpc::StatusCode::UNAVAILABLE, "busy"));
             send(Message::AssignLabelClicked{std::nullopt});
         },
         "Cannot load labels: Unavailable: busy"},
        {"a refused add",
         [&] {
             daemon.next_reply("AddTorrent", Reply::status(grpc::StatusCode::INVALID_ARGUMENT,
                                                           "not a bencoded dict"));
             add_file(good);
         },
         "Add failed: InvalidArgument: not a bencoded dict"},
        {"a recheck the daemon refused",
         [&] {
             daemon.next_reply("RecheckTorrent",
                               Reply::status(grpc::StatusCode::NOT_FOUND, "torrent 1 not found"));
             row_action(RowAction::Recheck);
         },
         "Az újraellenőrzés nem sikerült: NotFound: torrent 1 not found"},
        {"an option switch", [&] { row_action(RowAction::ToggleSequential); },
         "Sorrendi letöltés bekapcsolva"},
        {"the folder of a torrent on the daemon host", [&] { row_action(RowAction::OpenFolder); },
         "/srv/elsewhere/t1 (a daemon gépén)"},
        {"a rename",
         [&] {
             row_action(RowAction::RenameFile);
             show();
             send(Message::RenameNameChanged{"b.txt"});
             send(Message::RenameSubmitted{});
         },
         "Fájl átnevezve"},
        {"a torrent created from a folder",
         [&] { send(Message::CreateFolderChosen{std::string("/srv/data")}); },
         "created data (0123456789abcdef0123456789abcdef01234567)"},
        {"an added torrent", [&] { add_file(good); }, "Added torrent 4"},
    };

    open_window("hu");
    for (const auto& c : cases) {
        click_first_row();
        c.act();
        show();
        wait_seconds(2);
        EXPECT_EQ(status_line(), c.shown) << c.what;
        EXPECT_TRUE(app.status.find(" torrents (") != std::string::npos)
            << c.what << ": the page results went on meanwhile (" << app.status << ")";
        wait_seconds(7);
        EXPECT_TRUE(shows_page_status()) << c.what << ": " << status_line();
        app.dialog.reset();  // the created torrent's add dialog
        show();
    }
}

TEST_F(NoticesFlowTest, CreatingStaysUntilItsOutcomeOrANewerNotice) {
    add(1, 3);
    open_window("en");
    send(Message::CreateFolderChosen{std::string("/srv/big")});
    std::vector<Task::Perform> creating = runtime.take_work();
    ASSERT_EQ(creating.size(), 1u) << "the CreateTorrent call, held as a long creation is";
    wait_seconds(30);
    EXPECT_EQ(status_line(), "creating big on the daemon…");

    runtime.run(creating[0]);
    show();
    EXPECT_EQ(status_line(), "created big (0123456789abcdef0123456789abcdef01234567)");
    app.dialog.reset();
    wait_seconds(9);
    EXPECT_EQ(status_line(), "1 torrents (1-1)");

    // A newer notice replaces it, and is over after its 8 seconds like any other.
    send(Message::CreateFolderChosen{std::string("/srv/big")});
    creating = runtime.take_work();
    click_first_row();
    right_click_row(0);
    send(Message::ContextMenuAction{RowAction::ToggleSequential});
    show();
    EXPECT_EQ(status_line(), "Sequential download on");
    wait_seconds(9);
    EXPECT_EQ(status_line(), "1 torrents (1-1)");
    runtime.run(creating[0]);
    show();
    EXPECT_EQ(status_line(), "created big (0123456789abcdef0123456789abcdef01234567)");
}

TEST_F(NoticesFlowTest, AfterASwitchTheSidebarAndStatusBarNeverShowThePreviousServer) {
    daemon.add_demo_torrents(3000);
    pb::GetDisksResponse disks;
    auto* disk = disks.add_disks();
    disk->set_free_bytes(1 << 30);
    auto* zone = disk->add_zones();
    zone->set_path("/srv/zone");
    zone->set_label("linux");
    daemon.set_canned("GetDisks", disks);
    TestDaemon small;
    for (int i = 0; i < 50; ++i) {
        small.add_torrent(demo_torrent("s" + std::to_string(i), 3));
    }

    GuiConfig config;
    config.profiles.push_back(profile_for(daemon, "big", true));
    config.profiles.push_back(profile_for(small, "small", true));
    config.active = "big";
    open_window(config, Language::Hungarian);
    EXPECT_EQ(all_count(), "3000") << "the status is fetched as soon as the connection is made";
    auto* labels = window->findChild<QWidget*>("sidebar_labels");
    auto* disks_entry = window->findChild<QWidget*>("sidebar_disks");
    auto* torrent_count = window->findChild<QLabel*>("torrent_count");
    EXPECT_TRUE(labels->isVisible());
    EXPECT_TRUE(disks_entry->isVisible());
    EXPECT_TRUE(torrent_count->text().startsWith("3000"));

    // The Servers dialog's "Connect" on the other server; every step after it is drawn.
    send(Message::ConnectServerClicked{"small"});
    std::size_t steps = 0;
    do {
        window->sync(app);
        QApplication::processEvents();
        ++steps;
        EXPECT_NE(all_count(), "3000") << "step " << steps;
        EXPECT_FALSE(torrent_count->text().startsWith("3000")) << "step " << steps;
        EXPECT_FALSE(labels->isVisible()) << "step " << steps;
        EXPECT_FALSE(disks_entry->isVisible()) << "step " << steps;
    } while (runtime.run_next());
    EXPECT_GT(steps, 3u);
    EXPECT_EQ(all_count(), "50") << "without waiting for the fifth tick";
    EXPECT_TRUE(torrent_count->text().startsWith("50"));
    EXPECT_EQ(status_line(), "50 torrents (1-50)");
}

// A pause on its way to a frozen server, a switch to another server with the same torrent ids,
// then the first ends: the second's window says the pause was not sent and shows its own rows,
// nothing is selected, and the next Delete removes nothing there.
TEST_F(NoticesFlowTest, ALateFailureOfThePreviousServerLeavesTheNextOneAlone) {
    for (std::uint64_t id = 1; id <= 3; ++id) {
        add(id, 3);
    }
    TestDaemon second;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        pb::Torrent torrent = demo_torrent("second-" + std::to_string(id), 3);
        torrent.set_id(id);
        second.add_torrent(torrent);
    }
    GuiConfig config;
    config.profiles.push_back(profile_for(daemon, "first", true));
    config.profiles.push_back(profile_for(second, "second", true));
    config.active = "first";
    open_window(config, Language::English);
    click_first_row();
    daemon.next_reply("PauseTorrent", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
    QTest::mouseClick(window->findChild<QPushButton*>("Pause selected"), Qt::LeftButton);
    std::vector<Task::Perform> on_its_way = runtime.take_work();
    ASSERT_EQ(on_its_way.size(), 1u);

    send(Message::ConnectServerClicked{"second"});
    show();
    ASSERT_EQ(status_line(), "3 torrents (1-3)");
    for (const Task::Perform& perform : on_its_way) {
        runtime.run(perform);  // the first server's pause ends now
    }
    show();
    // It says what it did not do, and nothing more: rows, states and selection stay the second's.
    EXPECT_EQ(status_line(), "pause: 1 not sent (the connection changed)");
    EXPECT_EQ(app.page.torrents.at(0).name, "second-1");
    EXPECT_EQ(app.page.torrents.at(0).state, TorrentState::Downloading);
    EXPECT_TRUE(app.selected_ids.empty());

    QTest::keyClick(window->windowHandle(), Qt::Key_Delete);
    show();
    EXPECT_EQ(status_line(), "Select torrents to remove");
    wait_seconds(2);
    for (const std::string& method : second.call_methods()) {
        EXPECT_NE(method, "RemoveTorrent");
        EXPECT_NE(method, "PauseTorrent");
    }
}

// A filter on a label that another client deleted: the list does not stay empty under a filter
// that nothing in the sidebar highlights.
TEST_F(NoticesFlowTest, AFilterOnALabelThatIsGoneIsDroppedAndTheListStartsAgain) {
    for (std::uint64_t id = 1; id <= 4; ++id) {
        add(id, 3);
    }
    const auto label_exists = [this](bool exists) {
        daemon.with_state([exists](DaemonState& state) {
            state.labels.clear();
            if (exists) {
                pb::Label label;
                label.set_name("linux");
                state.labels.push_back(label);
            }
            for (auto& [id, record] : state.torrents) {
                record.torrent.set_label(exists && id <= 2 ? "linux" : "");
            }
            return 0;
        });
    };
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"a delete the daemon answers with not found",
         [this] {
             // Deletes go out under the connection the Settings dialog read the document under.
             send(Message::OpenSettings{});
             show();
             send(Message::LabelSelected{"linux"});
             send(Message::DeleteLabelConfirmed{});
             show();
             send(Message::CloseDialog{});
         }},
        {"a label list reloaded without it",
         [this] {
             click_first_row();
             send(Message::AssignLabelClicked{std::nullopt});
         }},
    };
    label_exists(true);
    open_window("en");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        label_exists(true);
        click_first_row();
        send(Message::AssignLabelClicked{std::string("linux")});  // the list is read again
        show();
        QPushButton* row = nullptr;  // rows of an earlier list wait hidden for their deletion
        for (auto* listed : window->findChildren<QPushButton*>("sidebar_label")) {
            row = listed->isVisible() ? listed : row;
        }
        ASSERT_NE(row, nullptr) << "the sidebar lists the label";
        QTest::mouseClick(row, Qt::LeftButton);
        show();
        ASSERT_EQ(app.label_filter, "linux");
        ASSERT_EQ(app.page.total, 2u);

        label_exists(false);  // another client deletes the label
        c.act();
        show();
        EXPECT_TRUE(app.label_filter.empty());
        const pb::ListTorrentsRequest asked = page_requests_of(daemon).back();
        EXPECT_EQ(asked.label(), "");
        EXPECT_EQ(asked.offset(), 0u);
        EXPECT_TRUE(window->findChild<QWidget*>("filter_all")->property("selected").toBool());
        for (auto* listed : window->findChildren<QPushButton*>("sidebar_label")) {
            EXPECT_FALSE(listed->isVisible()) << "the label is no longer listed";
        }
        EXPECT_EQ(app.page.torrents.size(), 4u);
        wait_seconds(9);
        EXPECT_EQ(status_line(), "4 torrents (1-4)");
    }
}

TEST_F(NoticesFlowTest, WithoutAConnectionTheSidebarShowsNoCountsAndNoDisks) {
    daemon.add_demo_torrents(30);
    pb::Label linux_label;
    linux_label.set_name("linux");
    linux_label.set_color("#0090ff");
    daemon.add_label(linux_label);
    pb::GetDisksResponse disks;
    auto* disk = disks.add_disks();
    disk->set_free_bytes(1 << 30);
    disk->add_zones()->set_path("/srv/zone");
    daemon.set_canned("GetDisks", disks);
    open_window("hu");
    auto* disks_entry = window->findChild<QWidget*>("sidebar_disks");
    const auto label_count = [&] { return shown_label_count(); };
    ASSERT_EQ(all_count(), "30");
    ASSERT_TRUE(disks_entry->isVisible());
    ASSERT_NE(label_count(), "");

    // The connection is lost: until it is back, no figure of the daemon stands in the sidebar.
    daemon.next_reply("ListTorrents",
                      Reply::status(grpc::StatusCode::UNAVAILABLE, "failed to connect"));
    send(Message::RefreshClicked{});
    show();
    ASSERT_FALSE(app.client.has_value()) << app.status;
    EXPECT_EQ(all_count(), "");
    EXPECT_EQ(label_count(), "");
    EXPECT_FALSE(disks_entry->isVisible());
    for (const char* name : {"filter_downloading", "filter_seeding", "filter_paused"}) {
        EXPECT_EQ(label_text(window->findChild<QWidget*>(name), "entry_count"), "") << name;
    }

    // Reconnected, they are back.
    wait_seconds(1);
    ASSERT_TRUE(app.client.has_value()) << status_line();
    EXPECT_EQ(all_count(), "30");
    EXPECT_NE(label_count(), "");
    EXPECT_TRUE(disks_entry->isVisible());
}

TEST_F(NoticesFlowTest, LabelCountsFollowAnAddALabelChangeAndARemove) {
    for (int i = 0; i < 3; ++i) {
        daemon.add_torrent(demo_torrent("plain " + std::to_string(i), 3));
    }
    pb::Label linux_label;
    linux_label.set_name("linux");
    linux_label.set_color("#0090ff");
    daemon.add_label(linux_label);
    open_window("en");
    const auto linux_count = [&] { return shown_label_count(); };
    ASSERT_EQ(linux_count(), "0");

    // An add with the label.
    const std::string path = dir.write("labelled.torrent", "d4:infod4:name8:labelledee");
    send(Message::FileDropped{path});
    send(Message::AddLabelChosen{"linux"});
    show();
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent);
    click_button("add_submit");
    EXPECT_EQ(linux_count(), "1") << status_line();

    // The label given to all four, then taken from the new one, without opening Settings.
    send(Message::KeyPressed{std::string("a"), kCtrlModifier});
    send(Message::AssignLabelClicked{std::string("linux")});
    show();
    EXPECT_EQ(linux_count(), "4") << status_line();
    click_first_row();
    send(Message::AssignLabelClicked{std::nullopt});
    show();
    EXPECT_EQ(linux_count(), "3") << status_line();

    // A remove of two labelled torrents.
    send(Message::KeyPressed{std::string("a"), kCtrlModifier});
    show();
    QTest::mouseClick(window->table(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 30 + 12));
    QTest::mouseClick(window->table(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(100, 30 + 24 + 12));
    show();
    ASSERT_EQ(app.selected_ids.size(), 2u);
    send(Message::RemoveSelectedClicked{});
    send(Message::RemoveConfirmed{});
    show();
    ASSERT_EQ(daemon.torrents().size(), 2u) << status_line();
    std::size_t labelled = 0;
    for (const pb::Torrent& torrent : daemon.torrents()) {
        labelled += torrent.label() == "linux" ? 1 : 0;
    }
    EXPECT_EQ(linux_count(), std::to_string(labelled)) << status_line();
    EXPECT_LT(labelled, 3u);
}

}  // namespace
}  // namespace quillet::testing
