// Connecting through the pin check, losing the connection and reconnecting, against the test
// daemon.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

struct ConnectionTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    ConnectionTest() {
        daemon.add_torrent(demo_torrent("alpha", 3));
        daemon.add_torrent(demo_torrent("beta", 4));
        daemon.add_torrent(demo_torrent("gamma", 5));
    }

    GuiConfig config_with(ServerProfile profile) {
        GuiConfig config;
        config.active = profile.name;
        config.profiles.push_back(std::move(profile));
        return config;
    }
};

TEST_F(ConnectionTest, PinnedActiveProfileConnectsAndLoadsTheFirstPage) {
    start(config_with(profile_for(daemon, "home", true)));
    EXPECT_EQ(app.connection_state, ConnectionState::Connecting);
    EXPECT_EQ(app.status, "Connecting to " + daemon.url() + "...");

    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_EQ(daemon.call_methods(),
              (std::vector<std::string>{"ListTorrents", "ListLabels", "GetDisks", "GetStatus",
                                        "GetStats"}));
    EXPECT_EQ(app.page.total, 3u);
    ASSERT_TRUE(app.daemon_status.has_value()) << "the status is fetched at once";
    EXPECT_EQ(app.daemon_status->torrent_count, 3u);
    EXPECT_EQ(app.status, "3 torrents (1-3)");
    // The tick, and the look at gui.toml that runs from the start.
    ASSERT_EQ(runtime.timer_count(), 2u);
    ASSERT_EQ(runtime.waiting_timers().size(), 2u);
    EXPECT_TRUE(runtime.waiting_timers()[0]->is<Message::GuiConfigCheckDue>());
    EXPECT_TRUE(runtime.waiting_timers()[1]->is<Message::Tick>());
    EXPECT_EQ(runtime.next_timer_in(), std::optional<std::chrono::nanoseconds>(1s));
    EXPECT_TRUE(app.activity.events.empty()) << "a first sighting records nothing";
    EXPECT_EQ(app.activity.last_state.size(), 3u);
}

TEST_F(ConnectionTest, ChangedPinAsksForTrustAndTrustingRepinsAndConnects) {
    ServerProfile profile = profile_for(daemon, "home", false);
    profile.fingerprint = "aa:bb";
    start(config_with(profile));
    EXPECT_EQ(app.status, "Certificate changed (was aa:bb)");
    ASSERT_TRUE(app.pending_certificate.has_value());
    EXPECT_EQ(app.pending_certificate->previous_fingerprint, "aa:bb");
    EXPECT_EQ(app.pending_certificate->fingerprint, fingerprint_of(daemon));
    EXPECT_TRUE(runtime.queued_work().empty());

    send(Message::TrustCertificate{});
    EXPECT_FALSE(app.pending_certificate.has_value());
    ASSERT_TRUE(runtime.run_next()) << "the save, made first";
    ASSERT_EQ(platform.saved_configs.size(), 1u);
    const GuiConfig& saved = platform.saved_configs[0].first;
    EXPECT_EQ(saved.profiles[0].fingerprint, fingerprint_of(daemon));
    EXPECT_EQ(saved.active, "home");
    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
}

TEST_F(ConnectionTest, UnpinnedProfileAsksForTrustAndRejectingConnectsNowhere) {
    start(config_with(profile_for(daemon, "home", false)));
    EXPECT_EQ(app.status, "Confirm the server certificate");
    ASSERT_TRUE(app.pending_certificate.has_value());
    EXPECT_FALSE(app.pending_certificate->previous_fingerprint.has_value());

    send(Message::RejectCertificate{});
    EXPECT_FALSE(app.pending_certificate.has_value());
    EXPECT_EQ(app.status, "Connection cancelled");
    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Idle);
    EXPECT_EQ(daemon.connections_accepted(), 0);
    EXPECT_TRUE(platform.saved_configs.empty());
}

TEST_F(ConnectionTest, CaFileErrorsStopBeforeAnyConnection) {
    ServerProfile profile = profile_for(daemon, "home", true);
    profile.ca = (dir.path() / "missing.pem").string();
    // Said in the user's language, naming the server, the file and where the path is mended.
    start(config_with(profile));
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        runtime.spawn(boot_connect(app));  // the start-up's pin check, in this language
        EXPECT_EQ(app.status,
                  tr_fmt("Not connected to {}: {}; fix the path in Servers → Edit",
                         {"home", tr_fmt("cannot read the CA file {}: {}",
                                         {profile.ca, tr("No such file or directory")})}));
        EXPECT_TRUE(runtime.queued_work().empty());
        EXPECT_FALSE(app.pending_certificate.has_value());
    }
    EXPECT_NE(app.status.find("Szerverek"), std::string::npos) << app.status;
    set_language(Language::English);
}

