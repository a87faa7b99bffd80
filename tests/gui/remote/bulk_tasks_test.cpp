// The loops over the selection: one call per torrent in the given order, failures collected.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillet/client/binding.hpp"
#include "quillet/client/call.hpp"
#include "remote_fixture.hpp"

namespace quillet::testing {
namespace {

using BulkTasks = RemoteTaskTest;

constexpr std::uint64_t kMissing = 5'000'000'000ull;  // no such torrent; above 32 bits

TEST_F(BulkTasks, BulkActionsCallEachIdInOrderAndGoOnAfterAFailure) {
    const struct {
        BulkAction action;
        std::string method;
        bool delete_data;
    } cases[] = {
        {BulkAction::Pause, "PauseTorrent", false},
        {BulkAction::Resume, "ResumeTorrent", false},
        {BulkAction::Remove, "RemoveTorrent", false},
        {BulkAction::RemoveWithData, "RemoveTorrent", true},
    };
    for (const auto& c : cases) {
        daemon.clear_calls();
        const auto first = add_torrent("first");
        const auto third = add_torrent("third");
        BulkSnapshot snapshot;
        snapshot.total = 77;
        snapshot.selected_ids = {first, third};
        const auto done =
            run(bulk_action_task(*client, {first, kMissing, third}, snapshot, c.action));
        const auto& result = as<Message::BulkActionDone>(done);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.snapshot.total, 77u);
        EXPECT_EQ(result.snapshot.selected_ids, snapshot.selected_ids);
        EXPECT_EQ(result.errors,
                  (std::vector<std::string>{"5000000000: NotFound: torrent 5000000000 not found"}))
            << c.method;
        const auto calls = daemon.calls();
        ASSERT_EQ(calls.size(), 3u) << c.method;
        const std::uint64_t order[] = {first, kMissing, third};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(calls[i].method, c.method);
            const auto sent = calls[i].as<pb::RemoveTorrentRequest>();  // id and the flag
            EXPECT_EQ(sent.id(), order[i]);
            EXPECT_EQ(sent.delete_data(), c.delete_data);
        }
    }
    // Nothing to do: no call, no failure.
    daemon.clear_calls();
    EXPECT_TRUE(run_bulk_action(*client, {}, BulkAction::Pause).empty());
    EXPECT_TRUE(daemon.calls().empty());
}

TEST_F(BulkTasks, EveryFailureIsListedInCallOrder) {
    daemon.next_reply("PauseTorrent", Reply::status(grpc::StatusCode::UNAVAILABLE, "a"));
    daemon.next_reply("PauseTorrent", Reply::no_message());
    const auto failures = run_bulk_action(*client, {1, 2}, BulkAction::Pause);
    EXPECT_EQ(failures, (std::vector<std::string>{"1: Unavailable: a",
                                                  "2: Internal: Missing response message."}));
}

// A bulk action asks the daemon who it is before its first torrent, and again after a call that
// fails as a lost transport does; it goes on only with the daemon it was decided for.
TEST_F(BulkTasks, AfterAnUnavailableCallABulkActionGoesOnOnlyWithTheSameDaemon) {
    using namespace std::chrono_literals;
    const std::uint64_t ids[] = {add_torrent("a"), add_torrent("b"), add_torrent("c")};
    const auto id = [&](std::size_t i) { return std::to_string(ids[i]) + ": "; };
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "restarted" : "same daemon");
        const auto started = std::chrono::steady_clock::now() - 1000s;
        daemon.with_state([&](DaemonState& s) { s.started_at = started; });
        auto key = std::make_shared<ConnectionKey>();
        key->live = 1;
        const auto start = wait_for(fetch_daemon_start_async(*client));
        ASSERT_TRUE(start.ok() && start->has_value());
        const DaemonClient bound = client->bound(CallBinding{key, 1, **start});
        if (restarted) {
            daemon.with_state(
                [](DaemonState& s) { s.started_at = std::chrono::steady_clock::now(); });
        }
        daemon.clear_calls();
        daemon.next_reply("PauseTorrent", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
        const auto failures = run_bulk_action(bound, {ids[0], ids[1], ids[2]}, BulkAction::Pause);
        if (restarted) {
            // The action's first confirmation meets the other daemon: nothing is sent.
            EXPECT_EQ(failures, (std::vector<std::string>{id(0) + std::string(kDaemonChangedError),
                                                          id(1) + std::string(kNotSentError),
                                                          id(2) + std::string(kNotSentError)}));
            EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStats"}));
        } else {
            // The confirmation in hand no longer counts after the lost transport.
            EXPECT_EQ(failures, (std::vector<std::string>{id(0) + "Unavailable: gone"}));
            EXPECT_EQ(daemon.call_methods(),
                      (std::vector<std::string>{"GetStats", "PauseTorrent", "GetStats",
                                                "PauseTorrent", "PauseTorrent"}));
        }
    }
}

