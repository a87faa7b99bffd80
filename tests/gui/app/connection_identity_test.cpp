// Calls belong to the daemon they were decided for: a multi-call task across a restart behind the
// same listening socket, a daemon that recycles its connections, and one restarted behind a
// transport that stays (a proxy), where the writes confirm the daemon first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "app/handlers.hpp"
#include "app/layout.hpp"
#include "app/settings_handlers.hpp"
#include "core_fixture.hpp"
#include "eventually.hpp"
#include "identity_fixture.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/core_form.hpp"
#include "settings/page_frame.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;
using namespace std::chrono_literals;

// Five torrents selected; the first call of the action is on its way when the daemon behind the
// port is replaced by another holding the same ids. Nothing after the change reaches the new
// daemon, and the window says what was not done.
TEST(ACallOfAnEndedConnection, IsNotSentAndTheRestOfTheActionStops) {
    const BulkAction actions[] = {BulkAction::Remove, BulkAction::Pause};
    for (BulkAction action : actions) {
        SCOPED_TRACE(bulk_action_word(action));
        OneDaemon t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        TestDaemon replacement;
        fill(replacement, "second", 5, 0s);
        t.select_all();
        ASSERT_EQ(t.app.selected_ids.size(), 5u);
        const std::string method = action == BulkAction::Pause ? "PauseTorrent" : "RemoveTorrent";
        t.daemon->next_reply(method, Reply::stall());

        Task::Perform work = start_action(t, action);
        ASSERT_TRUE(work.work);
        // The pool runs the action while the test restarts the daemon under its first call.
        auto answer = std::async(std::launch::async, [&] { return work.work(); });
        eventually([&] { return t.daemon->stalled() != 0; });
        ASSERT_EQ(t.daemon->stalled(), 1u);
        t.daemon->route_to(replacement);
        t.send(answer.get());
        t.settle();

        EXPECT_EQ(methods_of(*t.daemon, method).size(), 1u);
        EXPECT_TRUE(methods_of(replacement, method).empty());
        ASSERT_TRUE(t.app.notice.has_value());
        // The counts of what was not done; the call on its way may have failed or not been sent.
        EXPECT_EQ(t.app.notice->text.rfind(std::string(bulk_action_word(action)) + ": ", 0), 0u)
            << t.app.notice->text;
        EXPECT_TRUE(t.app.notice->text.ends_with(" not sent (the connection changed)"))
            << t.app.notice->text;
        // The activity log names the torrents the action did not reach.
        ASSERT_FALSE(t.app.activity.events.empty());
        const ActivityEvent& last = t.app.activity.events.back();
        EXPECT_EQ(last.torrent_id, 5u);
        EXPECT_EQ(last.change, (ActivityChange{ActivityChange::NotDone{
                                   bulk_action_word(action), false, std::string(kNotSentError)}}));
        // The window is on the new daemon, its own rows and nothing selected.
        EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        ASSERT_EQ(t.app.page.torrents.size(), 5u);
        EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
        EXPECT_TRUE(t.app.selected_ids.empty());
        EXPECT_EQ(shown_status(t.app), t.app.notice->text);
        t.daemon->release_stalled();
    }
}

// A Save waits in the pool's queue while the daemon behind the port is replaced: when it runs, its
// calls are not sent, the settings page says so, and the window moves to the new daemon.
TEST(ACallOfAnEndedConnection, HeldInTheQueueIsNotSentWhenItRuns) {
    OneDaemon t;
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    TestDaemon replacement;
    fill(replacement, "second", 5, 0s);
    t.send(Message::OpenSettings{});
    t.settle();
    t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    t.send(Message::SaveConfigClicked{});
    std::vector<Task::Perform> held = t.runtime.take_work();
    ASSERT_EQ(held.size(), 1u);
    t.daemon->route_to(replacement);
    ASSERT_TRUE(t.transport_lost());

    t.runtime.run(held[0]);
    t.settle();
    EXPECT_TRUE(calls_of(*t.daemon, "SetConfig").empty());
    EXPECT_TRUE(calls_of(replacement, "SetConfig").empty());
    EXPECT_TRUE(calls_of(replacement, "GetStats").size() >= 1u);
    EXPECT_EQ(t.app.settings.error.value_or("-"), "Save: not sent: another daemon answers");
    EXPECT_FALSE(settings_document_saveable(t.app));
    ASSERT_EQ(t.app.page.torrents.size(), 5u);
    EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
}

