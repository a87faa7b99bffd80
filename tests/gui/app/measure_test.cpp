// The benchmark mode's logic: auto-scroll with wrap, keeping the window loaded, the report.
#include <gtest/gtest.h>

#include "core_fixture.hpp"
#include "platform/system_platform.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

struct MeasureTest : ::testing::Test {
    TestPlatform platform;
    App app{platform};
    SteadyTime start = platform.clock.steady();

    explicit MeasureTest() {
        app.measure_mode = true;
        app.client = unconnected_client();
    }
    void load(std::uint32_t total) {
        app.page.total = total;
        app.page.torrents.resize(std::min<std::uint32_t>(total, 100));
        app.page_offset = 0;
    }
    Task frame(std::chrono::milliseconds at) { return app.update(Message::FrameTick{start + at}); }
};

TEST_F(MeasureTest, ScrollsEighteenPixelsAFrameAndWrapsAtTheEnd) {
    load(100);  // range 100 × 24 − 430 = 1970
    for (int n = 1; n <= 110; ++n) {
        frame(std::chrono::milliseconds(n));
    }
    EXPECT_EQ(app.scroll_y, 1970);
    EXPECT_EQ(app.measure_frames, 110u);
    frame(111ms);
    EXPECT_EQ(app.scroll_y, 0);
}

TEST_F(MeasureTest, ASmallListNeverScrollsAndTheReportComesAtFiveSeconds) {
    load(10);
    platform.resident_kb = 4321;
    for (int n = 0; n < 99; ++n) {
        EXPECT_EQ(frame(std::chrono::milliseconds(n * 50)).find<Task::Exit>(), nullptr);
    }
    EXPECT_EQ(app.scroll_y, 0);
    Task report = frame(5000ms);
    const auto* exit = report.find<Task::Exit>();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->status, 0);
    EXPECT_EQ(exit->output, "fps=20.0\nrss_kb=4321\nrows=10\nvisible_rows=64\n");
    EXPECT_TRUE(app.measure_done);
    EXPECT_TRUE(frame(5100ms).is_none());
}

TEST_F(MeasureTest, KeepsTheVisibleWindowLoadedWhileNothingIsInFlight) {
    load(1000);
    app.scroll_y = 100 * 24;
    EXPECT_EQ(frame(1ms).size(), 1u) << "rows 100.. are not loaded";
    EXPECT_TRUE(app.page_loading);
    EXPECT_TRUE(frame(2ms).is_none()) << "one query at a time";
}

TEST_F(MeasureTest, FramesCountOnlyWhileConnected) {
    app.client.reset();
    load(100);
    EXPECT_TRUE(frame(1ms).is_none());
    EXPECT_EQ(app.measure_frames, 0u);
    app.measure_mode = false;
    app.client = unconnected_client();
    EXPECT_TRUE(frame(2ms).is_none());
    EXPECT_EQ(app.measure_frames, 0u);
}

// With no daemon answering, a scripted run ends with the reason and a failure instead of
// waiting for a connection that no one will make.
TEST(MeasureConnectionTest, AFailedConnectionEndsTheRunWithItsReason) {
    CoreFixture f;
    GuiConfig config;
    ServerProfile profile{"gone", "https://127.0.0.1:1", "", "token", std::nullopt};
    TestDaemon daemon;
    profile.ca = daemon.ca_file();
    profile.fingerprint = fingerprint_of(daemon);
    config.profiles.push_back(profile);
    config.active = "gone";
    f.start(config, {"--measure"});
    f.settle();
    const std::optional<Task::Exit>& exit = f.runtime.exit();
    ASSERT_TRUE(exit.has_value()) << f.app.status;
    EXPECT_EQ(exit->status, 1);
    EXPECT_EQ(exit->output, "quillet --measure: Connection failed: transport error\n");

    // Without the flag the window retries as before.
    CoreFixture window;
    window.start(config);
    window.settle();
    EXPECT_FALSE(window.runtime.exit().has_value());
    EXPECT_EQ(window.app.connection_state, ConnectionState::Reconnecting);
}

// An add on its way holds no frame's page: the table scrolls through loaded rows meanwhile.
TEST_F(MeasureTest, AnAddOnItsWayHoldsNoPage) {
    load(1000);
    app.work.add_in_flight = true;
    app.scroll_y = 100 * 24;
    EXPECT_EQ(frame(1ms).size(), 1u);
    EXPECT_TRUE(app.page_loading);
}

TEST(ResidentMemoryTest, TheFirstVmRssLineDecides) {
    struct Case {
        const char* status;
        std::uint64_t kb;
    };
    const Case cases[] = {
        {"Name:\tq\nVmRSS:\t   51234 kB\nVmRSS: 9 kB\n", 51234},
        {"VmRSS:\t+17 kB\r\n", 17},
        {"VmHWM: 5 kB\n", 0},
        {"VmRSS:\n", 0},
        {"VmRSS: x12 kB\n", 0},
        {"VmRSS: 99999999999999999999999 kB\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_resident_memory_kb(c.status), c.kb) << c.status;
    }
}

}  // namespace
}  // namespace quillet::testing
