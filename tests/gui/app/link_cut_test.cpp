// A link to the daemon cut for a moment (a port-forward restarting, a network changing) that then
// reaches the same daemon again: the window stays as it was, and the edit typed in Settings saves.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "identity_fixture.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet::testing {
namespace {

// The relay refuses for 0.3 s, 1 s or 4 s and then forwards to the same daemon (the same
// process, the same start): the window's ticks meet the cut and go on. The selection, the focus,
// the scroll, the detail pane, the open Settings dialog, the typed edit and the loaded revision
// stay; the status line says the link was lost and is back; the edit then saves.
TEST(ALinkCutForAMoment, ChangesNothingTheUserSeesWhenTheSameDaemonAnswersAgain) {
    for (const auto cut : {300ms, 1000ms, 4000ms}) {
        SCOPED_TRACE(cut.count());
        EditedWindow t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        const std::uint64_t epoch = t.app.connection_epoch;
        const std::set<std::uint64_t> selected = t.app.selected_ids;
        const std::optional<std::uint64_t> focused = t.app.focused_id;
        const float scroll = t.app.scroll_y;
        ASSERT_EQ(t.app.settings.notice, "Loaded revision 7");
        const int connections = t.daemon->connections_accepted();

        t.daemon->cut_link_for(cut);
        ASSERT_TRUE(t.transport_lost());
        // A tick meets the cut; the client makes the link again until it is back (each tick's
        // work runs to its end, the attempts between them taking real time).
        const auto back = [&t] {
            return t.app.connection_state == ConnectionState::Connected && t.app.notice &&
                   t.app.notice->text == "The link to the daemon was lost and is back";
        };
        for (int second = 0; second < 10 && !back(); ++second) {
            t.tick();
        }
        ASSERT_TRUE(back()) << t.app.status;
        EXPECT_GT(t.daemon->connections_accepted(), connections);
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(t.app.selected_ids, selected);
        EXPECT_EQ(t.app.focused_id, focused);
        EXPECT_EQ(t.app.scroll_y, scroll);
        EXPECT_EQ(t.app.page.torrents.size(), 5u);
        EXPECT_EQ(t.app.dialog, std::optional(DialogKind::Settings));
        EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
        EXPECT_TRUE(settings_document_saveable(t.app));
        EXPECT_EQ(t.app.settings.notice, "Loaded revision 7");

        t.send(Message::SaveConfigClicked{});
        t.settle();
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(calls_of(*t.daemon, "SetConfig").size(), 1u);
        EXPECT_EQ(t.app.settings.notice, "Saved revision 8") << t.app.settings.error.value_or("");
    }
}

// A window scrolled down, one torrent selected with its Files pane shown, Settings open and an
// edit typed in it.
struct ScrolledWindow : OneDaemon {
    ScrolledWindow() : OneDaemon({}, 60) {
        send(Message::TableEvent{{TableEvent::ScrollBy{240}}});
        settle();
        // The row at the top, torrent 11, has a file.
        daemon->with_state([](DaemonState& s) {
            quillet::v1::TorrentFile file;
            file.set_path("a.bin");
            file.set_size(1 << 20);
            s.torrents[11].files = {file};
        });
        click_row(*this, 0);
        send(Message::DetailTabSelected{DetailTab::Files});
        settle();
        send(Message::OpenSettings{});
        settle();
        send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    }
    // Ticks, half a second of the proxy's time each, until the window is connected again.
    void tick_until_connected() {
        for (int tick = 0; tick < 12 && app.connection_state != ConnectionState::Connected;
             ++tick) {
            std::this_thread::sleep_for(500ms);
            this->tick();
        }
    }
};

// A proxy that keeps the client's connection answers every call "Unavailable" for 1 s or 2 s,
// then the same daemon answers again: the window keeps what a link cut keeps. Save pressed during
// the outage says at once that the window is not connected and keeps the edit, which then saves.
TEST(AProxyAnsweringUnavailableForAMoment, ChangesNothingTheUserSeesWhenTheDaemonIsBack) {
    for (const auto outage : {1000ms, 2000ms}) {
        SCOPED_TRACE(outage.count());
        ScrolledWindow t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        const std::uint64_t epoch = t.app.connection_epoch;
        const std::set<std::uint64_t> selected = t.app.selected_ids;
        ASSERT_FALSE(selected.empty());
        const float scroll = t.app.scroll_y;
        ASSERT_GT(scroll, 0);
        ASSERT_TRUE(t.app.work.detail.has_value());
        ASSERT_TRUE(std::holds_alternative<DetailData::Files>(t.app.work.detail->lists));
        ASSERT_EQ(std::get<DetailData::Files>(t.app.work.detail->lists).files.size(), 1u);
        const int connections = t.daemon->connections_accepted();

        t.daemon->answer_unavailable_for(outage);
        t.tick();
        ASSERT_NE(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        // The retry takes the client up again; until its page answers, Save does not wait for it.
        t.send(Message::ReconnectDue{t.app.connection_epoch});
        ASSERT_TRUE(t.app.client.has_value());
        t.send(Message::SaveConfigClicked{});
        EXPECT_TRUE(t.app.settings.not_connected);
        EXPECT_FALSE(t.app.settings.saving.has_value());
        t.settle();
        EXPECT_TRUE(calls_of(*t.daemon, "SetConfig").empty());

        t.tick_until_connected();
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        EXPECT_EQ(t.daemon->connections_accepted(), connections) << "the transport stayed";
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(t.app.selected_ids, selected);
        EXPECT_EQ(t.app.scroll_y, scroll);
        ASSERT_TRUE(t.app.work.detail.has_value());
        ASSERT_TRUE(std::holds_alternative<DetailData::Files>(t.app.work.detail->lists));
        EXPECT_EQ(std::get<DetailData::Files>(t.app.work.detail->lists).files.size(), 1u);
        EXPECT_EQ(t.app.dialog, std::optional(DialogKind::Settings));
        EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
        EXPECT_TRUE(settings_document_saveable(t.app));

        t.send(Message::SaveConfigClicked{});
        t.settle();
        EXPECT_EQ(calls_of(*t.daemon, "SetConfig").size(), 1u);
        EXPECT_EQ(t.app.settings.notice, "Saved revision 8") << t.app.settings.error.value_or("");
    }
}

// The same proxy's daemon restarted during the outage, holding the same torrents under the same
// ids and the same revision of its document: the retry's first call confirms who answers, and
// the window begins a new connection, so nothing decided before (the typed edit, a Pause of the
// selection pressed in the outage or at once after it) reaches the restarted daemon.
TEST(AProxyAnsweringUnavailableForAMoment, SendsNoWriteToADaemonRestartedMeanwhile) {
    ScrolledWindow t;
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    const std::uint64_t epoch = t.app.connection_epoch;
    TestDaemon restarted;
    fill(restarted, "first", 60, 0s);

    t.daemon->answer_unavailable_for(1000ms);
    t.tick();
    ASSERT_NE(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    t.daemon->switch_backend(restarted);
    t.send(Message::BulkActionClicked{BulkAction::Pause});
    std::this_thread::sleep_for(1200ms);  // the outage is over
    t.send(Message::ReconnectDue{t.app.connection_epoch});
    t.settle();
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    EXPECT_GT(t.app.connection_epoch, epoch);
    EXPECT_TRUE(t.app.selected_ids.empty());
    t.send(Message::SaveConfigClicked{});
    t.send(Message::BulkActionClicked{BulkAction::Pause});
    t.settle();
    for (const char* write : {"SetConfig", "PauseTorrent"}) {
        EXPECT_TRUE(calls_of(restarted, write).empty()) << write;
    }
}

// A Pause of 100 whose link is cut for 1 s or 4 s after its 30th write: it waits for the link,
// finishes every torrent, sends none twice (a write whose answer the cut took is read, not sent
// again) and counts all of them done.
TEST(ABulkPauseAcrossALinkCut, FinishesEveryTorrentOnceAndCountsItTruly) {
    for (const auto cut : {1000ms, 4000ms}) {
        SCOPED_TRACE(cut.count());
        OneDaemon t({}, 100);
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        t.select_all();
        ASSERT_EQ(t.app.selected_ids.size(), 100u);
        t.daemon->set_latency(2ms);
        t.daemon->clear_calls();
        Task::Perform work = start_action(t, BulkAction::Pause);
        ASSERT_TRUE(work.work);
        auto answer = std::async(std::launch::async, [&] { return work.work(); });
        eventually([&] { return calls_of(*t.daemon, "PauseTorrent").size() >= 30; });
        t.daemon->cut_link_for(cut);
        t.send(answer.get());
        t.settle();

        EXPECT_EQ(shown_status(t.app), "pause ok (100 torrent(s))");
        std::map<std::uint64_t, int> sent;
        for (const RecordedCall& call : calls_of(*t.daemon, "PauseTorrent")) {
            ++sent[call.as<quillet::v1::PauseTorrentRequest>().id()];
        }
        EXPECT_EQ(sent.size(), 100u);
        for (const auto& [id, times] : sent) {
            EXPECT_EQ(times, 1) << id;
        }
        for (const quillet::v1::Torrent& torrent : t.daemon->torrents()) {
            EXPECT_EQ(torrent.state(), 5) << torrent.id();
        }
    }
}

// A Pause pressed while the link is down and the window has no client says that nothing was
// sent, and the link coming back does not overwrite it.
TEST(ABulkPausePressedInAnOutage, SaysItWasNotSentUntilTheNextAction) {
    OneDaemon t;
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    t.select_all();
    // Longer than the client's own attempts at the link take on a busy machine, so that the
    // window is without a client when the user presses Pause.
    t.daemon->cut_link_for(6000ms);
    ASSERT_TRUE(t.transport_lost());
    for (int second = 0; second < 5 && t.app.client; ++second) {
        t.tick();
    }
    ASSERT_FALSE(t.app.client.has_value()) << t.app.status;
    t.daemon->clear_calls();
    t.send(Message::BulkActionClicked{BulkAction::Pause});
    EXPECT_TRUE(t.runtime.take_work().empty());
    EXPECT_EQ(shown_status(t.app), "pause: 5 not sent (not connected)");
    for (int second = 0; second < 12 && t.app.connection_state != ConnectionState::Connected;
         ++second) {
        t.tick();
    }
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    for (int second = 0; second < 10; ++second) {
        t.tick();
    }
    EXPECT_TRUE(calls_of(*t.daemon, "PauseTorrent").empty());
    EXPECT_EQ(shown_status(t.app), "pause: 5 not sent (not connected)");
}

}  // namespace
}  // namespace quillet::testing