// A daemon that ends every connection after a second: each time the client makes another
// transport to the same daemon, and the selection, the cursor, the detail pane and the settings
// edit stay; after three recycles the edit saves.
TEST(ARecycledConnection, KeepsTheWindowAndTheEditSaves) {
    TestDaemon::Options options;
    options.max_connection_age = 1000ms;
    OneDaemon t(options);
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    t.select_all();
    ASSERT_EQ(t.app.selected_ids.size(), 5u);
    const std::set<std::uint64_t> selected = t.app.selected_ids;
    const std::optional<std::uint64_t> focused = t.app.focused_id;
    t.send(Message::OpenSettings{});
    t.settle();
    ASSERT_EQ(t.app.settings.notice, "Loaded revision 7");
    t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    const std::uint64_t epoch = t.app.connection_epoch;

    for (int recycle = 0; recycle < 3; ++recycle) {
        SCOPED_TRACE(recycle);
        ASSERT_TRUE(t.transport_lost());  // the connection's age and its grace are over
        t.daemon->clear_calls();
        t.tick();
        // The tick's page query meets the loss: the daemon's start and the page it shows confirm
        // the new transport, then the query goes out. Nothing else was asked again.
        std::vector<std::string> sent = t.daemon->call_methods();
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, (std::vector<std::string>{"GetStats", "ListTorrents", "ListTorrents"}));
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        EXPECT_EQ(t.app.status, "5 torrents (1-5)");
        EXPECT_EQ(t.app.selected_ids, selected);
        EXPECT_EQ(t.app.focused_id, focused);
        EXPECT_EQ(t.app.dialog, std::optional(DialogKind::Settings));
        EXPECT_TRUE(settings_document_saveable(t.app));
        EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
    }

    // Saved just after the transport went: the save waits for the new one and goes through at
    // the first try, with no word of the recycle.
    ASSERT_TRUE(t.transport_lost());
    t.daemon->clear_calls();
    t.send(Message::SaveConfigClicked{});
    t.settle();
    EXPECT_EQ(t.app.connection_epoch, epoch);
    const std::vector<std::string> sent = t.daemon->call_methods();
    const auto write = std::find(sent.begin(), sent.end(), "SetConfig");
    ASSERT_NE(write, sent.end());
    ASSERT_NE(write, sent.begin());
    EXPECT_EQ(*(write - 1), "GetStats");  // the daemon is confirmed right before
    ASSERT_EQ(calls_of(*t.daemon, "SetConfig").size(), 1u) << t.app.settings.error.value_or("");
    EXPECT_EQ(t.app.settings.notice, "Saved revision 8");
    EXPECT_NE(t.daemon->with_state([](DaemonState& s) { return s.config_toml; })
                  .find("active_seeds = 16"),
              std::string::npos);
}

