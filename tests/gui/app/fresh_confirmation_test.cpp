// Writes behind a proxy that keeps the client's connection: each one leaves on a confirmation that
// is fresh when it goes, and daemons whose starts are too close to tell apart are told apart by
// the torrents and labels the window was shown.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "eventually.hpp"
#include "identity_fixture.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/label_editor.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;

std::string method_of(BulkAction action) {
    return action == BulkAction::Pause ? "PauseTorrent" : "RemoveTorrent";
}

// One write of a five-row action is slow at the first daemon, and while it works the proxy
// switches to a daemon that holds the same torrents: only its start tells it apart. The
// confirmation sent beside the slow write answered at once and is 300 ms old when the write after
// it would leave, so that write waits for a new one, which meets the other daemon: it gets no
// write, whichever write was slow, and the window says what was done and moves to it.
TEST(AWriteBehindAProxy, LeavesOnlyOnAConfirmationFreshWhenItGoes) {
    struct Case {
        BulkAction action;
        std::size_t slow;  // which write is slow, from 1; the one after it is the one guarded
    };
    const Case cases[] = {{BulkAction::Remove, 1},
                          {BulkAction::Remove, 2},
                          {BulkAction::Remove, 4},
                          {BulkAction::Pause, 1}};
    for (const Case& c : cases) {
        const std::string word = bulk_action_word(c.action);
        SCOPED_TRACE(word + ", slow write " + std::to_string(c.slow));
        OneDaemon t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        TestDaemon b;
        fill(b, "first", 5, 3s);
        t.select_all();
        const std::uint64_t epoch = t.app.connection_epoch;
        const std::string method = method_of(c.action);
        for (std::size_t write = 1; write < c.slow; ++write) {
            t.daemon->next_reply(method, Reply::normal());
        }
        t.daemon->next_reply(method, Reply::stall());
        t.daemon->clear_calls();
        Task::Perform work = start_action(t, c.action);
        ASSERT_TRUE(work.work);
        auto answer = std::async(std::launch::async, [&] { return work.work(); });
        eventually([&] { return t.daemon->stalled() != 0; });
        ASSERT_EQ(t.daemon->stalled(), 1u);
        // The confirmation beside the slow write has reached the first daemon.
        eventually([&] { return calls_of(*t.daemon, "GetStats").size() > c.slow; });
        BootClock::advance_for_testing(300ms);
        for (TestDaemon* daemon : {t.daemon.get(), &b}) {
            daemon->with_state([](DaemonState& s) { *s.started_at -= 300ms; });
        }
        t.daemon->switch_backend(b);
        t.daemon->release_stalled();
        t.send(answer.get());
        t.settle();

        EXPECT_EQ(methods_of(*t.daemon, method).size(), c.slow);
        EXPECT_TRUE(methods_of(b, method).empty());
        EXPECT_EQ(shown_status(t.app), word + ": " + std::to_string(c.slow) + " done, " +
                                           std::to_string(5 - c.slow) +
                                           " not sent (another daemon answers)");
        EXPECT_GT(t.app.connection_epoch, epoch);
        EXPECT_TRUE(t.app.selected_ids.empty());
    }
}

// The proxy switches while the last write of a five-row Remove works at the first daemon, and a
// tick sees the other daemon before that write answers: all five were removed there, and the
// line says so, not that the action stopped.
TEST(AWriteBehindAProxy, ThatAnswersAfterTheSwitchWasSeenIsToldDone) {
    OneDaemon t;
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    TestDaemon b;
    fill(b, "second", 5, 3s);
    t.select_all();
    for (int write = 1; write < 5; ++write) {
        t.daemon->next_reply("RemoveTorrent", Reply::normal());
    }
    t.daemon->next_reply("RemoveTorrent", Reply::stall());
    Task::Perform work = start_action(t, BulkAction::Remove);
    ASSERT_TRUE(work.work);
    auto answer = std::async(std::launch::async, [&] { return work.work(); });
    eventually([&] { return t.daemon->stalled() != 0; });
    const std::uint64_t epoch = t.app.connection_epoch;
    t.daemon->switch_backend(b);
    for (int second = 0; second < 5 && t.app.connection_epoch == epoch; ++second) {
        t.tick();
    }
    ASSERT_GT(t.app.connection_epoch, epoch);
    t.daemon->release_stalled();
    t.send(answer.get());
    t.settle();

    EXPECT_TRUE(t.daemon->torrents().empty());
    EXPECT_TRUE(methods_of(b, "RemoveTorrent").empty());
    EXPECT_EQ(shown_status(t.app), "remove ok (5 torrent(s))");
}

