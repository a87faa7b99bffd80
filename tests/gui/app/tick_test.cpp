// The once-a-second tick: stale chains, notices, rate samples, the status fetch and re-arming.
#include <gtest/gtest.h>

#include "app/handlers.hpp"
#include "core_fixture.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

// Counts the steps that start work. The After step that arms the next tick is not counted, so a
// tick that refreshes the page and re-arms still gives 1.
std::size_t performs(const Task& task) {
    return static_cast<std::size_t>(std::count_if(
        task.steps().begin(), task.steps().end(),
        [](const Task::Step& s) { return std::holds_alternative<Task::Perform>(s); }));
}

struct TickTest : ::testing::Test {
    TestPlatform platform;
    App app{platform};

    // Epoch 3 leaves room for the older epoch 2 that the first test sends. The two rates differ,
    // so a sample with download and upload swapped would not equal {1000, 10}.
    TickTest() {
        app.client = unconnected_client();
        app.connection_epoch = 3;
        DaemonStatus status;
        status.download_rate = 1000;
        status.upload_rate = 10;
        app.daemon_status = status;
    }
    Task tick() { return app.update(Message::Tick{app.connection_epoch}); }
};

TEST_F(TickTest, ATickOfAnOlderConnectionChangesNothing) {
    set_notice(app, "old");
    // Twenty seconds is well past the eight a notice lives, so the notice stays because the tick
    // is refused, not because it is young.
    platform.clock.advance(20s);
    EXPECT_TRUE(app.update(Message::Tick{2}).is_none());
    EXPECT_TRUE(app.notice.has_value());
    EXPECT_EQ(app.tick_count, 0u);
    EXPECT_FALSE(app.page_loading);
}

TEST_F(TickTest, NoticesExpireOnlyAfterMoreThanEightSeconds) {
    struct Case {
        std::chrono::milliseconds age;
        bool kept;
    };
    for (const Case& c :
         {Case{7900ms, true}, Case{8000ms, true}, Case{8001ms, false}, Case{8500ms, false}}) {
        set_notice(app, "saved");
        platform.clock.advance(c.age);
        app.page_loading = true;
        tick();
        EXPECT_EQ(app.notice.has_value(), c.kept) << c.age.count();
    }
}

TEST_F(TickTest, EveryFifthTickSamplesTheRatesAndFetchesTheStatus) {
    for (std::uint32_t n = 1; n <= 4; ++n) {
        // The returned tasks are never run, so no reply clears the flag; without this reset the
        // next tick would skip its page refresh and the count would be 0.
        app.page_loading = false;
        Task task = tick();
        EXPECT_EQ(performs(task), 1u) << "only the page refresh on tick " << n;
        EXPECT_NE(task.find<Task::After>(), nullptr);
    }
    EXPECT_TRUE(app.work.rate_history.empty());
    app.page_loading = false;
    Task fifth = tick();
    EXPECT_EQ(performs(fifth), 3u) << "page refresh, status fetch and the daemon's start";
    ASSERT_EQ(app.work.rate_history.size(), 1u);
    EXPECT_EQ(app.work.rate_history.back(), (RateSample{1000, 10}));

    // The 61st sample pushes out the oldest.
    for (int sample = 2; sample <= 61; ++sample) {
        // The rate is the sample's number, so the ends of the history tell which samples are left.
        // With the 1000 taken above there are 61; at a limit of 60 the 1000 goes and 2 is at the
        // front.
        app.daemon_status->download_rate = static_cast<std::uint64_t>(sample);
        for (int t = 0; t < 5; ++t) {
            tick();
        }
    }
    ASSERT_EQ(app.work.rate_history.size(), 60u);
    EXPECT_EQ(app.work.rate_history.front().download, 2);
    EXPECT_EQ(app.work.rate_history.back().download, 61);
}

TEST_F(TickTest, AQueryInFlightSkipsOnlyThePageRefresh) {
    app.tick_count = 4;
    app.page_loading = true;
    const std::uint64_t generation = app.page_generation;
    Task task = tick();
    EXPECT_EQ(app.page_generation, generation);
    EXPECT_EQ(performs(task), 2u) << "the status fetch and the daemon's start";
    const auto* next = task.find<Task::After>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->delay, 1s);
    // The next tick carries the epoch in force, so it is ignored, like the Tick{2} above, once a
    // newer connection has raised the number.
    EXPECT_EQ(next->message.get_if<Message::Tick>()->epoch, 3u);
}

TEST_F(TickTest, WithoutAClientTheChainStops) {
    app.client.reset();
    // The count goes from 4 to 5 and the sample is taken although no client is there; an empty
    // task holds no After step, so nothing arms another tick.
    app.tick_count = 4;
    EXPECT_TRUE(tick().is_none());
    EXPECT_EQ(app.tick_count, 5u);
    EXPECT_EQ(app.work.rate_history.size(), 1u) << "the last known rates are still sampled";
}

TEST_F(TickTest, AFailedStatusFetchKeepsTheLastStatus) {
    const DaemonStatus before = *app.daemon_status;
    app.update(Message::StatusLoaded{app.connection_epoch, fail("Unavailable: gone")});
    EXPECT_EQ(app.daemon_status, before);
    DaemonStatus fresh;
    fresh.torrent_count = 9;
    app.update(Message::StatusLoaded{app.connection_epoch, fresh});
    EXPECT_EQ(app.daemon_status, fresh);
}

}  // namespace
}  // namespace quillet::testing