// Before any connection of the run was made, a failed attempt is retried as a lost one is.
// Only the first certificate of the CA file is trusted: a daemon whose certificate comes from a
// CA appended after it is not connected to, and is sent nothing, on the first attempt or later.
TEST_F(ConnectionTest, ACaAppendedAfterTheFirstReachesNoDaemon) {
    const TestCertificates& certs = test_certificates();
    TestDaemon::Options options = TestDaemon::Options::presenting(certs.unrelated_server);
    options.ca_pem = certs.ca.certificate_pem() + certs.unrelated_ca.certificate_pem();
    TestDaemon appended(std::move(options));
    appended.add_torrent(demo_torrent("alpha", 3));
    start(config_with(profile_for(appended, "home", true)));
    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Reconnecting);
    EXPECT_EQ(app.status,
              "Connection failed: transport error (only the first certificate of the CA file is "
              "trusted: CN=Quillet Test CA)");
    runtime.advance(1s);
    settle();
    EXPECT_NE(app.connection_state, ConnectionState::Connected);
    EXPECT_TRUE(appended.calls().empty()) << "the token went to a daemon of the appended CA";
}

TEST_F(ConnectionTest, AFailedFirstAttemptIsRetried) {
    ServerProfile profile = profile_for(daemon, "home", true);
    profile.server = "https://127.0.0.1:1";
    start(config_with(profile));
    settle();
    EXPECT_EQ(app.status, "Connection failed: transport error");
    EXPECT_EQ(app.connection_state, ConnectionState::Reconnecting);
    const auto waiting = runtime.waiting_timers();
    EXPECT_EQ(std::count_if(waiting.begin(), waiting.end(),
                            [](const Message* m) { return m->is<Message::ReconnectDue>(); }),
              1);
}

TEST_F(ConnectionTest, LostConnectionIsRetriedEverySecondUntilItWorksAgain) {
    connect(daemon);
    ASSERT_EQ(app.connection_state, ConnectionState::Connected);
    const std::uint64_t epoch = app.connection_epoch;

    // Every page query fails: each retry (on the same client, the daemon's start being known)
    // works, its first page fails, and the next attempt waits one second again.
    for (int round = 0; round < 3; ++round) {
        daemon.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
        send(Message::RefreshClicked{});
        settle();
        EXPECT_EQ(app.status, "Disconnected: Unavailable: gone; reconnecting...");
        EXPECT_EQ(app.connection_state, ConnectionState::Reconnecting);
        EXPECT_FALSE(app.client.has_value());
        EXPECT_TRUE(runtime.queued_work().empty());

        const auto waiting = runtime.waiting_timers();
        const auto reconnect = std::find_if(waiting.begin(), waiting.end(), [](const Message* m) {
            return m->is<Message::ReconnectDue>();
        });
        ASSERT_NE(reconnect, waiting.end());
        // Nothing happens before the second is up.
        const std::uint64_t before = app.connection_epoch;
        runtime.advance(999ms);
        EXPECT_EQ(app.connection_epoch, before);
        EXPECT_TRUE(runtime.queued_work().empty());
        runtime.advance(1ms);
        EXPECT_EQ(app.connection_epoch, before) << "the same daemon keeps the connection";
        EXPECT_EQ(app.status, "Connecting to " + daemon.url() + "...");
        runtime.run_next();  // the retry's page answers
        EXPECT_EQ(app.connection_state, ConnectionState::Connected);
    }
    settle();
    EXPECT_EQ(app.status, "3 torrents (1-3)");
    EXPECT_EQ(app.connection_epoch, epoch);
    EXPECT_FALSE(app.auto_reconnect);
}

