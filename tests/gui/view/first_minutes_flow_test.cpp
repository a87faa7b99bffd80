// What a new user meets in the first minutes, from the user's action to what the window shows
// some seconds later, at the window's real size and in both languages: the first server saved
// in the Servers dialog connects the window, another server tested beside a connection leaves
// it alone, the empty table says why it is empty, and a right click loads the shown tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "../app/core_fixture.hpp"
#include "certificates.hpp"
#include "closed_port.hpp"
#include "first_minutes_fixture.hpp"
#include "quillet/client/connect_diagnosis.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/detail_pane.hpp"
#include "screens/main_window.hpp"
#include "screens/servers_dialog.hpp"
#include "view_fixture.hpp"
#include "widgets/cell_list.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"
#ifdef QUILLET_HAVE_PROGRAM_PROBE
#include "program_probe.hpp"
#endif

namespace quillet::testing {
namespace {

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
    // Each input says what it is above it; the CA field shows its placeholder; nothing is being
    // checked, and the dialog's line says nothing.
    const char* const captions[] = {"Name", "Server URL", "CA certificate (PEM path)", "API token"};
    for (int field = 0; field < 4; ++field) {
        auto* caption = child<QLabel>(QStringLiteral("server_caption_%1").arg(field));
        auto* edit = child<QLineEdit>(QStringLiteral("server_field_%1").arg(field));
        ASSERT_TRUE(caption && edit);
        EXPECT_TRUE(caption->isVisible());
        EXPECT_EQ(caption->text().toStdString(), tr(captions[field]));
        EXPECT_LE(caption->mapTo(window.get(), QPoint(0, caption->height())).y(),
                  edit->mapTo(window.get(), QPoint(0, 0)).y());
        EXPECT_EQ(caption->mapTo(window.get(), QPoint(0, 0)).x(),
                  edit->mapTo(window.get(), QPoint(0, 0)).x());
    }
    auto* ca_field = child<QLineEdit>("server_field_2");
    EXPECT_EQ(ca_field->text(), QString());
    EXPECT_EQ(ca_field->placeholderText(), QStringLiteral("CA certificate (PEM path)"));
    EXPECT_EQ(child<QLabel>("server_status")->text(), QString());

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
    // The window is still on the first server: it is the current one, here and at the next start.
    EXPECT_EQ(app.config.active, "home");
    EXPECT_EQ(connect_buttons(), (std::vector<std::string>{"home:reconnect", "B:connect"}));
    ASSERT_FALSE(platform.saved_configs.empty());
    EXPECT_EQ(platform.saved_configs.back().first.active, "home");
    EXPECT_EQ(platform.saved_configs.back().first.profiles.size(), 2u);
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

// A test that fails says why, in the error colour and the user's language, so that a typing
// error can be told from a daemon that is down.
TEST_P(FirstMinutesTest, AFailedServerTestNamesItsCause) {
    TestDaemon good;
    good.add_torrent(demo_torrent("alpha", 4));
    TestDaemon unrelated(TestDaemon::Options::presenting(test_certificates().unrelated_server));
    TestDaemon other_host(TestDaemon::Options::presenting(test_certificates().other_host));
    const ClosedPort closed;
    const std::string port = std::to_string(good.port());
    const std::string ca = good.ca_file();
    const std::string token = good.token();
    const std::string at_closed = "127.0.0.1:" + std::to_string(closed.port());
    const std::string unrelated_at = "127.0.0.1:" + std::to_string(unrelated.port());
    connect(good);
    open_window();
    click("sidebar_servers");
    ASSERT_EQ(app.dialog, DialogKind::Servers);

    const struct {
        std::string url;
        std::string token;
        std::string reason;
        bool sends_nothing;
    } cases[] = {
        {unrelated.url(), token,
         tr_fmt("the certificate of {} was not issued by this CA file", {unrelated_at}), false},
        {other_host.url(), token, tr_fmt("the certificate is not for {}", {"127.0.0.1"}), false},
        {"https://" + at_closed, token, tr_fmt("nothing listening at {}", {at_closed}), false},
        {"https://lcoalhost.invalid:" + port, token,
         tr_fmt("no such host {}", {"lcoalhost.invalid"}), false},
        {"https://127.0.01:" + port, token, tr_fmt("the certificate is not for {}", {"127.0.01"}),
         false},
        {"127.0.0.1:" + port, token, std::string(tr("the server URL must start with https://")),
         true},
        {"htps://127.0.0.1:" + port, token,
         std::string(tr("the server URL must start with https://")), true},
        {good.url(), "wrong-token", std::string(tr("the daemon refused the API token")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const int accepted = good.connections_accepted();
        fill_server_texts("typo", c.url, ca, c.token);
        click("test_and_save");
        auto* line = child<QLabel>("server_status");
        EXPECT_EQ(line->text().toStdString(), tr_fmt("Test failed: {}", {c.reason}));
        EXPECT_EQ(text_colour(line), view::to_qcolor(theme::danger()));
        EXPECT_EQ(find_profile(app.config, "typo"), nullptr);
        if (c.sends_nothing) {
            EXPECT_EQ(good.connections_accepted(), accepted);
        }
    }
    // The window stayed where it was; a good test reads as before, in the quiet colour (a second
    // name for the server the window is on is saved, and the window stays on its own name).
    EXPECT_EQ(table_names(), (std::vector<std::string>{"alpha"}));
    fill_server_texts("again", good.url(), ca, token);
    click("test_and_save");
    auto* line = child<QLabel>("server_status");
    EXPECT_EQ(line->text().toStdString(),
              tr_fmt("Saved {}; the window stays on {}", {"again", "home"}));
    EXPECT_EQ(text_colour(line), view::to_qcolor(theme::text_faint()));
}

// A host or a network that no route leads to is named as such, not as a port where nothing
// listens. The kernel's refusal itself is met by the client's tests (in a network namespace of
// their own); here the diagnosis it gives reaches the dialog.
TEST_P(FirstMinutesTest, AnUnreachableHostOrNetworkIsNamedAsSuch) {
    TestDaemon good;
    connect(good);
    open_window();
    click("sidebar_servers");
    const std::string url = "https://10.9.0.1:7070";
    const struct {
        ConnectCause cause;
        std::string reason;
    } cases[] = {
        {ConnectCause::HostUnreachable, tr_fmt("the host {} cannot be reached", {"10.9.0.1"})},
        {ConnectCause::NetworkUnreachable,
         tr_fmt("no network route from this computer to {}", {"10.9.0.1"})},
        {ConnectCause::RouteProhibited,
         tr_fmt("this computer's routes or firewall refuse connections to {}", {"10.9.0.1"})},
        {ConnectCause::RouteBlackhole,
         tr_fmt("this computer's routes discard what is sent to {}", {"10.9.0.1"})},
    };
    for (const auto& c : cases) {
        fill_server_texts("far", url, good.ca_file(), good.token());
        QTest::mouseClick(child<QPushButton>("test_and_save"), Qt::LeftButton);
        // The test's own connection would wait on the network; it answers as the diagnosis
        // of that route does.
        ASSERT_FALSE(runtime.take_work().empty());
        send(Message::ServerTested{ServerProfile{"far", url, good.ca_file(), good.token(), {}}, "",
                                   fail("transport error"),
                                   ConnectDiagnosis{c.cause, "10.9.0.1", "", {}},
                                   app.connection_epoch});
        refresh();
        EXPECT_EQ(child<QLabel>("server_status")->text().toStdString(),
                  tr_fmt("Test failed: {}", {c.reason}));
    }
}

// A relative CA path typed in one working folder is saved absolute: the next start, from
// another folder, opens that server.
TEST_P(FirstMinutesTest, ARelativeCaPathOpensAtTheNextStartFromAnotherFolder) {
    TestDaemon daemon;
    daemon.add_torrent(demo_torrent("alpha", 4));
    TempDir first;
    TempDir second;
    first.write("quillet-data/tls-cert.pem", read_file(daemon.ca_file()));
    const std::filesystem::path before = std::filesystem::current_path();
    platform.write_files = true;
    std::filesystem::current_path(first.path());
    app = App::create(platform, {}, app.config_path);
    runtime.spawn(boot_connect(app));
    open_window();
    fill_server_texts("home", daemon.url(), "./quillet-data/tls-cert.pem", daemon.token());
    click("test_and_save");
    EXPECT_EQ(table_names(), (std::vector<std::string>{"alpha"})) << app.server_status;
    window.reset();

    std::filesystem::current_path(second.path());
    app = App::create(platform, {}, app.config_path);
    runtime.spawn(boot_connect(app));
    open_window();
    std::filesystem::current_path(before);
    EXPECT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    EXPECT_EQ(table_names(), (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(status_line().rfind("1 torrent", 0), 0u) << status_line();
    click("sidebar_servers");
    click_shown("edit");
    EXPECT_EQ(child<QLineEdit>("server_field_2")->text().toStdString(),
              (first.path() / "quillet-data" / "tls-cert.pem").string());
}

// The saved server's CA file was the wrong one (the daemon's own certificate, which passes).
// Correcting it in place shows the card with both fingerprints; Cancel goes back to the dialog
// with the server as it was, Trust tests the corrected file and its success pins it.
TEST_P(FirstMinutesTest, ACorrectedCaFileIsConfirmedOnTheCardThenSaved) {
    TestDaemon daemon;
    daemon.add_torrent(demo_torrent("alpha", 4));
    const std::string leaf = dir.write("leaf.pem", test_certificates().server.certificate_pem);
    platform.write_files = true;
    GuiConfig config;
    config.profiles.push_back(profile_for(daemon, "home", false));
    config.profiles[0].ca = leaf;
    ConnectionTarget leaf_target{daemon.url(), leaf, daemon.token(), std::nullopt};
    config.profiles[0].fingerprint = *ca_fingerprint(leaf_target);
    config.active = "home";
    start(config);
    open_window();
    ASSERT_EQ(table_names(), (std::vector<std::string>{"alpha"}));

    // The hex digits alone: the card splits a fingerprint over two lines.
    const auto hex_digits = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("[\\s:]"))).toStdString();
    };
    const auto correct_and_test = [&] {
        click("sidebar_servers");
        click_shown("edit");
        auto* ca = child<QLineEdit>("server_field_2");
        ca->setFocus();
        ca->selectAll();
        QTest::keyClicks(ca, QString::fromStdString(daemon.ca_file()));
        click("test_and_save");
    };
    correct_and_test();
    EXPECT_FALSE(app.dialog.has_value());
    auto* presented = child<QLabel>("presented_fingerprint");
    auto* pinned = child<QLabel>("pinned_fingerprint");
    ASSERT_TRUE(presented && pinned);
    EXPECT_TRUE(presented->isVisible());
    EXPECT_TRUE(pinned->isVisible());
    EXPECT_EQ(hex_digits(presented->text()),
              hex_digits(QString::fromStdString(fingerprint_of(daemon))));
    EXPECT_EQ(hex_digits(pinned->text()),
              hex_digits(QString::fromStdString(*config.profiles[0].fingerprint)));

    click("reject");
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_FALSE(presented->isVisible());
    EXPECT_EQ(child<QLabel>("server_status")->text().toStdString(),
              tr_fmt("Not saved; {} keeps its pinned certificate", {"home"}));
    Result<GuiConfig> kept = load_gui_config(app.config_path);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->profiles.at(0).ca, leaf);

    click("close_servers");
    correct_and_test();
    click("trust");
    run_seconds(2);
    auto* line = child<QLabel>("server_status");
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(text_colour(line), view::to_qcolor(theme::text_faint())) << app.server_status;
    Result<GuiConfig> saved = load_gui_config(app.config_path);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->profiles.at(0).ca, daemon.ca_file());
    EXPECT_EQ(saved->profiles.at(0).fingerprint, fingerprint_of(daemon));
    EXPECT_EQ(table_names(), (std::vector<std::string>{"alpha"}));
}

// The CA file's mistakes and the missing texts are told like every other failed test: in the
// error colour and the user's language.
TEST_P(FirstMinutesTest, TheCaFileAndTheRequiredTextsFailInTheErrorColour) {
    TestDaemon good;
    const std::string missing = (dir.path() / "gone.pem").string();
    const std::string empty = dir.write("empty.pem", "");
    connect(good);
    open_window();
    click("sidebar_servers");
    const struct {
        std::string url, ca, token, shown;
    } cases[] = {
        {good.url(), missing, good.token(),
         tr_fmt("Test failed: {}", {tr_fmt("cannot read the CA file {}: {}",
                                           {missing, tr("No such file or directory")})})},
        {good.url(), empty, good.token(),
         tr_fmt("Test failed: {}", {tr_fmt("{} holds no certificate", {empty})})},
        {good.url(), good.ca_file(), " ", std::string(tr("API token is required"))},
        {" ", good.ca_file(), good.token(), std::string(tr("Server URL and CA path are required"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        fill_server_texts("typo", c.url, c.ca, c.token);
        click("test_and_save");
        auto* line = child<QLabel>("server_status");
        EXPECT_EQ(line->text().toStdString(), c.shown);
        EXPECT_EQ(text_colour(line), view::to_qcolor(theme::danger()));
    }
}

#ifdef QUILLET_HAVE_PROGRAM_PROBE
// An address whose connection is never answered (its SYN is dropped, as by a host off the
// network) says so, with the time waited. One language: the wait is the connection's own.
TEST_P(FirstMinutesTest, AnAddressThatNeverAnswersSaysSo) {
    if (GetParam() == Language::English) {
        GTEST_SKIP() << "the English words are those of ConnectDiagnosis.TellsTheCausesApart";
    }
    DeadListener silent(DeadListener::Kind::kFullQueue);
    TestDaemon good;
    connect(good);
    open_window();
    click("sidebar_servers");
    fill_server_texts("far", silent.url(), good.ca_file(), good.token());
    click("test_and_save");
    const std::string place = silent.url().substr(std::string("https://").size());
    const std::string shown = child<QLabel>("server_status")->text().toStdString();
    bool matched = false;
    for (int seconds = 1; seconds <= 120 && !matched; ++seconds) {
        matched = shown == tr_fmt("Test failed: {}", {tr_fmt("no answer from {} within {} s",
                                                             {place, std::to_string(seconds)})});
    }
    EXPECT_TRUE(matched) << shown;
    EXPECT_EQ(text_colour(child<QLabel>("server_status")), view::to_qcolor(theme::danger()));
}

// The diagnosis tells a connection never answered from one refused and from a name that does
// not resolve.
TEST(ConnectDiagnosis, TellsTheCausesApart) {
    TestDaemon good;
    DeadListener silent(DeadListener::Kind::kFullQueue);
    // A port that is bound and not listening refuses, for as long as it is held.
    const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string refusing = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const struct {
        std::string url;
        ConnectCause cause;
        std::string place;
    } cases[] = {
        {silent.url(), ConnectCause::NoAnswer, silent.url().substr(8)},
        {"https://" + refusing, ConnectCause::NothingListening, refusing},
        {"https://lcoalhost.invalid:1", ConnectCause::NoSuchHost, "lcoalhost.invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const ConnectDiagnosis why = diagnose_connection({c.url, good.ca_file(), "t", std::nullopt},
                                                         std::chrono::milliseconds(1500));
        EXPECT_EQ(why.cause, c.cause);
        EXPECT_EQ(why.place, c.place);
        if (c.cause == ConnectCause::NoAnswer) {
            EXPECT_GE(why.waited, std::chrono::milliseconds(1400));
        }
    }
    ::close(bound);
}
#endif

// While a test is on its way neither another test nor a connection can start; closing the
// dialog lets go of the test, and its answer then changes no connection the user made.
TEST_P(FirstMinutesTest, ATestOnItsWayHoldsTheDialogsButtons) {
    TestDaemon a;
    TestDaemon b;
    a.add_torrent(demo_torrent("a-one", 4));
    b.add_torrent(demo_torrent("b-one", 4));
    GuiConfig config;
    config.profiles.push_back(profile_for(a, "A", true));
    config.profiles.push_back(profile_for(b, "B", true));
    config.active = "A";
    config.lang = GetParam() == Language::English ? "en" : "hu";
    start(config);
    open_window();
    ASSERT_EQ(table_names(), (std::vector<std::string>{"a-one"}));
    click("sidebar_servers");
    refresh();
    fill_server_texts("C", b.url(), b.ca_file(), b.token());
    QTest::mouseClick(child<QPushButton>("test_and_save"), Qt::LeftButton);
    std::vector<Task::Perform> test = runtime.take_work();
    window->sync(app);
    QApplication::processEvents();
    EXPECT_TRUE(view::is_busy(child<QPushButton>("test_and_save")));
    EXPECT_EQ(connect_buttons(), (std::vector<std::string>{"A:reconnect-", "B:connect-"}));

    click("close_servers");
    click("sidebar_servers");
    EXPECT_FALSE(view::is_busy(child<QPushButton>("test_and_save")));
    EXPECT_EQ(connect_buttons(), (std::vector<std::string>{"A:reconnect", "B:connect"}));
    for (QPushButton* button : window->findChildren<QPushButton*>("connect")) {
        if (button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    for (const Task::Perform& perform : test) {
        runtime.run(perform);
    }
    refresh();
    run_seconds(2);
    EXPECT_EQ(table_names(), (std::vector<std::string>{"b-one"}));
    EXPECT_EQ(app.config.active, "B");
    EXPECT_EQ(find_profile(app.config, "C"), nullptr);
    click("sidebar_servers");
    EXPECT_EQ(connect_buttons(), (std::vector<std::string>{"A:connect", "B:reconnect"}));
}

}  // namespace
}  // namespace quillet::testing