std::size_t count_of(const TestDaemon& daemon, const std::string& method) {
    const auto calls = daemon.calls();
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const RecordedCall& c) { return c.method == method; }));
}

// A client bound to the daemon as it is now, so that writes are confirmed and checked.
DaemonClient bound_to_now(TestDaemon& daemon, const DaemonClient& client) {
    using namespace std::chrono_literals;
    daemon.with_state(
        [](DaemonState& s) { s.started_at = std::chrono::steady_clock::now() - 1000s; });
    auto key = std::make_shared<ConnectionKey>();
    key->live = 1;
    const auto start = wait_for(fetch_daemon_start_async(client));
    EXPECT_TRUE(start.ok() && start->has_value());
    return client.bound(CallBinding{key, 1, start.ok() ? **start : DaemonStart{}});
}

// The daemon's torrents as the window is shown them, by id.
std::map<std::uint64_t, Torrent> shown_rows(const DaemonClient& client) {
    ListTorrentsRequest all;
    all.limit = 100'000;
    auto listed = wait_for(call_async(client, all));
    EXPECT_TRUE(listed.ok()) << listed.error();
    std::map<std::uint64_t, Torrent> rows;
    for (Torrent& t : listed->torrents) {
        rows.emplace(t.id, std::move(t));
    }
    return rows;
}

// The check beside each Remove reads the queue where the window showed the torrent, one read a
// torrent; a torrent moved since is found by its name, and the daemon's search is a part of the
// name: the check finds it whatever names stand ahead of it in the queue, and reads on only as
// far as it must. Pause and Resume read nothing beside their confirmations.
TEST_F(BulkTasks, EveryTorrentShownIsFoundByTheCheckBesideItsWrite) {
    struct Case {
        const char* what;
        std::vector<std::string> names;  // in queue order; the last five are acted on
        std::optional<std::uint32_t> rows_per_answer;
        std::size_t reads_each;  // at most, per torrent
    };
    std::vector<std::string> episodes;
    for (int n = 1; n <= 120; ++n) {
        episodes.push_back("Season 1 Episode " + std::to_string(n));
    }
    std::vector<std::string> inside = episodes;
    for (int n = 0; n < 5; ++n) {
        inside.push_back(n % 2 == 0 ? "season 1" : "Season 1");
    }
    const std::vector<std::string> empty(150, "");
    const std::vector<std::string> shared(150, "linuxmint-22-amd64-xfce.iso");
    const Case cases[] = {
        {"inside 120 others", inside, std::nullopt, 2},
        {"empty, among 150", empty, std::nullopt, 2},
        {"one name shared by 150", shared, std::nullopt, 2},
        {"inside 120 others, one row an answer", inside, 1u, 8},
    };
    // Reads in the queue before the name is searched, for a torrent not where it was shown.
    constexpr std::size_t kQueueReads = 2;
    for (const Case& c : cases) {
        for (const auto& [action, moved] :
             {std::pair{BulkAction::Pause, false}, std::pair{BulkAction::Resume, false},
              std::pair{BulkAction::Remove, false}, std::pair{BulkAction::Remove, true}}) {
            if (moved && c.rows_per_answer) {
                continue;  // a daemon that answers one row at a time is read row by row
            }
            SCOPED_TRACE(std::string(c.what) + ", action " +
                         std::to_string(static_cast<int>(action)) + (moved ? ", moved" : ""));
            daemon.with_state([&](DaemonState& s) {
                s.torrents.clear();
                s.listed_rows.reset();
            });
            std::vector<std::uint64_t> ids;
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                pb::Torrent t;
                t.set_name(c.names[i]);
                t.set_infohash("hash-" + std::to_string(i));
                ids.push_back(daemon.add_torrent(t));
            }
            const std::vector<std::uint64_t> acted(ids.end() - 5, ids.end());
            auto shown = shown_rows(*client);
            if (moved) {
                // Shown first in the queue, they have moved to its end since.
                for (auto& [id, row] : shown) {
                    row.queue_position = 1;
                }
            }
            daemon.with_state([&](DaemonState& s) { s.listed_rows = c.rows_per_answer; });
            const DaemonClient bound = bound_to_now(daemon, *client);
            daemon.clear_calls();
            EXPECT_TRUE(run_bulk_action(bound, acted, action, shown).empty());
            const std::size_t reads = count_of(daemon, "ListTorrents");
            if (action == BulkAction::Remove) {
                EXPECT_EQ(daemon.torrents().size(), c.names.size() - 5);
                EXPECT_GE(reads, 5u);
                if (moved || c.rows_per_answer) {
                    EXPECT_LE(reads, 5 * (kQueueReads + c.reads_each));
                } else {
                    EXPECT_EQ(reads, 5u) << "one read in the queue a torrent";
                }
            } else {
                EXPECT_EQ(count_of(daemon,
                                   action == BulkAction::Pause ? "PauseTorrent" : "ResumeTorrent"),
                          5u);
                EXPECT_EQ(reads, 0u);
            }
        }
    }
    daemon.with_state([](DaemonState& s) { s.listed_rows.reset(); });
}