TEST_F(ConnectionTest, AFailedReconnectSchedulesTheNextAttempt) {
    auto gone = std::make_unique<TestDaemon>();
    connect(*gone);
    ASSERT_EQ(app.connection_state, ConnectionState::Connected);
    const std::string url = gone->url();
    gone.reset();

    send(Message::RefreshClicked{});
    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Reconnecting);
    // The daemon's start is known: the retry makes the lost transport again on the same client,
    // which fails as the connection's loss again; the next attempt follows a second later.
    runtime.advance(1s);
    EXPECT_EQ(app.status, "Connecting to " + url + "...");
    settle();
    EXPECT_EQ(app.status.rfind("Disconnected: ", 0), 0u) << app.status;
    EXPECT_EQ(app.connection_state, ConnectionState::Reconnecting);
    runtime.advance(1s);
    EXPECT_EQ(app.status, "Connecting to " + url + "...");
}

TEST_F(ConnectionTest, ReconnectsTrustTheCaBytesThatThePinCheckVerified) {
    connect(daemon);
    ASSERT_EQ(app.connection_state, ConnectionState::Connected);
    // The CA file is swapped for another CA after the check: a reconnect must not pick it up.
    std::ofstream(daemon.ca_file(), std::ios::trunc)
        << test_certificates().unrelated_ca.certificate_pem();

    // A failed page query counts as a lost connection; the reconnect opens a new channel, whose
    // handshake is where a swapped CA would show.
    daemon.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
    send(Message::RefreshClicked{});
    settle();
    ASSERT_EQ(app.connection_state, ConnectionState::Reconnecting);
    runtime.advance(1s);
    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    EXPECT_EQ(app.status, "3 torrents (1-3)");
}

TEST_F(ConnectionTest, TheOlderOfTwoQuickSwitchesIsDropped) {
    TestDaemon other;
    GuiConfig config;
    config.profiles = {profile_for(other, "first", true), profile_for(daemon, "second", true)};
    Result<void> saved = save_gui_config(config, app.config_path);
    ASSERT_TRUE(saved.ok());
    app = App::create(platform, {}, app.config_path);
    app.dialog = DialogKind::Servers;

    send(Message::ConnectServerClicked{"first"});
    send(Message::ConnectServerClicked{"second"});
    // Each switch saves its active server first; the saves run in the order made.
    std::vector<Task::Perform> attempts;
    for (Task::Perform& work : runtime.take_work()) {
        if (work.name == "save_gui_config") {
            runtime.run(work);
        } else {
            attempts.push_back(std::move(work));
        }
    }
    ASSERT_EQ(attempts.size(), 2u);
    runtime.run(attempts[1]);  // the second switch answers first
    runtime.run(attempts[0]);  // the first one's client arrives late and is dropped
    settle();

    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_EQ(app.connection_target->server, daemon.url());
    EXPECT_EQ(app.config.active, "second");
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_TRUE(other.call_methods().empty());
    ASSERT_FALSE(daemon.call_methods().empty());
    EXPECT_EQ(daemon.call_methods()[0], "ListTorrents");
}

TEST_F(ConnectionTest, ASuccessfulConnectionClosesOnlyTheServersDialog) {
    start(config_with(profile_for(daemon, "home", true)));
    app.dialog = DialogKind::Settings;
    settle();
    EXPECT_EQ(app.dialog, DialogKind::Settings);

    // The user opens the Servers dialog while a reconnect is under way: the connection closes it.
    // (A window that does not know its daemon's start makes a new connection.)
    app.daemon_start.reset();
    daemon.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
    send(Message::RefreshClicked{});
    settle();
    ASSERT_EQ(app.connection_state, ConnectionState::Reconnecting);
    send(Message::OpenServers{});
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    runtime.advance(1s);
    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_FALSE(app.dialog.has_value());
}

TEST_F(ConnectionTest, ResultsOfThePreviousServerNeverShowAfterASwitch) {
    TestDaemon other;
    quillet::v1::Label label;
    label.set_name("old-server-label");
    other.add_label(label);
    GuiConfig config;
    config.profiles = {profile_for(other, "first", true), profile_for(daemon, "second", true)};
    config.active = "first";
    start(config);
    settle();
    ASSERT_EQ(app.connection_target->server, other.url());
    // Calls started on the first server (stamped with its epoch, as the runtime stamps what it
    // starts) whose answers are still on their way.
    Task late = Task::batch({refresh_status_task(*app.client), load_labels_task(*app.client),
                             load_disks_task(*app.client)});
    late.stamp_epoch(app.connection_epoch);

    send(Message::ConnectServerClicked{"second"});
    settle();
    ASSERT_EQ(app.connection_target->server, daemon.url());
    app.daemon_status.reset();
    app.settings.labels.reset();
    app.disks.clear();
    runtime.spawn(std::move(late));
    settle();
    EXPECT_FALSE(app.daemon_status.has_value());
    EXPECT_TRUE(app.settings.labels.empty());
    EXPECT_TRUE(app.disks.empty());

    // The same calls on the current server apply.
    runtime.spawn(refresh_status_task(*app.client));
    settle();
    ASSERT_TRUE(app.daemon_status.has_value());
    EXPECT_EQ(app.daemon_status->torrent_count, 3u);
}

