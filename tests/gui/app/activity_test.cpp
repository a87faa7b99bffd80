// The activity log: page observations, this client's actions, removals and the 200-event bound.
#include <gtest/gtest.h>

#include "app/activity.hpp"

namespace quillet {
namespace {

// Only the id, name and state are set. The name is built from the id, so row(1, ...) is "t1",
// which the event's name is checked against below.
Torrent row(std::uint64_t id, TorrentState state) {
    Torrent torrent;
    torrent.id = id;
    torrent.name = "t" + std::to_string(id);
    torrent.state = state;
    return torrent;
}

// Every event shares this one time, so the order checked below is the order of recording, not of
// time.
const WallTime kAt{1700000000, 5};

TEST(ActivityTest, PagesRecordOnlyChangesAfterTheFirstSighting) {
    ActivityLog log;
    // With no earlier state to compare against, a first sighting fills last_state and records
    // nothing.
    observe_page_states(log, {row(1, TorrentState::Downloading), row(2, TorrentState::Paused)},
                        kAt);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(log.last_state.size(), 2u);

    // Torrent 1 goes from 3 to 4 and gives one event; the repeated page compares 4 with 4 and adds
    // none.
    observe_page_states(log, {row(1, TorrentState::Seeding)}, kAt);
    observe_page_states(log, {row(1, TorrentState::Seeding)}, kAt);
    ASSERT_EQ(log.events.size(), 1u);
    const ActivityEvent& event = log.events[0];
    EXPECT_EQ(event.torrent_id, 1u);
    EXPECT_EQ(event.name, "t1");
    // States are kept as numbers: Downloading is 3, Seeding 4, Paused 5.
    EXPECT_EQ(event.previous, 3);
    EXPECT_EQ(event.change, (ActivityChange{ActivityChange::State{4}}));
    EXPECT_TRUE(event.by_daemon);
    EXPECT_EQ(event.at, kAt);
    EXPECT_EQ(log.last_state.at(2), 5) << "torrents not on the page keep their entry";
}

TEST(ActivityTest, ActionsRecordOnlyRealChangesAndTheNextPageAgrees) {
    ActivityLog log;
    const std::map<std::uint64_t, Torrent> selected = {{1, row(1, TorrentState::Downloading)},
                                                       {2, row(2, TorrentState::Paused)},
                                                       {3, row(3, TorrentState::Seeding)}};
    // The target 5 is Paused, so torrent 2 is skipped. No page was observed before, so the old
    // states can only come from the selected rows.
    record_action_events(log, selected, 5, kAt);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].torrent_id, 1u);
    EXPECT_EQ(log.events[1].torrent_id, 3u);
    EXPECT_FALSE(log.events[1].by_daemon);

    // The page reports the state the action already logged, which must not count as a second
    // change, this time by the daemon.
    observe_page_states(
        log,
        {row(1, TorrentState::Paused), row(2, TorrentState::Paused), row(3, TorrentState::Paused)},
        kAt);
    EXPECT_EQ(log.events.size(), 2u);
}

TEST(ActivityTest, RemovalsRecordAnEventWithWhateverStateWasKnown) {
    ActivityLog log;
    observe_page_states(log, {row(1, TorrentState::Seeding)}, kAt);
    // The previous state comes from last_state, not from the row passed in: torrent 9 arrives as
    // Queued, yet its event has none.
    record_remove_events(
        log, {{1, row(1, TorrentState::Seeding)}, {9, row(9, TorrentState::Queued)}}, kAt);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].previous, 4);
    EXPECT_FALSE(log.events[1].previous.has_value()) << "never seen on a page";
    EXPECT_EQ(log.events[1].change, (ActivityChange{ActivityChange::Removed{}}));
    // A removed torrent loses its entry, so the same id on a later page would be a first sighting
    // again.
    EXPECT_TRUE(log.last_state.empty());
}

TEST(ActivityTest, TheLogKeepsTheNewest200AndFiltersByTorrent) {
    ActivityLog log;
    // Ids 0 to 200 make 201 events, one over the bound, so the last push drops id 0 from the
    // front.
    for (std::uint64_t i = 0; i < 201; ++i) {
        push_activity_event(log, ActivityEvent{i, "t", kAt, std::nullopt,
                                               ActivityChange{ActivityChange::Removed{}}, false});
    }
    ASSERT_EQ(log.events.size(), 200u);
    EXPECT_EQ(log.events.front().torrent_id, 1u);
    EXPECT_EQ(log.events.back().torrent_id, 200u);

    // An empty filter matches events of all torrents, but still needs at least one event in the
    // log.
    EXPECT_TRUE(has_activity_for(log, std::nullopt));
    EXPECT_TRUE(has_activity_for(log, 150));
    EXPECT_FALSE(has_activity_for(log, 0)) << "dropped with the oldest";
    EXPECT_FALSE(has_activity_for(ActivityLog{}, std::nullopt));
    EXPECT_EQ(activity_events(log, 7).size(), 1u);
    EXPECT_EQ(activity_events(log, std::nullopt).size(), 200u);
}

}  // namespace
}  // namespace quillet