// Two daemons started 0.3 s apart, each with its own torrents under the same ids (and its own
// count of a label of the same name): their starts are one daemon's to the confirmation. The
// proxy switches just before the user's action; the torrents and the label read beside each
// confirmation tell them apart, and the other daemon gets nothing.
// The same label on a daemon, carried by its first `count` torrents.
void label_first(TestDaemon& d, int count) {
    pb::Label label;
    label.set_name("shared");
    d.add_label(label);
    d.with_state([count](DaemonState& s) {
        for (int id = 1; id <= count; ++id) {
            s.torrents[static_cast<std::uint64_t>(id)].torrent.set_label("shared");
        }
    });
}

struct Twins : OneDaemon {
    TestDaemon b;

    Twins() : OneDaemon({}, 5, 20s, [](TestDaemon& a) { label_first(a, 3); }) {
        const auto a_started = *daemon->with_state([](DaemonState& s) { return s.started_at; });
        fill(b, "second", 5, 0s);
        b.with_state([&](DaemonState& s) { s.started_at = a_started + 300ms; });
        label_first(b, 2);
    }
};

// (A Pause or Resume, undone by one click, is told by the daemon's start alone.)
TEST(TwinsBehindAProxy, GetNoRemoveOfTheTorrentsTheWindowShowed) {
    Twins t;
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    t.select_all();
    ASSERT_EQ(t.app.selected_ids.size(), 5u);
    const std::uint64_t epoch = t.app.connection_epoch;
    t.daemon->switch_backend(t.b);
    Task::Perform work = start_action(t, BulkAction::Remove);
    ASSERT_TRUE(work.work);
    t.send(work.work());
    t.settle();

    EXPECT_TRUE(methods_of(t.b, "RemoveTorrent").empty()) << shown_status(t.app);
    EXPECT_TRUE(methods_of(*t.daemon, "RemoveTorrent").empty());
    EXPECT_EQ(t.b.torrents().size(), 5u);
    // Nothing was done, and the page read again shows the other daemon's torrents under the
    // selected ids: a new connection, on that daemon's rows.
    ASSERT_TRUE(t.app.notice.has_value());
    EXPECT_EQ(t.app.notice->text.rfind("remove: 5 not sent", 0), 0u) << t.app.notice->text;
    EXPECT_GT(t.app.connection_epoch, epoch);
    ASSERT_FALSE(t.app.page.torrents.empty());
    EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
}

// The delete question named three assignments; the label behind the proxy now has two: the label
// is not deleted, and the question is asked again with the count the daemon gives.
TEST(TwinsBehindAProxy, GetNoLabelDeleteWhoseCountDiffersFromTheQuestions) {
    Twins t;
    t.send(Message::OpenSettings{});
    t.settle();
    t.send(Message::LabelSelected{"shared"});
    t.send(Message::DeleteLabelClicked{});
    const LabelRow* asked = selected_label_entry(t.app.settings);
    ASSERT_NE(asked, nullptr);
    ASSERT_EQ(asked->torrent_count, 3u);
    t.daemon->switch_backend(t.b);
    t.send(Message::DeleteLabelConfirmed{});
    t.settle();

    EXPECT_TRUE(calls_of(t.b, "DeleteLabel").empty());
    EXPECT_TRUE(calls_of(*t.daemon, "DeleteLabel").empty());
    EXPECT_EQ(t.app.settings.error.value_or("-"),
              "Label not deleted: its assignments changed; the question now names them");
    EXPECT_TRUE(t.app.settings.confirm_delete_label);
    const LabelRow* now = selected_label_entry(t.app.settings);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->torrent_count, 2u);
}