TEST_F(ConnectionTest, StaleReconnectTimersAndResultsChangeNothing) {
    connect(daemon);
    const std::uint64_t epoch = app.connection_epoch;
    EXPECT_TRUE(app.update(Message::ReconnectDue{epoch}).is_none()) << "a client is present";
    EXPECT_TRUE(app.update(Message::ReconnectDue{epoch - 1}).is_none());
    EXPECT_TRUE(app.update(Message::Connected{epoch - 1, fail("transport error")}).is_none());
    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_TRUE(app.client.has_value());
}

// What a new connection to the same server ends, it ends at once: the settings page's progress
// notices, the import preview, the rate samples; a settings load it overtook is asked for again
// and its document is saveable under the new connection.
TEST_F(ConnectionTest, AReconnectEndsTheOldConnectionsWorkAndAsksForTheSettingsAgain) {
    GuiConfig config = config_with(profile_for(daemon, "home", true));
    config.lang = "en";
    start(config);
    settle();
    for (int second = 0; second < 5; ++second) {
        runtime.advance(1s);
        settle();
    }
    ASSERT_FALSE(app.work.rate_history.empty());
    send(Message::OpenSettings{});
    settle();
    send(Message::ImportStateDirChanged{"/var/lib/deluge"});
    send(Message::PreviewImportClicked{});
    settle();
    ASSERT_TRUE(app.settings.work.import_preview.has_value());
    send(Message::ScanWatchDirsClicked{});
    std::vector<Task::Perform> scan = runtime.take_work();
    ASSERT_EQ(app.settings.work.progress, "Scanning watch directories...");
    send(Message::SendTestNotificationClicked{});
    std::vector<Task::Perform> test = runtime.take_work();
    ASSERT_EQ(app.settings.work.progress, "Queueing a test delivery...");
    send(Message::ReloadConfigClicked{});
    std::vector<Task::Perform> load = runtime.take_work();
    ASSERT_FALSE(load.empty());
    const std::size_t loads = calls_of(daemon, "GetConfig").size();

    send(Message::ConnectServerClicked{"home"});  // Reconnect: the same server again
    EXPECT_EQ(app.settings.notice, "");
    EXPECT_FALSE(app.settings.work.import_preview.has_value());
    EXPECT_TRUE(app.work.rate_history.empty());
    settle();
    EXPECT_EQ(app.dialog, std::nullopt);
    // The Settings dialog was closed by the switch's own dialog, so nothing is asked for; with it
    // open a transport made again asks at once.
    send(Message::OpenSettings{});
    settle();
    send(Message::ReloadConfigClicked{});
    std::vector<Task::Perform> overtaken = runtime.take_work();
    ASSERT_FALSE(overtaken.empty());
    const std::size_t before = calls_of(daemon, "GetConfig").size();
    // A window that does not know its daemon's start makes a new connection.
    app.daemon_start.reset();
    daemon.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
    send(Message::RefreshClicked{});
    settle();
    runtime.advance(1s);
    settle();
    ASSERT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    EXPECT_EQ(calls_of(daemon, "GetConfig").size(), before + 1) << "asked for again";
    EXPECT_EQ(app.settings.document_epoch, app.connection_epoch);
    EXPECT_FALSE(app.settings.work.busy);

    // The old connection's answers change nothing now.
    for (auto* held : {&scan, &test, &load, &overtaken}) {
        for (const Task::Perform& perform : *held) {
            runtime.run(perform);
        }
    }
    settle();
    EXPECT_EQ(app.settings.document_epoch, app.connection_epoch);
    EXPECT_EQ(app.settings.notice.rfind("Loaded revision", 0), 0u) << app.settings.notice;
    EXPECT_GT(calls_of(daemon, "GetConfig").size(), loads);
}

}  // namespace
}  // namespace quillet::testing
