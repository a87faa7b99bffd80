// The Qt runtime: one view sync per event-loop turn, work delivered on the main thread, timers
// that never fire early, focus requests after the sync.
#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "quillet/i18n/i18n.hpp"
#include "runtime/qt_runtime.hpp"
#include "temp_dir.hpp"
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

// Another program holds gui.toml's lock: a Servers delete returns from the update step at once,
// the event loop keeps turning while its save waits, and its failure comes back as a message.
TEST_F(QtRuntimeTest, ASaveWaitingForTheLockHoldsNoTurn) {
    quillet::testing::TempDir dir;
    const std::string path = (dir.path() / "gui.toml").string();
    GuiConfig start;
    start.profiles = {ServerProfile{"accA", "https://127.0.0.1:1", "/ca.pem", "t", std::nullopt},
                      ServerProfile{"accB", "https://127.0.0.1:2", "/ca.pem", "t", std::nullopt}};
    ASSERT_TRUE(save_gui_config(start, path).ok());
    platform.write_files = true;
    app = App::create(platform, {}, path);
    const int held = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    runtime.send(Message::DeleteServerClicked{"accA"});
    EXPECT_EQ(app.server_status, tr_fmt("Deleting {}…", {"accA"})) << "not waited for";
    EXPECT_EQ(app.config.profiles.size(), 1u);
    const int syncs_before = syncs;
    const bool ended = testing::eventually([&] { return app.server_status_failed; },
                                           [&] {
                                               runtime.send(Message::Ignore{});
                                               testing::run_events();
                                           });
    ::close(held);
    ASSERT_TRUE(ended);
    EXPECT_GT(syncs, syncs_before + 10) << "the loop turned while the save waited";
    EXPECT_EQ(
        app.server_status,
        tr_fmt("{} is not deleted: {}",
               {"accA", tr_fmt("cannot save {}: {}", {path, std::string(tr(kLockHeldTooLong))})}));
    EXPECT_EQ(app.config.profiles.size(), 2u) << "listed as the file holds it";
    runtime.wait_for_work();
}

}  // namespace
}  // namespace quillet::view
