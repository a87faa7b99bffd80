// What a new user meets in the first minutes, from the user's action to what the window shows
// some seconds later, at the window's real size and in both languages: the first server saved
// in the Servers dialog connects the window, another server tested beside a connection leaves
// it alone, the empty table says why it is empty, and a right click loads the shown tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "table/widget/torrent_table.hpp"
#include "view/cell_list.hpp"
#include "view/detail_pane.hpp"
#include "view/elided_label.hpp"
#include "view/main_window.hpp"
#include "view/styles.hpp"
#include "view_fixture.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;
using view::MainWindow;
using view::TorrentTable;

const char* language_name(const ::testing::TestParamInfo<Language>& info) {
    return info.param == Language::English ? "English" : "Hungarian";
}

struct FirstMinutesTest : CoreFixture, ::testing::TestWithParam<Language> {
    std::unique_ptr<MainWindow> window;

    FirstMinutesTest() { view::testing::ensure_application(); }
    ~FirstMinutesTest() override { set_language(Language::English); }

    // Opens the window at its real size in the test's language, as the program shows it.
    void open_window() {
        set_language(GetParam());
        window = std::make_unique<MainWindow>([this](Message m) { send(std::move(m)); });
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        refresh();
    }
    // Lets the daemons answer, then shows the state, as the program does after each message.
    void refresh() {
        settle();
        window->sync(app);
        QApplication::processEvents();
        window->sync(app);
    }
    // Seconds of the program running: each tick's work is answered before the next.
    void run_seconds(int seconds) {
        for (int second = 0; second < seconds; ++second) {
            runtime.advance(std::chrono::seconds(1));
            refresh();
        }
    }
    template <class W = QWidget>
    W* child(const QString& name) {
        auto* found = window->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    template <class W = QWidget>
    W* child(const char* name) {
        return child<W>(QString::fromUtf8(name));
    }
    void click(const char* name) {
        auto* button = child<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        refresh();
    }
    // Types the four texts into the Servers dialog's editor, each replacing what was there.
    void fill_server_form(const std::string& name, const TestDaemon& daemon) {
        const std::string texts[] = {name, daemon.url(), daemon.ca_file(), daemon.token()};
        for (int field = 0; field < 4; ++field) {
            auto* edit = child<QLineEdit>(QStringLiteral("server_field_%1").arg(field));
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(edit->isVisible());
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(texts[field]));
        }
        window->sync(app);
    }

    TorrentTable& table() { return *window->table(); }
    std::vector<std::string> table_names() {
        std::vector<std::string> names;
        for (const Torrent& row : table().frame().rows) {
            names.push_back(row.name);
        }
        return names;
    }
    std::string hint() { return table().frame().empty_hint; }
    // Whether the table draws anything in the band where the empty list's hint stands.
    bool hint_drawn() {
        const QImage image = table().grab().toImage();
        const QRgb background = view::to_qcolor(theme::palette().background).rgb();
        for (int y = 80; y < 100; ++y) {
            for (int x = image.width() / 2 - 60; x < image.width() / 2 + 60; ++x) {
                if ((image.pixel(x, y) | 0xff000000u) != background) {
                    return true;
                }
            }
        }
        return false;
    }
    std::string status_line() {
        return child<view::ElidedLabel>("status_line")->full_text().toStdString();
    }
    void daemon_goes_down(int torrents);
};

INSTANTIATE_TEST_SUITE_P(BothLanguages, FirstMinutesTest,
                         ::testing::Values(Language::Hungarian, Language::English), language_name);

