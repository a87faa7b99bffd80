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

// The figures are reported at the first frame from five seconds on once the daemon has answered
// a page after the five seconds; a daemon that answers none within five more seconds (it went
// away, or stopped) ends the run with a failure and no figures.
TEST_F(MeasureTest, ASmallListNeverScrollsAndTheReportComesOnceTheDaemonAnswersAfterFiveSeconds) {
    load(10);
    platform.resident_kb = 4321;
    for (int n = 0; n < 99; ++n) {
        EXPECT_EQ(frame(std::chrono::milliseconds(n * 50)).find<Task::Exit>(), nullptr);
    }
    EXPECT_EQ(app.scroll_y, 0);
    Task asked = frame(5000ms);
    EXPECT_EQ(asked.find<Task::Exit>(), nullptr) << "no answer after the measuring yet";
    EXPECT_TRUE(app.page_loading) << "a page is asked for";
    platform.clock.advance(5050ms);
    ListTorrentsResponse page;
    page.total = 10;
    page.torrents.resize(10);
    app.update(Message::TorrentsLoaded{app.page_generation, 0, std::move(page)});
    Task report = frame(5100ms);
    const auto* exit = report.find<Task::Exit>();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->status, 0);
    EXPECT_EQ(exit->output, "fps=19.8\nrss_kb=4321\nrows=10\nvisible_rows=64\n");
    EXPECT_TRUE(app.measure_done);
    EXPECT_TRUE(frame(5200ms).is_none());

    // The same run whose daemon answers nothing after the measuring, connected or not.
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        App silent(platform);
        silent.measure_mode = true;
        silent.client = unconnected_client();
        silent.page.total = 10;
        silent.page_offset = 0;
        silent.update(Message::FrameTick{start});
        for (const auto at : {5000ms, 7000ms}) {
            EXPECT_EQ(silent.update(Message::FrameTick{start + at}).find<Task::Exit>(), nullptr);
        }
        if (!connected) {
            silent.client.reset();
        }
        Task ended = silent.update(Message::FrameTick{start + 10000ms});
        const auto* failed = ended.find<Task::Exit>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->status, 1);
        EXPECT_EQ(failed->output.rfind("quillet --measure: ", 0), 0u) << failed->output;
        EXPECT_EQ(failed->output.find("fps="), std::string::npos);
    }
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
