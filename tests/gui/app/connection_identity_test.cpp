// Calls belong to the daemon they were decided for: a multi-call task across a restart behind the
// same listening socket, a daemon that recycles its connections, and one restarted behind a
// transport that stays (a proxy), where the writes confirm the daemon first.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "core_fixture.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/client/transport.hpp"
#include "settings/core_form.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;
using namespace std::chrono_literals;

// Torrents 1 to `count`, named after the daemon, a label and a small document; the daemon has
// been up for a while (or just started).
void fill(TestDaemon& daemon, const std::string& tag, std::uint64_t count,
          std::chrono::seconds up_for) {
    for (std::uint64_t id = 1; id <= count; ++id) {
        pb::Torrent torrent = demo_torrent(tag + "-" + std::to_string(id), 3);
        torrent.set_id(id);
        torrent.set_queue_position(static_cast<std::int32_t>(id));
        daemon.add_torrent(torrent);
    }
    pb::Label label;
    label.set_name(tag + "-label");
    label.set_download_rate_limit(1000);
    daemon.add_label(label);
    daemon.set_config("[session]\nactive_downloads = 4\nactive_seeds = 8\n", 7);
    daemon.with_state(
        [&](DaemonState& s) { s.started_at = std::chrono::steady_clock::now() - up_for; });
}