// The transport stays while the daemon behind it restarts, or while a proxy in front switches
// to another daemon: every kind of write the window makes asks the daemon's start before it and
// sends nothing to a daemon that is not the one it was read from.
TEST(ARestartBehindTheSameTransport, RefusesEveryWriteAndSendsNothing) {
    struct Write {
        const char* name;
        const char* method;
        std::function<void(OneDaemon&)> prepare;
        std::function<void(OneDaemon&)> act;
        std::function<std::string(const OneDaemon&)> told;
        std::string expected;  // a part of what the window tells
    };
    const std::string refused(": not sent: another daemon answers");
    // Settings opened on the loaded document, then `then`.
    const auto in_settings = [](std::function<void(OneDaemon&)> then) {
        return [then = std::move(then)](OneDaemon& t) {
            t.send(Message::OpenSettings{});
            t.settle();
            then(t);
        };
    };
    const auto settings_error = [](const OneDaemon& t) {
        return t.app.settings.error.value_or("-");
    };
    // A loop over the five selected torrents, told by its word in the status line.
    const auto over_the_selection = [](const char* word, const char* method, Message action) {
        return Write{word,
                     method,
                     [](OneDaemon& t) { t.select_all(); },
                     [action](OneDaemon& t) { t.send(Message(action)); },
                     [](const OneDaemon& t) { return shown_status(t.app); },
                     std::string(word) + ": 5 not sent (another daemon answers)"};
    };
    const Write writes[] = {
        {"settings save", "SetConfig", in_settings([](OneDaemon& t) {
             t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
         }),
         [](OneDaemon& t) { t.send(Message::SaveConfigClicked{}); }, settings_error, refused},
        {"label save", "UpdateLabel", in_settings([](OneDaemon& t) {
             t.send(Message::LabelSelected{"first-label"});
             t.send(Message::LabelFieldChanged{LabelField::Name, "first-label"});
         }),
         [](OneDaemon& t) { t.send(Message::SaveLabelClicked{}); }, settings_error, refused},
        {"remove", "RemoveTorrent", [](OneDaemon& t) { t.select_all(); },
         [](OneDaemon& t) {
             t.send(Message::RemoveSelectedClicked{});
             t.send(Message::RemoveConfirmed{});
         },
         [](const OneDaemon& t) { return shown_status(t.app); },
         "remove: 5 not sent (another daemon answers)"},
        over_the_selection("pause", "PauseTorrent", Message::BulkActionClicked{BulkAction::Pause}),
        over_the_selection("resume", "ResumeTorrent",
                           Message::BulkActionClicked{BulkAction::Resume}),
        over_the_selection("queue move", "MoveTorrent",
                           Message::QueueMoveClicked{QueueDirection::Down}),
        over_the_selection("label", "SetTorrentLabel",
                           Message::AssignLabelClicked{std::string("first-label")}),
        {"file priority", "SetFilePriorities",
         [](OneDaemon& t) {
             give_a_file(t);
             click_row(t, 0);
             t.send(Message::DetailTabSelected{DetailTab::Files});
         },
         [](OneDaemon& t) { t.send(Message::FilePriorityClicked{0}); },
         [](const OneDaemon& t) { return shown_status(t.app); }, refused},
        {"label delete", "DeleteLabel", in_settings([](OneDaemon& t) {
             t.send(Message::LabelSelected{"first-label"});
             t.send(Message::DeleteLabelClicked{});
         }),
         [](OneDaemon& t) { t.send(Message::DeleteLabelConfirmed{}); }, settings_error, refused},
        {"label create", "CreateLabel", in_settings([](OneDaemon& t) {
             t.send(Message::NewLabelClicked{});
             t.send(Message::LabelFieldChanged{LabelField::Name, "new-label"});
         }),
         [](OneDaemon& t) { t.send(Message::SaveLabelClicked{}); }, settings_error, refused},
    };
    for (const bool switched : {false, true}) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(w.name) + (switched ? ", proxy switched" : ", restarted"));
            OneDaemon t;
            TestDaemon b;
            fill(b, "second", 5, 3s);
            ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
            w.prepare(t);
            t.settle();
            const std::uint64_t epoch = t.app.connection_epoch;
            const int connections = t.daemon->connections_accepted();
            if (switched) {
                t.daemon->switch_backend(b);
            } else {
                t.daemon->with_state(
                    [](DaemonState& s) { s.started_at = std::chrono::steady_clock::now(); });
            }

            w.act(t);
            t.settle();
            EXPECT_TRUE(calls_of(*t.daemon, w.method).empty());
            EXPECT_TRUE(calls_of(b, w.method).empty());
            EXPECT_EQ(t.daemon->connections_accepted(), connections) << "the transport stayed";
            EXPECT_NE(w.told(t).find(w.expected), std::string::npos) << w.told(t);
            // Another daemon: a new connection on the same transport.
            EXPECT_GT(t.app.connection_epoch, epoch);
            EXPECT_TRUE(t.app.selected_ids.empty());
            EXPECT_FALSE(settings_document_saveable(t.app));
            EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        }
    }
}