TEST_P(FirstMinutesTest, TheFirstServerSavedFromAnEmptyConfigFolderFillsTheTable) {
    TestDaemon daemon;
    for (const char* name : {"alpha", "beta", "gamma"}) {
        daemon.add_torrent(demo_torrent(name, 4));
    }
    platform.write_files = true;
    ASSERT_TRUE(std::filesystem::is_empty(dir.path()));
    app = App::create(platform, {}, app.config_path);
    runtime.spawn(boot_connect(app));
    open_window();
    ASSERT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_EQ(status_line(), kNoProfilesStatus);
    EXPECT_EQ(hint(), tr("Not connected"));

    fill_server_form("home", daemon);
    click("test_and_save");

    // No other click: the dialog has closed on the connection and the table shows the daemon's
    // torrents, seconds later too.
    EXPECT_FALSE(app.dialog.has_value()) << app.server_status;
    EXPECT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    EXPECT_EQ(table_names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(status_line(), "3 torrents (1-3)");
    run_seconds(3);
    EXPECT_EQ(table_names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(hint(), "");

    // What the next start reads: the server, pinned to the CA file's certificate, and active.
    Result<GuiConfig> saved = load_gui_config(app.config_path);
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_EQ(saved->profiles.size(), 1u);
    EXPECT_EQ(saved->profiles[0].fingerprint, fingerprint_of(daemon));
    EXPECT_EQ(saved->active, "home");
}

TEST_P(FirstMinutesTest, TestingAnotherServerLeavesTheTableOnTheConnectedOne) {
    // Two daemons with the same torrent ids and different names.
    TestDaemon a;
    TestDaemon b;
    for (const char* name : {"a-one", "a-two"}) {
        a.add_torrent(demo_torrent(name, 4));
    }
    for (const char* name : {"b-one", "b-two", "b-three"}) {
        b.add_torrent(demo_torrent(name, 4));
    }
    connect(a);
    open_window();
    ASSERT_EQ(table_names(), (std::vector<std::string>{"a-one", "a-two"}));

    click("sidebar_servers");
    ASSERT_EQ(app.dialog, DialogKind::Servers);
    fill_server_form("B", b);
    click("test_and_save");

    EXPECT_EQ(child<QLabel>("server_status")->text().toStdString(), tr_fmt("Saved {}", {"B"}));
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_EQ(app.config.active, "B") << "the next start connects to B";
    EXPECT_EQ(b.call_methods(), (std::vector<std::string>{"GetStatus"}));
    run_seconds(3);
    ASSERT_TRUE(app.connection_target.has_value());
    EXPECT_EQ(app.connection_target->server, a.url());
    EXPECT_EQ(table_names(), (std::vector<std::string>{"a-one", "a-two"}));
    EXPECT_EQ(b.call_methods(), (std::vector<std::string>{"GetStatus"}));
}

TEST_P(FirstMinutesTest, AServerTestedWhileTheWindowIsOfflineConnectsIt) {
    TestDaemon a;
    TestDaemon b;
    a.add_torrent(demo_torrent("a-one", 4));
    b.add_torrent(demo_torrent("b-one", 4));
    // The active server's CA file is gone: the window stays unconnected.
    GuiConfig config;
    config.profiles.push_back(profile_for(a, "A", true));
    config.profiles[0].ca = (dir.path() / "missing.pem").string();
    config.active = "A";
    start(config);
    open_window();
    ASSERT_FALSE(app.client.has_value());
    EXPECT_EQ(hint(), tr("Not connected"));

    click("sidebar_servers");
    fill_server_form("B", b);
    click("test_and_save");
    EXPECT_FALSE(app.dialog.has_value()) << app.server_status;
    EXPECT_EQ(table_names(), (std::vector<std::string>{"b-one"}));
    ASSERT_TRUE(app.connection_target.has_value());
    EXPECT_EQ(app.connection_target->server, b.url());
}

TEST_P(FirstMinutesTest, TheEmptyTableSaysWhyItIsEmpty) {
    TestDaemon daemon;
    pb::Label films;
    films.set_name("films");
    films.set_color("#3366ff");
    daemon.add_label(films);
    connect(daemon);
    open_window();
    EXPECT_EQ(table().frame().total, 0u);
    EXPECT_EQ(hint(), tr("No torrents yet; add a .torrent from the toolbar"));
    EXPECT_TRUE(hint_drawn());

    // Seeding torrents without a label: a search, a state and a label that match none of them.
    daemon.add_torrent(demo_torrent("alpha", 4));
    daemon.add_torrent(demo_torrent("beta", 4));
    click("Refresh");
    ASSERT_EQ(table_names(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(hint(), "");
    EXPECT_FALSE(hint_drawn());

    const struct {
        const char* what;
        std::function<void()> narrow;
        std::function<void()> widen;
    } filters[] = {
        {"search",
         [&] {
             click("Search");
             QTest::keyClicks(child<QLineEdit>("filter"), QStringLiteral("zzz"));
             runtime.advance(std::chrono::milliseconds(150));
             refresh();
         },
         [&] { click("Close search"); }},
        {"state", [&] { click("filter_downloading"); }, [&] { click("filter_all"); }},
        {"label", [&] { click("sidebar_label"); }, [&] { click("filter_all"); }},
    };
    for (const auto& filter : filters) {
        filter.narrow();
        EXPECT_EQ(table().frame().total, 0u) << filter.what;
        EXPECT_EQ(hint(), tr("No torrents match the search or filter")) << filter.what;
        EXPECT_TRUE(hint_drawn()) << filter.what;
        run_seconds(2);
        EXPECT_EQ(hint(), tr("No torrents match the search or filter")) << filter.what;
        filter.widen();
        EXPECT_EQ(table_names(), (std::vector<std::string>{"alpha", "beta"})) << filter.what;
        EXPECT_EQ(hint(), "") << filter.what;
    }
}

// Connected to a daemon with that many torrents, which then goes away: in none of the seconds
// that follow does the table read "No torrents yet".
void FirstMinutesTest::daemon_goes_down(int torrents) {
    auto daemon = std::make_unique<TestDaemon>();
    for (int i = 0; i < torrents; ++i) {
        daemon->add_torrent(demo_torrent("t" + std::to_string(i), 4));
    }
    connect(*daemon);
    open_window();
    ASSERT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_EQ(hint(), torrents == 0
                          ? std::string(tr("No torrents yet; add a .torrent from the toolbar"))
                          : std::string());

    daemon.reset();
    for (int second = 0; second < 5; ++second) {
        run_seconds(1);
        EXPECT_NE(hint(), tr("No torrents yet; add a .torrent from the toolbar")) << second;
        if (table().frame().total == 0) {
            EXPECT_EQ(hint(), tr("Not connected")) << second;
        }
    }
    EXPECT_FALSE(app.client.has_value());
    EXPECT_EQ(table().frame().total, 0u) << "the reconnect attempts start a new list";
    EXPECT_EQ(hint(), tr("Not connected"));
    EXPECT_TRUE(hint_drawn());
}

TEST_P(FirstMinutesTest, ADaemonWithoutTorrentsThatGoesDownIsNotConnected) {
    daemon_goes_down(0);
}

TEST_P(FirstMinutesTest, ADaemonWithTorrentsThatGoesDownIsNotConnected) {
    daemon_goes_down(3);
}

TEST_P(FirstMinutesTest, ARightClickLoadsTheShownTab) {
    TestDaemon daemon;
    for (const auto& [name, files] : {std::pair{"alpha", 2}, std::pair{"beta", 3}}) {
        const std::uint64_t id = daemon.add_torrent(demo_torrent(name, 4));
        daemon.with_state([&](DaemonState& s) {
            for (int i = 0; i < files; ++i) {
                pb::TorrentFile file;
                file.set_path(std::string(name) + "/f" + std::to_string(i));
                file.set_priority(4);
                s.torrents[id].files.push_back(file);
            }
        });
    }
    connect(daemon);
    open_window();
    view::DetailPane& pane = *window->detail_pane();
    for (QPushButton* button : child<QWidget>("detail_pane")->findChildren<QPushButton*>()) {
        if (button->text().toStdString() == tr("Files")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    refresh();
    ASSERT_EQ(app.detail_tab, DetailTab::Files);

    for (const auto& [row, name, files] : {std::tuple{0, "alpha", 2}, std::tuple{1, "beta", 3}}) {
        QTest::mouseClick(&table(), Qt::RightButton, {}, QPoint(400, 30 + 24 * row + 12));
        refresh();
        ASSERT_TRUE(app.row_menu.has_value()) << name;
        EXPECT_EQ(pane.currentWidget(), pane.file_list()) << name;
        ASSERT_EQ(pane.file_list()->row_count(), static_cast<std::size_t>(files)) << name;
        EXPECT_EQ(pane.file_list()->placed_row(0)[0].text.toStdString(), std::string(name) + "/f0");
    }
}

}  // namespace
}  // namespace quillet::testing
