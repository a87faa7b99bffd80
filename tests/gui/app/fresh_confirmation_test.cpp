// Writes behind a proxy that keeps the client's connection: each one leaves on a confirmation that
// is fresh when it goes, and daemons whose starts are too close to tell apart are told apart by
// the torrents and labels the window was shown.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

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

TEST(TwinsBehindAProxy, GetNoRemoveOrPauseOfTheTorrentsTheWindowShowed) {
    for (const BulkAction action : {BulkAction::Pause, BulkAction::Remove}) {
        const std::string word = bulk_action_word(action);
        SCOPED_TRACE(word);
        Twins t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        t.select_all();
        ASSERT_EQ(t.app.selected_ids.size(), 5u);
        const std::uint64_t epoch = t.app.connection_epoch;
        t.daemon->switch_backend(t.b);
        Task::Perform work = start_action(t, action);
        ASSERT_TRUE(work.work);
        t.send(work.work());
        t.settle();

        EXPECT_TRUE(methods_of(t.b, method_of(action)).empty()) << shown_status(t.app);
        EXPECT_TRUE(methods_of(*t.daemon, method_of(action)).empty());
        EXPECT_EQ(t.b.torrents().size(), 5u);
        // Nothing was done, and the page read again shows the other daemon's torrents under the
        // selected ids: a new connection, on that daemon's rows.
        ASSERT_TRUE(t.app.notice.has_value());
        EXPECT_EQ(t.app.notice->text.rfind(word + ": 5 not sent", 0), 0u) << t.app.notice->text;
        EXPECT_GT(t.app.connection_epoch, epoch);
        ASSERT_FALSE(t.app.page.torrents.empty());
        EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
    }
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
        t.tick();
        EXPECT_EQ(shown_status(t.app), tr_fmt("{} {} of {} torrent(s)...", {"pause", "2", "5"}));
        EXPECT_EQ(shown_status(t.app).starts_with("pause 2 of 5"), language == Language::English);
        t.daemon->release_stalled();
        t.send(answer.get());
        t.settle();
        EXPECT_EQ(shown_status(t.app), "pause ok (5 torrent(s))");
    }
    set_language(Language::English);
}

}  // namespace
}  // namespace quillet::testing
