// Queue moves of the selection against the test daemon: which torrents move, in which order the
// daemon receives them, and the list after the result.
#include <gtest/gtest.h>

#include "actions_fixture.hpp"
#include "app/handlers.hpp"

namespace quillet::testing {
namespace {

// The MoveTorrent calls the daemon received as (id, direction on the wire), in order.
std::vector<std::pair<std::uint64_t, int>> moves_sent(const ActionsFixture& f) {
    std::vector<std::pair<std::uint64_t, int>> moves;
    for (const auto& request : f.requests<quillet::v1::MoveTorrentRequest>("MoveTorrent")) {
        // The tests compare the whole list, so the order of the calls counts as much as their
        // content.
        moves.emplace_back(request.id(), request.direction());
    }
    return moves;
}

struct QueueTest : ActionsFixture, ::testing::Test {};

TEST(QueueOrderTest, MovesGoOutFromTheFrontUpAndFromTheBackDown) {
    // (id, queue position, state): 20 and 25 share a place, 5 has none, 40 is seeding.
    const std::tuple<std::uint64_t, std::int32_t, int> torrents[] = {
        {30, 3, 3}, {10, 1, 5}, {20, 2, 1}, {25, 2, 3}, {5, -1, 6}, {40, 4, 4}};
    // order lists the ids as the daemon must receive them. Id 40 is in neither list because a
    // seeding torrent is skipped even when selected.
    struct Case {
        QueueDirection direction;
        int wire_direction;
        std::vector<std::uint64_t> order;
    };
    // Up goes by ascending position, with equal places by id (20 before 25) and the torrent
    // without a place last; Down is the exact reverse. Where each call moves one place, the order
    // matters: in x, A, B, moving A up and then B gives A, B, x, but moving B first lets A pass it
    // again and changes nothing.
    const Case cases[] = {
        {QueueDirection::Up, 1, {10, 20, 25, 30, 5}},
        {QueueDirection::Down, 2, {5, 30, 25, 20, 10}},
    };
    for (const Case& c : cases) {
        // A new fixture for each direction keeps the recorded calls and the queue of one case out
        // of the next.
        ActionsFixture run;
        for (const auto& [id, position, state] : torrents) {
            run.add(id, state, position);
        }
        run.connect_in_english();
        // Sorting by name, descending, makes the switch to queue order visible and keeps the rows
        // on screen from being in queue order already.
        for (int click = 0; click < 2; ++click) {  // NAME: ascending, then descending
            run.send(Message::TableEvent{{TableEvent::Click{{100, 15}, std::nullopt}}});
            run.settle();
        }
        ASSERT_EQ(run.app.sort_field, SortField::Name);
        ASSERT_TRUE(run.app.sort_descending);
        run.select_all();
        const std::size_t queries = run.page_queries();

        run.send(Message::QueueMoveClicked{c.direction});
        EXPECT_EQ(run.app.sort_field, SortField::QueuePosition) << "the header shows it at once";
        EXPECT_FALSE(run.app.sort_descending);
        EXPECT_EQ(run.page_queries(), queries);
        EXPECT_EQ(run.app.selected_ids.size(), 6u) << "the selection stays until the result";
        // One piece of work sends all five moves. The list query that follows stays queued, so the
        // result can be checked before the page is loaded again.
        ASSERT_TRUE(run.runtime.run_next());
        std::vector<std::pair<std::uint64_t, int>> expected;
        for (std::uint64_t id : c.order) {
            expected.emplace_back(id, c.wire_direction);
        }
        EXPECT_EQ(moves_sent(run), expected);
        EXPECT_EQ(shown_status(run.app), "Queue order updated");
        EXPECT_TRUE(run.app.selected_ids.empty());
        run.settle();
        const auto pages = run.requests<quillet::v1::ListTorrentsRequest>("ListTorrents");
        ASSERT_EQ(pages.size(), queries + 1);
        EXPECT_EQ(pages.back().offset(), 0u);
        EXPECT_EQ(pages.back().sort(), 6) << "queue position";
        EXPECT_FALSE(pages.back().descending());
    }
}

TEST_F(QueueTest, FailedMovesAreListedAndTheListStartsAgainFromTheTop) {
    for (std::uint64_t id = 1; id <= 30; ++id) {
        add(id, 3, static_cast<std::int32_t>(id));
    }
    connect_in_english();
    // 30 rows are 720 high over a body of 430, so the range is 290 and 100 is a real offset that
    // the reset must bring back to 0.
    send(Message::TableEvent{{TableEvent::ScrollBy{100}}});
    select_all();
    // The torrent goes on the daemon only. The app still has it selected, so its move is sent and
    // fails while the other 29 go through.
    daemon.with_state([](DaemonState& state) { return state.torrents.erase(2); });
    send(Message::QueueMoveClicked{QueueDirection::Up});
    ASSERT_TRUE(runtime.run_next());
    EXPECT_EQ(moves_sent(*this).size(), 30u) << "a failure does not stop the moves";
    EXPECT_EQ(shown_status(app), "Queue move failed: 2: NotFound: torrent 2 not found");
    EXPECT_TRUE(app.selected_ids.empty());
    EXPECT_TRUE(app.page.torrents.empty()) << "the list is reset";
    EXPECT_EQ(app.scroll_y, 0);
    settle();
    EXPECT_EQ(app.page_offset, 0u);
    EXPECT_EQ(app.page.total, 29u);
}

TEST_F(QueueTest, OnlyUnfinishedTorrentsMove) {
    add(1, 4, 1);
    add(2, 4, 2);
    connect_in_english();
    // Nothing is selected yet: an empty selection gets the same message as one with finished
    // torrents only.
    send(Message::QueueMoveClicked{QueueDirection::Up});
    EXPECT_EQ(shown_status(app), "Only unfinished torrents can be reordered");
    select_all();
    // Cleared so that the next check cannot pass on the notice left by the first click.
    app.notice.reset();
    send(Message::QueueMoveClicked{QueueDirection::Down});
    EXPECT_EQ(shown_status(app), "Only unfinished torrents can be reordered");
    EXPECT_TRUE(runtime.queued_work().empty());
    EXPECT_EQ(app.selected_ids.size(), 2u);

    app.client.reset();
    // A paused torrent could be moved, so the missing client is the only thing left that can stop
    // the click.
    app.selected_rows.begin()->second.state = TorrentState::Paused;
    app.status = "kept";
    app.notice.reset();
    send(Message::QueueMoveClicked{QueueDirection::Up});
    EXPECT_EQ(shown_status(app), "kept") << "without a connection the buttons do nothing";
    EXPECT_TRUE(runtime.queued_work().empty());
}

}  // namespace
}  // namespace quillet::testing