bool wait_for_transport_change(const DaemonClient& client, std::uint64_t seen) {
    for (int i = 0; i < 1000; ++i) {
        if (transport_generation(client) != seen) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::vector<std::string> methods_of(const TestDaemon& daemon, const std::string& method) {
    std::vector<std::string> found;
    for (const RecordedCall& call : calls_of(daemon, method)) {
        found.push_back(call.method);
    }
    return found;
}

struct OneDaemon : CoreFixture {
    std::unique_ptr<TestDaemon> daemon;

    explicit OneDaemon(TestDaemon::Options options = {}, std::uint64_t torrents = 5) {
        daemon = std::make_unique<TestDaemon>(options);
        fill(*daemon, "first", torrents, 1000s);
        GuiConfig config;
        config.profiles.push_back(profile_for(*daemon, "home", true));
        config.active = "home";
        config.lang = "en";
        start(config);
        settle();
    }

    void select_all() {
        send(Message::KeyPressed{NamedKey::Control, 0});
        send(Message::KeyPressed{std::string("a"), kCtrlModifier});
        send(Message::KeyReleased{std::string("a"), kCtrlModifier});
        send(Message::KeyReleased{NamedKey::Control, kCtrlModifier});
    }
    // A tick of the window's clock, and whatever it starts.
    void tick() {
        runtime.advance(1s);
        settle();
    }
};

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

        if (action == BulkAction::Pause) {
            t.send(Message::BulkActionClicked{action});
        } else {
            t.send(Message::RemoveSelectedClicked{});
            t.send(Message::RemoveConfirmed{});
        }
        std::vector<Task::Perform> work = t.runtime.take_work();
        ASSERT_EQ(work.size(), 1u);
        // The pool runs the action while the test restarts the daemon under its first call.
        auto answer = std::async(std::launch::async, [&] { return work[0].work(); });
        for (int i = 0; i < 1000 && t.daemon->stalled() == 0; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(t.daemon->stalled(), 1u);
        t.daemon->route_to(replacement);
        t.send(answer.get());
        t.settle();

        EXPECT_EQ(methods_of(*t.daemon, method).size(), 1u);
        EXPECT_TRUE(methods_of(replacement, method).empty()) << replacement.call_methods().back();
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
    const DaemonClient client = *t.app.client;
    const std::uint64_t generation = transport_generation(client);
    t.daemon->route_to(replacement);
    ASSERT_TRUE(wait_for_transport_change(client, generation));

    t.runtime.run(held[0]);
    t.settle();
    EXPECT_TRUE(calls_of(*t.daemon, "SetConfig").empty());
    EXPECT_TRUE(calls_of(replacement, "SetConfig").empty());
    EXPECT_TRUE(calls_of(replacement, "GetStats").size() >= 1u);
    EXPECT_EQ(t.app.settings.error.value_or("-"), std::string(kNotSentError));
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
        const DaemonClient client = *t.app.client;
        const std::uint64_t generation = transport_generation(client);
        ASSERT_TRUE(wait_for_transport_change(client, generation));
        t.daemon->clear_calls();
        t.tick();
        // One question, then the page: nothing else was asked again.
        EXPECT_EQ(t.daemon->call_methods(), (std::vector<std::string>{"GetStats", "ListTorrents"}));
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        EXPECT_EQ(t.app.status, "5 torrents (1-5)");
        EXPECT_EQ(t.app.selected_ids, selected);
        EXPECT_EQ(t.app.focused_id, focused);
        EXPECT_EQ(t.app.dialog, std::optional(DialogKind::Settings));
        EXPECT_TRUE(settings_document_saveable(t.app));
        EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
    }

    t.daemon->clear_calls();
    t.send(Message::SaveConfigClicked{});
    t.settle();
    EXPECT_EQ(t.daemon->call_methods()[0], "GetStats");  // the daemon is confirmed first
    ASSERT_EQ(calls_of(*t.daemon, "SetConfig").size(), 1u) << t.app.settings.error.value_or("");
    EXPECT_EQ(t.app.settings.notice, "Saved revision 8");
    EXPECT_NE(t.daemon->with_state([](DaemonState& s) { return s.config_toml; })
                  .find("active_seeds = 16"),
              std::string::npos);
}

// The transport stays while the daemon behind it restarts (a proxy in front): each write asks the
// daemon's start just before it and sends nothing to a daemon that is not the one it was read from.
TEST(ARestartBehindTheSameTransport, RefusesEveryWriteAndSendsNothing) {
    struct Write {
        const char* name;
        const char* method;
        std::function<void(OneDaemon&)> prepare;
        std::function<void(OneDaemon&)> act;
        std::function<std::string(const OneDaemon&)> told;
    };
    const Write writes[] = {
        {"settings save", "SetConfig",
         [](OneDaemon& t) {
             t.send(Message::OpenSettings{});
             t.settle();
             t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
         },
         [](OneDaemon& t) { t.send(Message::SaveConfigClicked{}); },
         [](const OneDaemon& t) { return t.app.settings.error.value_or("-"); }},
        {"label save", "UpdateLabel",
         [](OneDaemon& t) {
             t.send(Message::OpenSettings{});
             t.settle();
             t.send(Message::LabelSelected{"first-label"});
             t.send(Message::LabelFieldChanged{LabelField::Name, "first-label"});
         },
         [](OneDaemon& t) { t.send(Message::SaveLabelClicked{}); },
         [](const OneDaemon& t) { return t.app.settings.error.value_or("-"); }},
        {"remove", "RemoveTorrent", [](OneDaemon& t) { t.select_all(); },
         [](OneDaemon& t) {
             t.send(Message::RemoveSelectedClicked{});
             t.send(Message::RemoveConfirmed{});
         },
         [](const OneDaemon& t) { return shown_status(t.app); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        OneDaemon t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        w.prepare(t);
        t.settle();
        const std::uint64_t epoch = t.app.connection_epoch;
        const int connections = t.daemon->connections_accepted();
        t.daemon->with_state(
            [](DaemonState& s) { s.started_at = std::chrono::steady_clock::now(); });

        w.act(t);
        t.settle();
        EXPECT_TRUE(calls_of(*t.daemon, w.method).empty());
        EXPECT_EQ(t.daemon->connections_accepted(), connections) << "the transport stayed";
        EXPECT_NE(w.told(t).find(std::string(kDaemonChangedError)), std::string::npos) << w.told(t);
        // Another daemon: a new connection on the same transport.
        EXPECT_GT(t.app.connection_epoch, epoch);
        EXPECT_TRUE(t.app.selected_ids.empty());
        EXPECT_FALSE(settings_document_saveable(t.app));
        EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    }
}

}  // namespace
}  // namespace quillet::testing