// A proxy that keeps the client's HTTP/2 connection switches its backend while a five-row Remove
// is under way, after the first torrent's call and before the confirmation of the second is
// answered: that confirmation meets the other daemon, which gets no RemoveTorrent, and the window
// says what was not sent and moves to it.
TEST(ADaemonBehindAProxyThatKeepsTheConnection, GetsNoWriteOfTheRestOfABulkRemove) {
    OneDaemon t;
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    TestDaemon b;
    fill(b, "second", 5, 3s);
    t.select_all();
    t.daemon->clear_calls();
    t.daemon->next_reply("GetStats", Reply::normal());  // the first torrent's confirmation
    t.daemon->next_reply("GetStats", Reply::stall());   // the second's, held by the proxy
    t.send(Message::RemoveSelectedClicked{});
    t.send(Message::RemoveConfirmed{});
    std::vector<Task::Perform> work = t.runtime.take_work();
    ASSERT_EQ(work.size(), 1u);
    auto answer = std::async(std::launch::async, [&] { return work[0].work(); });
    eventually([&] { return t.daemon->stalled() != 0; });
    ASSERT_EQ(t.daemon->stalled(), 1u);
    // The proxy switches; the confirmation it held is answered there, by a daemon that started
    // just now.
    t.daemon->switch_backend(b);
    t.daemon->with_state([](DaemonState& s) { s.started_at = std::chrono::steady_clock::now(); });
    t.daemon->release_stalled();
    t.send(answer.get());
    t.settle();

    EXPECT_EQ(methods_of(*t.daemon, "RemoveTorrent").size(), 1u);
    EXPECT_TRUE(methods_of(b, "RemoveTorrent").empty());
    EXPECT_EQ(t.daemon->connections_accepted(), 1) << "the transport stayed";
    EXPECT_EQ(shown_status(t.app), "remove: 1 done, 4 not sent (another daemon answers)");
    // The window is on the daemon behind the proxy, its own rows and nothing selected.
    ASSERT_EQ(t.app.page.torrents.size(), 5u);
    EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
    EXPECT_TRUE(t.app.selected_ids.empty());
}

// The same during a bulk Pause: the first torrent's call takes long enough (the machine's clock
// moves on a second) that the confirmation in hand is too old for the next one; the new
// confirmation meets the other daemon, which gets no PauseTorrent.
TEST(ADaemonBehindAProxyThatKeepsTheConnection, GetsNoWriteOfTheRestOfABulkPause) {
    OneDaemon t;
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    TestDaemon b;
    fill(b, "second", 5, 3s);
    t.select_all();
    t.daemon->next_reply("PauseTorrent", Reply::stall());
    t.send(Message::BulkActionClicked{BulkAction::Pause});
    std::vector<Task::Perform> work = t.runtime.take_work();
    ASSERT_EQ(work.size(), 1u);
    auto answer = std::async(std::launch::async, [&] { return work[0].work(); });
    eventually([&] { return t.daemon->stalled() != 0; });
    ASSERT_EQ(t.daemon->stalled(), 1u);
    // The daemons' uptimes move on with the clock, as a suspend of a second does.
    BootClock::advance_for_testing(1s);
    for (TestDaemon* daemon : {t.daemon.get(), &b}) {
        daemon->with_state([](DaemonState& s) { *s.started_at -= 1s; });
    }
    t.daemon->switch_backend(b);
    t.daemon->release_stalled();
    t.send(answer.get());
    t.settle();

    EXPECT_EQ(methods_of(*t.daemon, "PauseTorrent").size(), 1u);
    EXPECT_TRUE(methods_of(b, "PauseTorrent").empty());
    EXPECT_EQ(shown_status(t.app), "pause: 1 done, 4 not sent (another daemon answers)");
    ASSERT_EQ(t.app.page.torrents.size(), 5u);
    EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
}

