// Pause, resume and remove of the selection against the test daemon: the change shown at once,
// its rollback when a call fails, the remove dialog and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "actions_fixture.hpp"
#include "app/handlers.hpp"
#include "quillet/client/binding.hpp"

namespace quillet::testing {
namespace {

// Drives the window through key presses, clicks and messages, then compares its rows, selection,
// status line and activity log with the calls the test daemon received. An action shows its effect
// at once and queues its calls as work, so a test can look at the window before the work runs,
// hold the work back with take_work, run one piece with run_next or run everything with settle.
// That order matters: a check of a mark belongs before settle, a check of the daemon's answer
// after it. The two helpers read the ids sent and the marked rows.
struct BulkActionTest : ActionsFixture, ::testing::Test {
    // The ids keep the order in which the requests are listed, so comparing with a vector checks
    // the order and the number of calls as well as the ids.
    std::vector<std::uint64_t> ids_sent(const std::string& method) const {
        std::vector<std::uint64_t> ids;
        for (const auto& request : requests<quillet::v1::PauseTorrentRequest>(method)) {
            ids.push_back(request.id());  // every one of these requests starts with the id
        }
        return ids;
    }
    // The selection keeps its own copy of each row, which must change together with the loaded
    // one. The ASSERT guards the at() calls below it; on failure it leaves only this helper, not
    // the calling test.
    void expect_marked(std::uint64_t id, TorrentState state) const {
        const Torrent& row = loaded(id);
        EXPECT_EQ(row.state, state) << id;
        EXPECT_EQ(row.download_rate, 0u) << id;
        EXPECT_EQ(row.upload_rate, 0u) << id;
        ASSERT_TRUE(app.selected_rows.count(id)) << id;
        EXPECT_EQ(app.selected_rows.at(id).state, state) << id;
        EXPECT_EQ(app.selected_rows.at(id).download_rate, 0u) << id;
    }
};

// Space resumes only when every selected torrent is paused. With states 5, 3, 5 the second is
// downloading, so all three are paused; the next press finds three paused copies and resumes them.
TEST_F(BulkActionTest, SpacePausesAMixedSelectionAndResumesAnAllPausedOne) {
    add(1, 5);
    add(2, 3);
    add(3, 5);
    add(4, 3);
    connect_in_english();
    press(NamedKey::Space);
    EXPECT_EQ(shown_status(app), "Select a torrent first");
    EXPECT_TRUE(runtime.queued_work().empty());

    click_row(0);
    ctrl_click_row(1);
    ctrl_click_row(2);
    // Counted before the key press, so the later comparisons prove that neither the pause nor the
    // resume queried the page.
    const std::size_t queries = page_queries();
    press(NamedKey::Space);  // one of the three is downloading: all three are paused
    EXPECT_EQ(shown_status(app), "pause 3 torrent(s)...");
    for (std::uint64_t id : {1, 2, 3}) {
        expect_marked(id, TorrentState::Paused);
    }
    EXPECT_EQ(loaded(4).state, TorrentState::Downloading);
    EXPECT_EQ(loaded(4).download_rate, 1004u) << "rows outside the selection keep their rates";
    settle();
    EXPECT_EQ(ids_sent("PauseTorrent"), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(shown_status(app), "pause ok (3 torrent(s))");
    EXPECT_FALSE(app.work.bulk_in_flight);
    EXPECT_EQ(page_queries(), queries) << "after a success the next tick shows the daemon's rows";
    // Three calls went out, but torrents 1 and 3 were paused already, so only torrent 2 has a
    // change to record.
    ASSERT_EQ(app.activity.events.size(), 1u) << "only the torrent that changed is recorded";
    EXPECT_EQ(app.activity.events[0].torrent_id, 2u);
    // 3 is the state number torrent 2 was added with, the one the window shows as Downloading.
    EXPECT_EQ(app.activity.events[0].previous, 3);
    EXPECT_FALSE(app.activity.events[0].by_daemon);

    press(NamedKey::Space);  // every copy is paused now
    EXPECT_EQ(shown_status(app), "resume 3 torrent(s)...");
    for (std::uint64_t id : {1, 2, 3}) {
        expect_marked(id, TorrentState::Downloading);
    }
    settle();
    EXPECT_EQ(ids_sent("ResumeTorrent"), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(shown_status(app), "resume ok (3 torrent(s))");
    EXPECT_EQ(page_queries(), queries);
}

TEST_F(BulkActionTest, AFailedPauseAmongFourRollsBackAllFourAndQueriesAtOnce) {
    for (std::uint64_t id = 1; id <= 4; ++id) {
        add(id, 3);
    }
    connect_in_english();
    select_all();
    // Copies, because the pause marks the window's own rows and the rollback is compared with what
    // was there before.
    const std::vector<Torrent> rows_before = app.page.torrents;
    const auto selected_before = app.selected_rows;
    const auto focused_before = app.focused_id;
    // Erased on the daemon only: the window still lists and selects torrent 3, so the pause is
    // sent for it and fails.
    daemon.with_state([](DaemonState& state) { return state.torrents.erase(3); });

    // A page query that was on its way before the action must not overwrite the marked rows.
    send(Message::KeyPressed{std::string("r"), kCtrlModifier});
    // Takes the query out of the queue without running it, so that its answer can arrive after the
    // pause has marked the rows.
    std::vector<Task::Perform> stale = runtime.take_work();
    ASSERT_EQ(stale.size(), 1u);
    send(Message::BulkActionClicked{BulkAction::Pause});
    runtime.run(stale[0]);
    // The daemon holds three torrents by now, so a page of four shows that the late answer was
    // dropped.
    EXPECT_EQ(app.page.torrents.size(), 4u);
    for (std::uint64_t id = 1; id <= 4; ++id) {
        expect_marked(id, TorrentState::Paused);
    }

    // Counted after the stale query has run, so that the one extra query expected below is the one
    // the failure causes.
    const std::size_t queries = page_queries();
    // The bulk task: the third torrent's pause fails on the daemon (a pause is not read again
    // beside its confirmation); the others are done.
    ASSERT_TRUE(runtime.run_next());
    // The failure of torrent 3 does not end the loop: torrent 4 is still sent. Only the bulk task
    // has run so far, so the rolled back rows can be seen before the new query replaces them.
    EXPECT_EQ(ids_sent("PauseTorrent"), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(shown_status(app), "pause failed: 3: NotFound: torrent 3 not found");
    EXPECT_EQ(app.page.torrents, rows_before) << "also the rows whose calls succeeded go back";
    EXPECT_EQ(app.selected_rows, selected_before);
    EXPECT_EQ(app.focused_id, focused_before);
    EXPECT_FALSE(app.work.bulk_in_flight);
    // Only what was not done is logged: the pause of torrent 3.
    ASSERT_EQ(app.activity.events.size(), 1u);
    EXPECT_EQ(app.activity.events[0].torrent_id, 3u);
    // The flag is true here, where the daemon answered with an error; connection_identity_test.cpp
    // expects false for a call that was not sent.
    EXPECT_EQ(
        app.activity.events[0].change,
        (ActivityChange{ActivityChange::NotDone{"pause", true, "NotFound: torrent 3 not found"}}));
    ASSERT_EQ(runtime.queued_work().size(), 1u) << "the page is queried again at once";
    settle();
    EXPECT_EQ(page_queries(), queries + 1);
    // Four torrents less the erased one.
    EXPECT_EQ(app.page.total, 3u);
    for (std::uint64_t id : {1, 2, 4}) {
        EXPECT_EQ(loaded(id).state, TorrentState::Paused) << "the daemon's own states";
    }
}

// A label filter and a search while a pause is on its way start the list afresh, but the pause
// still runs over the ids it took: a second action is refused until the first ends, and the
// first's failure leaves the list shown now as it is.
TEST_F(BulkActionTest, AListResetDuringAnActionLeavesItsMarkToItsOwnEnd) {
    for (std::uint64_t id = 1; id <= 4; ++id) {
        add(id, 3);
    }
    connect_in_english();
    select_all();
    daemon.with_state([](DaemonState& state) { return state.torrents.erase(3); });
    send(Message::BulkActionClicked{BulkAction::Pause});
    // Held outside the queue, so the settle() calls in the loop run the resets' queries but leave
    // the pause unfinished.
    std::vector<Task::Perform> pause = runtime.take_work();
    ASSERT_EQ(pause.size(), 1u);

    const std::function<void()> resets[] = {
        [&] { send(Message::LabelFilterSelected{""}); },
        [&] {
            send(Message::SearchChanged{"t"});
            // The generation is read when the lambda runs, after SearchChanged was handled, so it
            // belongs to the search just typed.
            send(Message::SearchSettled{app.search_generation});
        },
    };
    for (const auto& reset : resets) {
        reset();
        settle();
        ASSERT_EQ(app.page.torrents.size(), 3u) << "the list read afresh";
        // With rows selected again, the refusal can only come from the action still under way, not
        // from an empty selection.
        select_all();
        send(Message::BulkActionClicked{BulkAction::Pause});
        EXPECT_EQ(shown_status(app), "An action is already running");
        EXPECT_TRUE(runtime.queued_work().empty());
    }

    // This pause still covers ids 1 to 4, and torrent 3 makes it fail. Its rollback would bring
    // back four rows if it ignored the resets.
    runtime.run(pause[0]);
    EXPECT_EQ(shown_status(app), "pause failed: 3: NotFound: torrent 3 not found");
    EXPECT_FALSE(app.work.bulk_in_flight);
    EXPECT_EQ(app.page.torrents.size(), 3u) << "the rows before the reset do not come back";
    EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{1, 2, 4}));
    settle();
    // Accepted now, which shows that the end of the first pause cleared the running mark although
    // the list had been reset twice.
    send(Message::BulkActionClicked{BulkAction::Pause});
    EXPECT_EQ(shown_status(app), "pause 3 torrent(s)...");
    settle();
    EXPECT_EQ(shown_status(app), "pause ok (3 torrent(s))");
}

TEST_F(BulkActionTest, RemovingTenWithThreeLoadedDropsThoseRowsAndLowersTheTotalByTen) {
    daemon.add_demo_torrents(200);
    connect_in_english();
    click_row(0);
    for (std::uint64_t index = 1; index < 7; ++index) {
        ctrl_click_row(index);
    }
    // Rows are 24 high, so this brings row 150 to the top. The page then starts at row 145, and
    // the seven rows selected first are no longer loaded; with rows 150 to 152 the selection makes
    // ten.
    send(Message::TableEvent{{TableEvent::ScrollBy{150 * 24}}});
    settle();
    ASSERT_EQ(app.page_offset, 145u);
    const std::set<std::uint64_t> loaded_ids{id_at(150), id_at(151), id_at(152)};
    for (std::uint64_t index = 150; index < 153; ++index) {
        ctrl_click_row(index);
    }
    ASSERT_EQ(app.selected_ids.size(), 10u);
    // Copied, because confirming the removal empties the selection at once.
    const std::set<std::uint64_t> ids = app.selected_ids;
    const auto selected_rows = app.selected_rows;
    const float scroll = app.scroll_y;
    const std::size_t rows_before = app.page.torrents.size();

    press(NamedKey::Delete);
    EXPECT_EQ(app.dialog, DialogKind::RemoveTorrents);
    EXPECT_FALSE(app.remove_with_data);
    send(Message::RemoveWithDataToggled{true});
    send(Message::RemoveConfirmed{});
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(shown_status(app), "remove 10 torrent(s)...");
    // The total falls by all ten, 200 to 190, while only the three loaded rows can leave the page.
    EXPECT_EQ(app.page.total, 190u);
    EXPECT_EQ(app.page.torrents.size(), rows_before - 3);
    for (const Torrent& row : app.page.torrents) {
        EXPECT_FALSE(loaded_ids.contains(row.id)) << row.id;
    }
    EXPECT_TRUE(app.selected_ids.empty());
    EXPECT_TRUE(app.selected_rows.empty());
    EXPECT_FALSE(app.focused_id.has_value());
    EXPECT_EQ(app.scroll_y, scroll);

    // Runs the removal alone, so the queries it queues can still be counted below.
    ASSERT_TRUE(runtime.run_next());
    const auto removes = requests<quillet::v1::RemoveTorrentRequest>("RemoveTorrent");
    ASSERT_EQ(removes.size(), 10u);
    // A std::set iterates in ascending order, so stepping along it checks the order of the calls.
    // The size check above keeps the iterator from passing the end.
    auto expected = ids.begin();
    for (const auto& request : removes) {
        EXPECT_EQ(request.id(), *expected++) << "ascending ids";
        EXPECT_TRUE(request.delete_data());
    }
    EXPECT_EQ(shown_status(app), "remove ok (10 torrent(s))");
    ASSERT_EQ(app.activity.events.size(), 10u);
    for (const ActivityEvent& event : app.activity.events) {
        EXPECT_TRUE(ids.contains(event.torrent_id));
        // Seven of the ten were outside the loaded page, so their names have to come from the
        // selection's copies.
        EXPECT_EQ(event.name, selected_rows.at(event.torrent_id).name);
        EXPECT_TRUE(std::holds_alternative<ActivityChange::Removed>(event.change.kind));
    }
    // The page at once, and the label list, whose counts the removed torrents leave.
    ASSERT_EQ(runtime.queued_work().size(), 2u) << "a removal queries the page at once";
    const std::size_t label_loads = quillet::testing::calls_of(daemon, "ListLabels").size();
    settle();
    EXPECT_EQ(app.page.total, 190u);
    EXPECT_EQ(quillet::testing::calls_of(daemon, "ListLabels").size(), label_loads + 1);

    // A total that is already behind the selection stops at 0.
    select_all();
    // Set by hand below the number of selected rows, so that a plain subtraction would go below
    // zero.
    app.page.total = 5;
    press(NamedKey::Delete);
    EXPECT_FALSE(app.remove_with_data) << "every prompt starts without the data";
    send(Message::RemoveConfirmed{});
    EXPECT_EQ(app.page.total, 0u);
    settle();
    EXPECT_FALSE(requests<quillet::v1::RemoveTorrentRequest>("RemoveTorrent").back().delete_data());
}

TEST_F(BulkActionTest, RefusalsLeaveTheTableAndTheSelectionAlone) {
    for (std::uint64_t id = 1; id <= 3; ++id) {
        add(id, 3);
    }
    connect_in_english();
    press(NamedKey::Delete);
    EXPECT_EQ(shown_status(app), "Select torrents to remove");
    EXPECT_FALSE(app.dialog.has_value());

    click_row(0);
    ctrl_click_row(1);
    press(NamedKey::Delete);
    // The work stays in the queue until settle() near the end, so every action until then meets a
    // running one.
    send(Message::RemoveConfirmed{});  // running until the test lets it finish
    ASSERT_EQ(app.page.torrents.size(), 1u);
    // Torrents 1 and 2 have left the table, so row 0 is now torrent 3.
    click_row(0);
    const std::uint64_t generation = app.page_generation;
    send(Message::BulkActionClicked{BulkAction::Pause});
    EXPECT_EQ(shown_status(app), "An action is already running");
    EXPECT_EQ(loaded(3).state, TorrentState::Downloading);
    EXPECT_EQ(app.page_generation, generation);
    EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{3}));