// A torrent the daemon no longer holds as shown is not removed, and the rest of the action goes
// on; another torrent under the id is another daemon, and nothing more is sent.
TEST_F(BulkTasks, ARemoveSendsNothingForATorrentNotHeldAsShown) {
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 150; ++i) {
        pb::Torrent t;
        t.set_name("same");
        t.set_infohash("hash-" + std::to_string(i));
        ids.push_back(daemon.add_torrent(t));
    }
    const auto shown = shown_rows(*client);
    const std::string gone = std::to_string(ids[140]) + ": ";
    daemon.with_state([&](DaemonState& s) { s.torrents.erase(ids[140]); });
    const DaemonClient bound = bound_to_now(daemon, *client);
    EXPECT_EQ(run_bulk_action(bound, {ids[140], ids[145]}, BulkAction::Remove, shown),
              (std::vector<std::string>{gone + std::string(kNotAsShownError)}));
    EXPECT_EQ(count_of(daemon, "RemoveTorrent"), 1u);
    EXPECT_EQ(daemon.torrents().size(), 148u);

    daemon.with_state([&](DaemonState& s) { s.torrents[ids[146]].torrent.set_infohash("other"); });
    daemon.clear_calls();
    const auto failures = run_bulk_action(bound, {ids[146], ids[147]}, BulkAction::Remove, shown);
    EXPECT_EQ(failures, (std::vector<std::string>{
                            std::to_string(ids[146]) + ": " + std::string(kDaemonChangedError),
                            std::to_string(ids[147]) + ": " + std::string(kNotSentError)}));
    EXPECT_EQ(count_of(daemon, "RemoveTorrent"), 0u);

    // A torrent with no info hash yet is told by its id and its name: under its id, in its place
    // in the queue, a torrent of another name is not the one shown.
    std::map<std::uint64_t, Torrent> no_hash = shown;
    no_hash[ids[148]].infohash.clear();
    daemon.with_state([&](DaemonState& s) {
        s.torrents[ids[148]].torrent.set_infohash("");
        s.torrents[ids[148]].torrent.set_name("another");
    });
    daemon.clear_calls();
    EXPECT_EQ(
        run_bulk_action(bound_to_now(daemon, *client), {ids[148]}, BulkAction::Remove, no_hash),
        (std::vector<std::string>{std::to_string(ids[148]) + ": " +
                                  std::string(kNotAsShownError)}));
    EXPECT_EQ(count_of(daemon, "RemoveTorrent"), 0u);
}

