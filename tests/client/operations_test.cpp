// The single-call operations and the probe: what each sends and what it makes of the answer.
#include <gtest/gtest.h>

#include <future>

#include "quillet/client/operations.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

using testing::Reply;
using testing::TestDaemon;
namespace pb = ::quillet::v1;

// Each test gets a daemon and a connected client of its own, since gtest builds a new fixture
// object per test. Recorded calls and daemon state therefore start afresh, and a test may index
// the calls from 0: connecting records none.
class OperationsTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps gtest from running the test body, which is why the tests
    // dereference the client without checking it.
    void SetUp() override {
        auto connected = connect_daemon(daemon.target());
        ASSERT_TRUE(connected.ok()) << connected.error();
        client.emplace(std::move(*connected));
    }
    // Declared before the client because members are destroyed in reverse order: the client goes
    // first, while its daemon still exists.
    TestDaemon daemon;
    std::optional<DaemonClient> client;
};

// The whole struct is compared, so a field that is lost or mixed up fails the test. The blocklist
// error and refresh time are set on the daemon but have no counterpart in the expected value.
TEST_F(OperationsTest, StatusKeepsEverythingButTheBlocklistRefresh) {
    daemon.with_state([](testing::DaemonState& s) {
        s.status.set_free_space_bytes(5'000'000'000);
        s.status.set_scheduler_enabled(true);
        s.status.set_scheduler_level("green");
        s.status.set_scheduler_next_unix(1'700'000'000);
        s.status.set_blocklist_ranges(12);
        s.status.set_blocklist_error("refresh failed");
        s.status.set_blocklist_refreshed_unix(1'600'000'000);
    });
    // The counts and the rate are not set in the status above; they come from this one torrent.
    // State 3 counts as downloading and active, so both counts are 1 and the total rate is 100.
    pb::Torrent t;
    t.set_state(3);
    t.set_download_rate(100);
    daemon.add_torrent(t);
    auto status = fetch_status(*client);
    ASSERT_TRUE(status.ok()) << status.error();
    DaemonStatus expected;
    expected.torrent_count = 1;
    expected.download_rate = 100;
    expected.free_space_bytes = 5'000'000'000;
    expected.downloading_count = 1;
    expected.active_count = 1;
    expected.scheduler_enabled = true;
    expected.scheduler_level = "green";
    expected.scheduler_next_unix = 1'700'000'000;
    expected.blocklist_ranges = 12;
    EXPECT_EQ(*status, expected);
}

TEST_F(OperationsTest, ListsComeInTheDaemonsOrderAndEmptyListsAreNoError) {
    EXPECT_TRUE(fetch_labels(*client)->empty());
    EXPECT_TRUE(fetch_auto_add_status(*client)->empty());
    pb::Torrent t;
    // The torrent exists but has no files, so its list comes back as an empty value and not as an
    // error.
    const auto id = daemon.add_torrent(t);
    EXPECT_TRUE(fetch_torrent_files(*client, id)->empty());

    // A label entry without its label stands for the default label with its own count.
    pb::ListLabelsResponse labels;
    labels.add_labels()->mutable_label()->set_name("linux");
    labels.add_labels()->set_torrent_count(4);
    daemon.next_reply("ListLabels", Reply::raw(labels.SerializeAsString()));
    auto entries = fetch_labels(*client);
    ASSERT_TRUE(entries.ok()) << entries.error();
    const auto rows = collect_label_rows(*entries);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label.name, "linux");
    EXPECT_EQ(rows[1], (LabelRow{Label{}, 4}));

    pb::GetAutoAddStatusResponse dirs;
    // Sent with b before a, so that sorting by path anywhere on the way would be noticed.
    for (const char* path : {"/watch/b", "/watch/a"}) {
        auto* d = dirs.add_dirs();
        d->set_path(path);
        d->set_enabled(true);
        d->set_label("l");
        d->set_move_to("/done");
        // The numbers 1 to 6 all differ, so two swapped counters cannot pass the comparison with
        // the row below.
        d->set_pending(1);
        d->set_added(2);
        d->set_duplicates(3);
        d->set_invalid(4);
        d->set_last_error("e");
        d->set_last_scan_unix(5);
        d->set_deferred(6);
    }
    daemon.set_canned("GetAutoAddStatus", dirs);
    auto watch = fetch_auto_add_status(*client);
    ASSERT_TRUE(watch.ok()) << watch.error();
    ASSERT_EQ(watch->size(), 2u);
    EXPECT_EQ((*watch)[0],
              (WatchDirStatusRow{"/watch/b", true, "l", "/done", 1, 2, 3, 4, "e", 5, 6}));
    EXPECT_EQ((*watch)[1].path, "/watch/a");
}

// The daemon holds 40 runs and the client asks for 30, which gives t0 to t29 in the daemon's
// order. The ids from 900 up have no place in the expected row, and its two closing flags are
// false because the runs never set them.
TEST_F(OperationsTest, HookStatusAsksForThirtyAndDropsTorrentIds) {
    daemon.with_state([](testing::DaemonState& s) {
        s.hook_pending = 2;
        for (int i = 0; i < 40; ++i) {
            pb::HookRun run;
            run.set_event("completed");
            run.set_torrent_id(900 + i);
            run.set_torrent_name("t" + std::to_string(i));
            run.set_command("notify");
            run.set_exit_code(-1);
            run.set_stdout("out");
            run.set_stderr("err");
            run.set_duration_ms(12);
            run.set_at_unix(99);
            s.hook_runs.push_back(run);
        }
    });
    auto status = fetch_hook_status(*client, 30);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->pending, 2u);
    ASSERT_EQ(status->runs.size(), 30u);
    EXPECT_EQ(status->runs[0],
              (HookRunRow{"completed", "t0", "notify", "out", "err", 12, 99, -1, false, false}));
    EXPECT_EQ(status->runs[29].torrent_name, "t29");
    // The limit must be in the request itself: cutting a longer answer down to 30 on the client
    // would pass the checks above but not this one.
    EXPECT_EQ(daemon.calls().at(0).as<pb::GetHookStatusRequest>().limit(), 30u);
}

TEST_F(OperationsTest, ImportPreviewSendsTheSourceAndTheTextsUnchanged) {
    ASSERT_TRUE(fetch_import_preview(*client, "", "").ok());
    ASSERT_TRUE(fetch_import_preview(*client, " /state ", "/plugins").ok());
    const auto calls = daemon.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Protobuf leaves empty strings out, so only the source is sent: tag 0x0a for field 1, length
    // 6 and six letters, 8 bytes in all. The literal is split because the d and e of the word are
    // hex digits and would otherwise be read as part of the \x06 escape.
    EXPECT_EQ(calls[0].request, std::string("\x0a\x06"
                                            "deluge",
                                            8));
    const auto second = calls[1].as<pb::ImportPreviewRequest>();
    EXPECT_EQ(second.source(), "deluge");
    // The spaces around the path must survive, so trimming is not the client's business.
    EXPECT_EQ(second.state_dir(), " /state ");
    EXPECT_EQ(second.plugin_config_dir(), "/plugins");
}

TEST(Probe, ConnectsOnItsOwnAndMakesOneStatusCall) {
    TestDaemon daemon;
    auto status = probe_server(daemon.target());
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStatus"}));

    ConnectionTarget missing_ca = daemon.target();
    // The CA file is read before any connection is made, so this probe adds nothing to the
    // connection count checked at the end.
    missing_ca.ca = (daemon.dir() / "nope.pem").string();
    auto no_ca = probe_server(missing_ca);
    ASSERT_FALSE(no_ca.ok());
    // With position 0, rfind can match only at the start, so this checks the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(no_ca.error().rfind("cannot read CA ", 0), 0u) << no_ca.error();

    ConnectionTarget bad_token = daemon.target();
    // A line break is not allowed in a header value, so the call fails on the client's side after
    // the connection is made.
    bad_token.token = "secret\n";
    auto refused = probe_server(bad_token);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Internal: invalid bearer token");
    EXPECT_EQ(daemon.calls().size(), 1u);         // neither reached the daemon
    EXPECT_EQ(daemon.connections_accepted(), 2);  // the bad-token probe did connect
}

TEST(Probe, ConcurrentProbesUseConnectionsOfTheirOwn) {
    TestDaemon daemon;
    auto main_client = connect_daemon(daemon.target());
    ASSERT_TRUE(main_client.ok());
    ASSERT_TRUE(fetch_status(*main_client).ok());
    std::vector<std::future<Result<DaemonStatus>>> probes;
    for (int i = 0; i < 3; ++i) {
        // The async policy gives each probe a thread of its own; the default policy could defer
        // them all until get() and run them one after another.
        probes.push_back(
            std::async(std::launch::async, [&] { return probe_server(daemon.target()); }));
    }
    for (auto& probe : probes) {
        EXPECT_TRUE(probe.get().ok());
    }
    // One connection for the main client and one for each of the three probes; a shared channel
    // would give fewer.
    EXPECT_EQ(daemon.connections_accepted(), 4);
    ASSERT_TRUE(fetch_status(*main_client).ok());  // still on its own connection
    EXPECT_EQ(daemon.connections_accepted(), 4);
}

}  // namespace
}  // namespace quillet