// A daemon of 10,000 torrents whose names share and contain each other: the last rows in its
// queue (a name shared by 2,500, "Season 1" behind 5,000 that hold it, an episode's name and an
// empty name among 2,500) are each paused with Space and removed with Delete, as the user does it.
TEST(TheLastRowsOfACrowdedDaemon, ArePausedAndRemovedFromTheWindow) {
    OneDaemon t({}, 5, 1000s, [](TestDaemon& d) {
        d.with_state([](DaemonState& s) {
            for (int i = 0; i < 10'000; ++i) {
                const char* names[] = {"", "Season 1 Episode ", "Season 1",
                                       "linuxmint-22-amd64-xfce.iso"};
                TorrentRecord& rec = s.torrents[s.next_id];
                rec.torrent.set_id(s.next_id++);
                rec.torrent.set_name(i % 4 == 1 ? names[1] + std::to_string(i) : names[i % 4]);
                rec.torrent.set_infohash("crowd-" + std::to_string(i));
                rec.torrent.set_state(3);
                rec.torrent.set_queue_position(i + 6);
            }
        });
    });
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    for (const std::string name :
         {"linuxmint-22-amd64-xfce.iso", "Season 1", "Season 1 Episode 9997", ""}) {
        SCOPED_TRACE("\"" + name + "\"");
        t.send(Message::KeyPressed{NamedKey::End, 0});
        t.settle();
        ASSERT_EQ(t.app.selected_rows.size(), 1u);
        const Torrent row = t.app.selected_rows.begin()->second;
        ASSERT_EQ(row.name, name);
        t.send(Message::KeyPressed{NamedKey::Space, 0});
        t.settle();
        EXPECT_EQ(shown_status(t.app), "pause ok (1 torrent(s))");
        EXPECT_EQ(t.daemon->with_state(
                      [&](DaemonState& s) { return s.torrents.at(row.id).torrent.state(); }),
                  5);
        t.send(Message::KeyPressed{NamedKey::Delete, 0});
        t.send(Message::RemoveConfirmed{});
        t.settle();
        EXPECT_EQ(shown_status(t.app), "remove ok (1 torrent(s))");
        EXPECT_FALSE(
            t.daemon->with_state([&](DaemonState& s) { return s.torrents.contains(row.id); }));
    }
}

// A bulk action that has run for a second shows how many of its torrents are done, in both
// languages, until its outcome replaces the count.
TEST(ALongBulkAction, ShowsHowFarItHasComeAfterASecond) {
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        OneDaemon t;
        set_language(language);
        t.select_all();
        t.daemon->next_reply("PauseTorrent", Reply::normal());
        t.daemon->next_reply("PauseTorrent", Reply::normal());
        t.daemon->next_reply("PauseTorrent", Reply::stall());
        Task::Perform work = start_action(t, BulkAction::Pause);
        ASSERT_TRUE(work.work);
        auto answer = std::async(std::launch::async, [&] { return work.work(); });
        eventually([&] { return t.daemon->stalled() != 0; });
        EXPECT_EQ(shown_status(t.app), "pause 5 torrent(s)...");
        // A tick within the first second leaves the line as it is.
        t.send(Message::Tick{t.app.connection_epoch});
        EXPECT_EQ(shown_status(t.app), "pause 5 torrent(s)...");
        t.tick();
        EXPECT_EQ(shown_status(t.app), language == Language::English
                                           ? "pause 2 of 5 torrent(s)..."
                                           : "szüneteltetés: 2 / 5 torrent...");
        t.daemon->release_stalled();
        t.send(answer.get());
        t.settle();
        EXPECT_EQ(shown_status(t.app), "pause ok (5 torrent(s))");
    }
    set_language(Language::English);
}