TEST_F(BulkTasks, QueueMovesFollowThePairsAndSendTheDirection) {
    const auto a = add_torrent("a", 1);
    const auto b = add_torrent("b", 2);
    const auto c = add_torrent("c", 3);
    const auto down =
        run(move_in_queue_task(*client, {{2, b}, {9, kMissing}, {1, a}}, QueueDirection::Down));
    EXPECT_EQ(as<Message::QueueMoved>(down).errors,
              (std::vector<std::string>{"5000000000: NotFound: torrent 5000000000 not found"}));
    const auto up = run(move_in_queue_task(*client, {{3, c}}, QueueDirection::Up));
    EXPECT_TRUE(as<Message::QueueMoved>(up).errors.empty());
    const auto calls = daemon.calls();
    ASSERT_EQ(calls.size(), 4u);
    const std::pair<std::uint64_t, int> expected[] = {{b, 2}, {kMissing, 2}, {a, 2}, {c, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto sent = calls[i].as<pb::MoveTorrentRequest>();
        EXPECT_EQ(calls[i].method, "MoveTorrent");
        EXPECT_EQ(sent.id(), expected[i].first);
        EXPECT_EQ(sent.direction(), expected[i].second);
    }
}

TEST_F(BulkTasks, LabelAssignmentNamesEachTorrentNotLabelled) {
    const auto a = add_torrent("a");
    const auto b = add_torrent("b");
    const auto ok = run(assign_label_task(*client, {a, b}, "linux"));
    EXPECT_TRUE(as<Message::LabelAssigned>(ok).errors.empty());
    EXPECT_EQ(as<Message::LabelAssigned>(ok).asked, 2u);
    EXPECT_EQ(daemon.torrents()[1].label(), "linux");

    const auto partly = run(assign_label_task(*client, {a, kMissing, 6'000'000'000ull}, ""));
    EXPECT_EQ(as<Message::LabelAssigned>(partly).errors,
              (std::vector<std::string>{"5000000000: NotFound: torrent 5000000000 not found",
                                        "6000000000: NotFound: torrent 6000000000 not found"}));
    EXPECT_EQ(as<Message::LabelAssigned>(partly).asked, 3u);
    // An empty label is sent as it is, once per torrent: the request holds only the id.
    const auto calls = daemon.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2].as<pb::SetTorrentLabelRequest>().id(), a);
    EXPECT_EQ(calls[2].request, std::string("\x08") + static_cast<char>(a));
    EXPECT_EQ(daemon.torrents()[0].label(), "");

    const auto none = run(assign_label_task(*client, {}, "x"));
    EXPECT_TRUE(as<Message::LabelAssigned>(none).errors.empty());
    EXPECT_EQ(daemon.calls().size(), 5u);
}

// Every write of one call that a task makes, on a client bound to a daemon that has been
// replaced behind the same transport since: the task asks the daemon's start first, sends nothing
// of its write, ends the connection's key and answers with the refusal.
TEST_F(BulkTasks, EverySingleWriteIsSentOnlyToTheDaemonItWasDecidedFor) {
    using namespace std::chrono_literals;
    const std::uint64_t id = add_torrent("a");
    const auto metainfo = daemon.dir() / "a.torrent";
    std::ofstream(metainfo, std::ios::binary) << "d4:infod4:name1:xee";
    Label label;
    label.name = "x";
    const struct {
        const char* method;
        std::function<Task(const DaemonClient&)> task;
    } writes[] = {
        {"RenameTorrentFile",
         [&](const DaemonClient& c) { return rename_file_task(c, id, 0, "b"); }},
        {"SetSequential",
         [&](const DaemonClient& c) {
             return set_torrent_flag_task(c, id, TorrentOption::Sequential, true);
         }},
        {"SetSuperSeeding",
         [&](const DaemonClient& c) {
             return set_torrent_flag_task(c, id, TorrentOption::SuperSeeding, true);
         }},
        {"RecheckTorrent", [&](const DaemonClient& c) { return recheck_task(c, id); }},
        {"AddTracker", [&](const DaemonClient& c) { return add_tracker_task(c, id, "udp://t"); }},
        {"RemoveTracker",
         [&](const DaemonClient& c) { return remove_tracker_task(c, id, "udp://t"); }},
        {"SetWebSeeds",
         [&](const DaemonClient& c) { return save_web_seeds_task(c, id, {"https://s/"}); }},
        {"SetFilePriorities",
         [&](const DaemonClient& c) { return set_file_priorities_task(c, id, {0}); }},
        {"AddTorrent",
         [&](const DaemonClient& c) {
             return add_torrent_task(c, metainfo.string(), "/srv", "", "");
         }},
        {"CreateTorrent",
         [&](const DaemonClient& c) { return create_torrent_task(c, "/srv/x", "x"); }},
        {"ImportState", [&](const DaemonClient& c) { return import_state_task(c, "/s", "/p"); }},
        {"ScanAutoAdd", [&](const DaemonClient& c) { return scan_watch_dirs_task(c); }},
        {"SendTestNotification",
         [&](const DaemonClient& c) { return send_test_notification_task(c); }},
        {"RefreshBlocklist", [&](const DaemonClient& c) { return refresh_blocklist_task(c); }},
        {"SetConfig", [&](const DaemonClient& c) { return save_daemon_config_task(c, "", 1, 1); }},
        {"CreateLabel", [&](const DaemonClient& c) { return save_label_task(c, label, true, 0); }},
        {"UpdateLabel", [&](const DaemonClient& c) { return save_label_task(c, label, false, 0); }},
        {"DeleteLabel", [&](const DaemonClient& c) { return delete_label_task(c, "x"); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.method);
        daemon.with_state(
            [](DaemonState& s) { s.started_at = std::chrono::steady_clock::now() - 1000s; });
        auto key = std::make_shared<ConnectionKey>();
        key->live = 1;
        const auto start = wait_for(fetch_daemon_start_async(*client));
        ASSERT_TRUE(start.ok() && start->has_value());
        const DaemonClient bound = client->bound(CallBinding{key, 1, **start});
        // The same daemon: the write goes out after its confirmation.
        daemon.clear_calls();
        run(w.task(bound));
        EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStats", w.method}));
        // Restarted behind the same transport: only the confirmation goes out.
        daemon.with_state([](DaemonState& s) { s.started_at = std::chrono::steady_clock::now(); });
        daemon.clear_calls();
        run(w.task(bound));
        EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStats"}));
        EXPECT_EQ(key->live.load(), 0u);
    }
}

}  // namespace
}  // namespace quillet::testing