// The table still loads the rows it needs while a Remove runs: End during it shows the last rows,
// without the ones being removed.
TEST(ABulkRemoveUnderWay, LetsTheTableLoadTheRowsItShows) {
    OneDaemon t({}, 300);
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    click_row(t, 0);
    t.send(Message::TableEvent{{TableEvent::Click{{100, 30 + 4 * 24 + 12}, kShiftModifier}}});
    t.settle();
    const std::size_t selected = t.app.selected_ids.size();
    ASSERT_EQ(selected, 5u);
    t.daemon->next_reply("RemoveTorrent", Reply::stall());
    t.send(Message::RemoveSelectedClicked{});
    t.send(Message::RemoveConfirmed{});
    std::vector<Task::Perform> work = t.runtime.take_work();
    ASSERT_EQ(work.size(), 1u);
    auto answer = std::async(std::launch::async, [&] { return work[0].work(); });
    eventually([&] { return t.daemon->stalled() != 0; });
    ASSERT_TRUE(t.app.work.bulk_in_flight);

    t.send(Message::KeyPressed{NamedKey::End, 0});
    t.settle();
    EXPECT_TRUE(t.app.work.bulk_in_flight);
    EXPECT_TRUE(wanted_rows_loaded(t.app)) << "loading…";
    EXPECT_FALSE(t.app.page_loading);
    ASSERT_FALSE(t.app.page.torrents.empty());
    EXPECT_EQ(t.app.page.torrents.back().name, "first-300");
    // Home again: the rows being removed stay out of the table.
    t.send(Message::KeyPressed{NamedKey::Home, 0});
    t.settle();
    EXPECT_TRUE(wanted_rows_loaded(t.app)) << "loading…";
    ASSERT_FALSE(t.app.page.torrents.empty());
    EXPECT_EQ(t.app.page.torrents.front().name, "first-6");
    t.daemon->release_stalled();
    t.send(answer.get());
    t.settle();
    EXPECT_EQ(shown_status(t.app), "remove ok (" + std::to_string(selected) + " torrent(s))");
}

// Without a write, a daemon replaced behind a proxy is seen within five ticks: the periodic
// GetStats tells another start.
TEST(ADaemonBehindAProxyThatKeepsTheConnection, IsSeenByTheTickWithinFiveSeconds) {
    OneDaemon t;
    TestDaemon b;
    fill(b, "second", 5, 3s);
    t.select_all();
    const std::uint64_t epoch = t.app.connection_epoch;
    t.daemon->switch_backend(b);
    for (int second = 0; second < 5 && t.app.connection_epoch == epoch; ++second) {
        t.tick();
    }
    EXPECT_GT(t.app.connection_epoch, epoch);
    EXPECT_TRUE(t.app.selected_ids.empty());
    ASSERT_FALSE(t.app.page.torrents.empty());
    EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
}

// A daemon met in its first second (uptime 0) is a daemon: its writes are confirmed, and a
// recycled connection keeps the window.
TEST(ADaemonInItsFirstSecond, IsKnownAndItsRecycleKeepsTheSelection) {
    OneDaemon t({}, 5, 0s);  // met in its first second: the start the window learns is uptime 0
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    ASSERT_TRUE(t.app.daemon_start.has_value());
    const std::uint64_t epoch = t.app.connection_epoch;
    t.select_all();
    ASSERT_EQ(t.app.selected_ids.size(), 5u);
    t.daemon->drop_connections();
    ASSERT_TRUE(t.transport_lost());
    t.tick();
    EXPECT_EQ(t.app.connection_epoch, epoch);
    EXPECT_EQ(t.app.selected_ids.size(), 5u);
    t.daemon->clear_calls();
    t.send(Message::RemoveSelectedClicked{});
    t.send(Message::RemoveConfirmed{});
    t.settle();
    // The first write waited for a confirmation; the torrent's check goes out beside it, in
    // either order.
    const std::vector<std::string> methods = t.daemon->call_methods();
    const auto first_write = std::find(methods.begin(), methods.end(), "RemoveTorrent");
    ASSERT_NE(first_write, methods.end());
    EXPECT_NE(std::find(methods.begin(), first_write, "GetStats"), first_write);
    EXPECT_EQ(methods_of(*t.daemon, "RemoveTorrent").size(), 5u);
    EXPECT_EQ(methods_of(*t.daemon, "GetStats").size(), 5u);  // one before each torrent
}

// Two daemons started 0.3 s apart, holding the same ids: their starts may overlap, but the page
// read again on the new transport shows other torrents under the held ids, so the Remove the user
// chose on the first is not sent to the second.
TEST(TwoDaemonsStartedApart, ByAFractionOfASecondAreToldByThePage) {
    OneDaemon t({}, 5, 20s);  // the start the window learns is A's
    const auto a_started = *t.daemon->with_state([](DaemonState& s) { return s.started_at; });
    TestDaemon b;
    fill(b, "second", 5, 0s);
    b.with_state([&](DaemonState& s) { s.started_at = a_started + 300ms; });
    t.select_all();
    const std::uint64_t epoch = t.app.connection_epoch;
    t.daemon->route_to(b);
    ASSERT_TRUE(t.transport_lost());
    t.send(Message::RemoveSelectedClicked{});
    t.send(Message::RemoveConfirmed{});
    t.settle();
    EXPECT_TRUE(methods_of(b, "RemoveTorrent").empty());
    EXPECT_GT(t.app.connection_epoch, epoch);
    EXPECT_TRUE(t.app.selected_ids.empty());
    ASSERT_FALSE(t.app.page.torrents.empty());
    EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
}