// How many confirmations (GetStats) the daemon received before the first SetConfig.
std::size_t confirmations_before_the_write(const TestDaemon& daemon) {
    std::size_t count = 0;
    for (const std::string& method : daemon.call_methods()) {
        if (method == "SetConfig") {
            break;
        }
        count += method == "GetStats" ? 1 : 0;
    }
    return count;
}

// A Save's document is printed while the daemon is confirmed: the confirmation has gone out
// before the printing ends, and the SetConfig leaves on it only while it is fresh; one older
// than the rule allows when the document is ready is asked again, right before the write.
TEST(ASaveConfirmedWhileItsDocumentIsPrinted, LeavesOnlyOnAConfirmationFreshWhenItGoes) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale" : "fresh");
        OneDaemon t;
        t.send(Message::OpenSettings{});
        t.settle();
        ASSERT_TRUE(settings_document_saveable(t.app)) << t.app.settings.error.value_or("");
        t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
        t.daemon->clear_calls();
        const auto before = std::chrono::steady_clock::now();
        t.send(Message::SaveConfigClicked{});
        ASSERT_EQ(t.runtime.queued_work().size(), 1u);
        ASSERT_TRUE(t.runtime.run_next());  // the printing, and the confirmation beside it
        ASSERT_EQ(t.runtime.queued_work().size(), 1u);
        EXPECT_EQ(t.runtime.queued_work().front().name, "save_daemon_config");
        EXPECT_TRUE(eventually([&] {
            return t.daemon->last_answer("GetStats").value_or(before) > before;
        })) << "the daemon is confirmed before the save's call starts";
        EXPECT_TRUE(calls_of(*t.daemon, "SetConfig").empty());
        if (stale) {
            std::this_thread::sleep_for(kFreshConfirmation + 50ms);
        }
        t.settle();
        ASSERT_EQ(calls_of(*t.daemon, "SetConfig").size(), 1u) << t.app.settings.error.value_or("");
        if (stale) {
            EXPECT_EQ(confirmations_before_the_write(*t.daemon), 2u);
        } else if (std::chrono::steady_clock::now() - before < kFreshConfirmation) {
            // (A machine too busy to get there within the rule asks again, as it should.)
            EXPECT_EQ(confirmations_before_the_write(*t.daemon), 1u);
        }
        EXPECT_EQ(t.app.settings.notice, "Saved revision 8");
    }
}

// The worst moment for a restart: after the save's confirmation answered and before its
// SetConfig leaves. The write meets the transport the restart ended, the daemon made again there
// is another one, and it gets nothing.
TEST(ASaveConfirmedWhileItsDocumentIsPrinted, SendsNothingToADaemonRestartedAfterTheConfirmation) {
    OneDaemon t;
    t.send(Message::OpenSettings{});
    t.settle();
    ASSERT_TRUE(settings_document_saveable(t.app)) << t.app.settings.error.value_or("");
    t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    const auto before = std::chrono::steady_clock::now();
    t.send(Message::SaveConfigClicked{});
    ASSERT_TRUE(t.runtime.run_next());  // printed; the confirmation answered
    ASSERT_TRUE(
        eventually([&] { return t.daemon->last_answer("GetStats").value_or(before) > before; }));
    TestDaemon restarted;
    fill(restarted, "second", 5, 1s);  // just started
    t.daemon->route_to(restarted);
    ASSERT_TRUE(t.transport_lost());
    t.settle();
    EXPECT_TRUE(calls_of(restarted, "SetConfig").empty());
    EXPECT_TRUE(calls_of(*t.daemon, "SetConfig").empty());
    EXPECT_NE(t.app.settings.error.value_or("").find("not sent"), std::string::npos)
        << t.app.settings.error.value_or("");
}

}  // namespace
}  // namespace quillet::testing