    press(NamedKey::Delete);
    send(Message::RemoveWithDataToggled{true});
    send(Message::RemoveConfirmed{});
    EXPECT_FALSE(app.dialog.has_value()) << "the dialog closes also when the action is refused";
    EXPECT_EQ(app.page.torrents.size(), 1u);
    send(Message::RemoveWithDataToggled{false});  // no dialog: ignored
    // Still true from the toggle made while the dialog was open; closing the dialog does not reset
    // it.
    EXPECT_TRUE(app.remove_with_data);
    settle();
    // Two requests, for torrents 1 and 2: the refused removal of torrent 3 was not kept for later.
    EXPECT_EQ(requests<quillet::v1::RemoveTorrentRequest>("RemoveTorrent").size(), 2u);
    EXPECT_TRUE(requests<quillet::v1::PauseTorrentRequest>("PauseTorrent").empty());
}

TEST_F(BulkActionTest, WithoutADaemonTheToolbarChangesNothing) {
    add(1, 3);
    connect_in_english();
    click_row(0);
    // The client is dropped directly, without the window's own handling of a loss, so the status
    // and the notice are set by hand too.
    app.client.reset();
    app.status = "Not connected";
    app.notice.reset();
    const ListTorrentsResponse page = app.page;
    const auto selected = app.selected_rows;
    for (BulkAction action : {BulkAction::Pause, BulkAction::Resume}) {
        // Calls update directly to look at the task it returns: none means there is nothing to
        // run.
        EXPECT_TRUE(app.update(Message::BulkActionClicked{action}).is_none());
    }
    EXPECT_EQ(app.page, page);
    EXPECT_EQ(app.selected_rows, selected);
    // Only the line says that nothing was sent, and it stays until the next action.
    EXPECT_EQ(shown_status(app), "resume: 1 not sent (not connected)");
    EXPECT_TRUE(app.notice && app.notice->kept);
    EXPECT_FALSE(app.work.bulk_in_flight);
}

}  // namespace
}  // namespace quillet::testing