// The machine slept 60 s (the daemon's uptime and the boot clock jumped alike), and a GetStats
// answer came 1.9 s late: the same daemon each time; the edit saves.
TEST(TheSameDaemon, AfterASuspendAndALateAnswerKeepsTheWindowAndSaves) {
    OneDaemon t;
    t.select_all();
    t.send(Message::OpenSettings{});
    t.settle();
    t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    const std::uint64_t epoch = t.app.connection_epoch;
    t.daemon->with_state([](DaemonState& s) { *s.started_at -= 60s; });
    BootClock::advance_for_testing(60s);
    for (int second = 0; second < 5; ++second) {
        t.tick();
    }
    EXPECT_EQ(t.app.connection_epoch, epoch);
    t.daemon->next_reply("GetStats", Reply::late(1900ms));
    t.send(Message::SaveConfigClicked{});
    t.settle();
    EXPECT_EQ(t.app.connection_epoch, epoch);
    EXPECT_EQ(t.app.selected_ids.size(), 5u);
    EXPECT_EQ(t.app.settings.notice, "Saved revision 8") << t.app.settings.error.value_or("");
}

// Time passes alike for the window and the daemon, `by` at a time, the daemon's clock running at
// `rate` times the window's; then five ticks, whose GetStats tells the start again.
void pass_time(OneDaemon& t, std::chrono::nanoseconds by, double rate = 1.0) {
    BootClock::advance_for_testing(by);
    const auto daemon_by = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::nano>(static_cast<double>(by.count()) * rate));
    t.daemon->with_state([&](DaemonState& s) { *s.started_at -= daemon_by; });
    for (int second = 0; second < 5; ++second) {
        t.tick();
    }
}

// Twenty answers, each 50 ms further into the daemon's second: the start is known to within a
// few tens of milliseconds.
void narrow_the_start(OneDaemon& t) {
    for (int answer = 0; answer < 20; ++answer) {
        pass_time(t, 50ms);
    }
}

// What the window shows of a Settings edit, the selection and the connection, and a Save of it.
void expect_the_same_daemon_and_save(OneDaemon& t, std::uint64_t epoch) {
    EXPECT_EQ(t.app.connection_epoch, epoch);
    EXPECT_EQ(t.app.selected_ids.size(), 5u);
    EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
    t.send(Message::SaveConfigClicked{});
    t.settle();
    EXPECT_EQ(t.app.connection_epoch, epoch);
    EXPECT_EQ(calls_of(*t.daemon, "SetConfig").size(), 1u);
    EXPECT_EQ(t.app.settings.notice, "Saved revision 8") << t.app.settings.error.value_or("");
}

// After many answers have narrowed the start, the daemon's clock steps against the window's by
// 0.15 s or 0.9 s, either way, and answers at every phase of its second again: still the same
// daemon, the selection stays and the edit saves.
TEST(TheSameDaemon, WhoseClockStepsByUpToASecondAfterManyAnswersKeepsTheWindowAndSaves) {
    for (const std::chrono::milliseconds step : {150ms, 900ms, -150ms, -900ms}) {
        SCOPED_TRACE(step.count());
        EditedWindow t;
        const std::uint64_t epoch = t.app.connection_epoch;
        narrow_the_start(t);
        ASSERT_TRUE(t.app.daemon_start.has_value());
        ASSERT_LT(t.app.daemon_start->latest - t.app.daemon_start->earliest, 200ms);
        t.daemon->with_state([&](DaemonState& s) { *s.started_at -= step; });
        narrow_the_start(t);
        expect_the_same_daemon_and_save(t, epoch);
    }
}

