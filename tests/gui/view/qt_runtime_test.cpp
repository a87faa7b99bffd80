// The Qt runtime: one view sync per event-loop turn, work delivered on the main thread, timers
// that never fire early, focus requests after the sync.
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>

#include "runtime/qt_runtime.hpp"
#include "view_fixture.hpp"

namespace quillet::view {
namespace {

class QtRuntimeTest : public testing::ViewTest {
  protected:
    QtRuntimeTest()
        : runtime(
              app, [this] { ++syncs; },
              [this](const std::string& id) {
                  focused.push_back(id);
                  syncs_at_focus.push_back(syncs);
              }) {}

    // Runs the event loop until the runtime applied `count` messages in all (or 10 s passed).
    void wait_applied(std::uint64_t count) {
        testing::eventually([&] { return runtime.applied() >= count; }, testing::run_events);
    }

    int syncs = 0;
    std::vector<std::string> focused;
    std::vector<int> syncs_at_focus;
    QtRuntime runtime;
};

TEST_F(QtRuntimeTest, SeveralMessagesInOneTurnCostOneSync) {
    runtime.send(Message::Ignore{});
    runtime.send(Message::Ignore{});
    runtime.send(Message::Ignore{});
    EXPECT_EQ(syncs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runtime.applied(), 3u);
    EXPECT_EQ(syncs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(syncs, 1);
}

TEST_F(QtRuntimeTest, WorkRunsOffTheMainThreadAndComesBackOnIt) {
    std::atomic<bool> off_main{false};
    const auto main_thread = QThread::currentThread();
    runtime.spawn(Task::perform("probe", [&off_main, main_thread] {
        off_main = QThread::currentThread() != main_thread;
        return Message(Message::Ignore{});
    }));
    wait_applied(1);
    // The sync that applying the message scheduled runs on the next turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(runtime.applied(), 1u);
    EXPECT_TRUE(off_main);
    EXPECT_GE(syncs, 1);
}

TEST_F(QtRuntimeTest, TimersNeverFireEarly) {
    for (int delay_ms : {1, 15, 40}) {
        const std::uint64_t before = runtime.applied();
        const auto started = std::chrono::steady_clock::now();
        runtime.spawn(Task::after(std::chrono::milliseconds(delay_ms), Message::Ignore{}));
        wait_applied(before + 1);
        ASSERT_EQ(runtime.applied(), before + 1);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(delay_ms));
    }
}

TEST_F(QtRuntimeTest, FocusStepsRunAfterTheViewSync) {
    runtime.spawn(Task::focus_input("filter"));
    EXPECT_TRUE(focused.empty()) << "the input may not be on screen before the sync";
    QCoreApplication::processEvents();
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_EQ(focused[0], "filter");
    EXPECT_EQ(syncs_at_focus, std::vector<int>{1});
}

}  // namespace
}  // namespace quillet::view