// A start that moves by more than the tolerance (a second) is another daemon: a new connection.
// A step of 1.5 s shows within a few answers, at whatever phase of the daemon's second they
// come; one of 3 s at the first.
TEST(TheSameDaemon, IsAnotherDaemonWhenItsStartMovesByMoreThanTheTolerance) {
    struct Case {
        std::chrono::milliseconds step;
        int answers;  // within which the move shows
    };
    for (const Case c : {Case{1500ms, 20}, Case{-1500ms, 20}, Case{3000ms, 1}}) {
        SCOPED_TRACE(c.step.count());
        EditedWindow t;
        const std::uint64_t epoch = t.app.connection_epoch;
        narrow_the_start(t);
        ASSERT_EQ(t.app.connection_epoch, epoch);
        t.daemon->with_state([&](DaemonState& s) { *s.started_at -= c.step; });
        for (int answer = 0; answer < c.answers && t.app.connection_epoch == epoch; ++answer) {
            pass_time(t, 50ms);
        }
        EXPECT_GT(t.app.connection_epoch, epoch);
        EXPECT_TRUE(t.app.selected_ids.empty());
        EXPECT_FALSE(settings_document_saveable(t.app));
    }
}

// A daemon whose clock runs 500 ppm fast or slow, told every simulated hour for a day: the
// same daemon all day, the selection stays and the edit saves.
TEST(TheSameDaemon, WhoseClockRunsAtAnotherRateStaysTheSameOverADay) {
    for (const double rate : {1.0005, 0.9995}) {
        SCOPED_TRACE(rate);
        EditedWindow t;
        const std::uint64_t epoch = t.app.connection_epoch;
        narrow_the_start(t);
        for (int hour = 0; hour < 24; ++hour) {
            pass_time(t, 1h, rate);
            ASSERT_EQ(t.app.connection_epoch, epoch) << "after " << hour + 1 << " h";
        }
        expect_the_same_daemon_and_save(t, epoch);
    }
}

// The daemon renames every torrent (a magnet's metadata came) and then recycles its connection,
// three times: the page read again shows the same info hashes under the held ids, so the
// connection, the selection and the focus stay.
TEST(ARecycledConnection, KeepsTheSelectionOfTorrentsRenamedMeanwhile) {
    OneDaemon t;
    t.select_all();
    const std::set<std::uint64_t> selected = t.app.selected_ids;
    const std::uint64_t epoch = t.app.connection_epoch;
    for (int recycle = 0; recycle < 3; ++recycle) {
        SCOPED_TRACE(recycle);
        const std::string name = "renamed-" + std::to_string(recycle) + "-";
        t.daemon->with_state([&](DaemonState& s) {
            for (auto& [id, record] : s.torrents) {
                record.torrent.set_name(name + std::to_string(id));
            }
        });
        const int connections = t.daemon->connections_accepted();
        t.daemon->drop_connections();
        ASSERT_TRUE(t.transport_lost());
        t.tick();
        EXPECT_GT(t.daemon->connections_accepted(), connections) << "the transport was made again";
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(t.app.selected_ids, selected);
        ASSERT_FALSE(t.app.page.torrents.empty());
        EXPECT_EQ(t.app.page.torrents[0].name, name + "1");
        EXPECT_EQ(t.app.selected_rows.at(1).name, name + "1");
    }
}

// Another daemon found behind the server (a proxy switched) while an edit is typed in Settings:
// the footer says so and that Reload loads the new daemon's document; Save sends nothing; the
// edit stays until the user answers Reload's question, and then the new document loads. In
// both languages.
TEST(AnotherDaemonBehindTheServer, KeepsTheTypedEditAndReloadLoadsItsDocument) {
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        EditedWindow t;
        set_language(language);
        TestDaemon b;
        fill(b, "second", 5, 3s);
        b.set_config("[session]\nactive_downloads = 2\n", 3);
        const std::uint64_t epoch = t.app.connection_epoch;
        t.daemon->switch_backend(b);
        for (int second = 0; second < 5 && t.app.connection_epoch == epoch; ++second) {
            t.tick();
        }
        ASSERT_GT(t.app.connection_epoch, epoch);
        EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
        const std::string footer(
            tr("Not saveable: another daemon answers at this server; Reload "
               "loads its configuration, asking before it discards edits"));
        EXPECT_EQ(
            settings_status_line(t.app.settings, settings_document_saveable(t.app)).unsaveable,
            footer);
        EXPECT_EQ(footer.starts_with("Not saveable: another"), language == Language::English);

        t.send(Message::SaveConfigClicked{});
        t.settle();
        EXPECT_TRUE(calls_of(b, "SetConfig").empty());
        EXPECT_EQ(t.app.settings.error.value_or("-"),
                  tr("Not sent: another daemon answers at this server; Reload loads its "
                     "configuration"));
        // One line for one outcome.
        EXPECT_EQ(
            settings_status_line(t.app.settings, settings_document_saveable(t.app)).unsaveable, "");

        t.send(Message::ReloadConfigClicked{});
        t.settle();
        EXPECT_TRUE(calls_of(b, "GetConfig").empty()) << "nothing typed is dropped unasked";
        EXPECT_EQ(settings_status_line(t.app.settings, false).text, tr("Discard unsaved changes?"));
        t.send(Message::DiscardPromptAnswered{true});
        t.settle();
        EXPECT_EQ(calls_of(b, "GetConfig").size(), 1u);
        EXPECT_TRUE(settings_document_saveable(t.app));
        EXPECT_EQ(t.app.settings.notice, "Loaded revision 3");
        EXPECT_EQ(settings_status_line(t.app.settings, true).unsaveable, "");
    }
    set_language(Language::English);  // the language is the process's
}

// A Save cut by a lost connection says whether its SetConfig went out: not when the confirmation
// before it failed, "not confirmed" when the SetConfig itself met the loss. The edit stays.
TEST(ASaveCutByALostConnection, SaysWhetherItWasSent) {
    struct Case {
        const char* method;  // the call that meets the loss
        const char* text;
    };
    const Case cases[] = {
        {"GetStats", "Save not sent: the connection to the daemon was lost; the edits are kept"},
        {"SetConfig",
         "Save not confirmed: the connection to the daemon was lost; Reload shows "
         "what the daemon kept"},
    };
    for (const Language language : {Language::English, Language::Hungarian}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.method);
            EditedWindow t;
            set_language(language);
            t.daemon->next_reply(c.method,
                                 Reply::status(grpc::StatusCode::UNAVAILABLE, "going away"));
            t.send(Message::SaveConfigClicked{});
            t.settle();
            EXPECT_EQ(calls_of(*t.daemon, "SetConfig").size(),
                      std::string_view(c.method) == "SetConfig" ? 1u : 0u);
            EXPECT_EQ(settings_status_line(t.app.settings, true).text, tr(c.text));
            EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
        }
    }
    set_language(Language::English);
}

// Another daemon is found while a Save's confirmation is on its way: the page first says the
// save is not confirmed, and once its answer tells that the SetConfig never went out, that it
// was not sent.
TEST(ASaveCutByAnotherDaemon, WhileItsConfirmationIsOnItsWaySaysItWasNotSent) {
    EditedWindow t;
    TestDaemon b;
    fill(b, "second", 5, 3s);
    t.daemon->next_reply("GetStats", Reply::stall());
    t.send(Message::SaveConfigClicked{});
    ASSERT_TRUE(t.runtime.run_next());  // the document printed
    std::vector<Task::Perform> save = t.runtime.take_work();
    ASSERT_EQ(save.size(), 1u);
    auto answer = std::async(std::launch::async, [&] { return save[0].work(); });
    eventually([&] { return t.daemon->stalled() != 0; });
    const std::uint64_t epoch = t.app.connection_epoch;
    t.daemon->switch_backend(b);
    for (int second = 0; second < 5 && t.app.connection_epoch == epoch; ++second) {
        t.tick();
    }
    ASSERT_GT(t.app.connection_epoch, epoch);
    EXPECT_EQ(t.app.settings.error.value_or("-"),
              "Save not confirmed: the connection to the daemon was lost; Reload shows what the "
              "daemon kept");
    t.daemon->release_stalled();
    t.send(answer.get());
    t.settle();
    EXPECT_TRUE(calls_of(*t.daemon, "SetConfig").empty());
    EXPECT_TRUE(calls_of(b, "SetConfig").empty());
    EXPECT_EQ(t.app.settings.error.value_or("-"),
              "Save not sent: the connection to the daemon was lost; the edits are kept");
    EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
}

}  // namespace
}  // namespace quillet::testing
