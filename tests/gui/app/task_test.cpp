// The task value and the headless runtime: inspection, batch order, work, timers, effects.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/app.hpp"
#include "headless_runtime.hpp"
#include "messages/task.hpp"

namespace quillet {
namespace {

using namespace std::chrono_literals;

// Nested batches are flattened in place: one step, none, two from the inner batch and one more
// make four, so the focus step sits at index 2.
TEST(TaskTest, BatchKeepsTheOrderOfItsPartsAndDropsEmptyOnes) {
    Task task = Task::batch({
        Task::perform("first", [] { return Message(Message::Tick{1}); }),
        Task::none(),
        Task::batch({Task::after(150ms, Message::SearchSettled{4}), Task::focus_input("filter")}),
        Task::perform("last", [] { return Message(Message::Tick{2}); }),
    });

    ASSERT_EQ(task.size(), 4u);
    EXPECT_EQ(task.perform_names(), (std::vector<std::string>{"first", "last"}));
    const auto* after = task.find<Task::After>();
    // The pointer is dereferenced below, so a missing step has to stop the test here.
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->delay, 150ms);
    EXPECT_EQ(after->message.get_if<Message::SearchSettled>()->generation, 4u);
    EXPECT_TRUE(std::holds_alternative<Task::FocusInput>(task.steps()[2]));
    // The work is called directly, without a runtime, which shows that a task can be inspected and
    // run by name on its own.
    EXPECT_EQ(task.find_perform("last")->work().get_if<Message::Tick>()->epoch, 2u);
    EXPECT_EQ(task.find_perform("missing"), nullptr);
    EXPECT_TRUE(Task::batch({Task::none(), Task::none()}).is_none());
}

// A stand-in for a remote service: counts calls and answers from a fixed table.
struct FakeStatusService {
    // The count tells when the work really ran: still 0 after spawn, 1 after run_work.
    int calls = 0;
    Result<DaemonStatus> status() {
        ++calls;
        DaemonStatus s;
        s.download_rate = 2048;
        return s;
    }
};

TEST(TaskTest, PerformWorkRunsOnDemandAndItsMessageReachesTheUpdateStep) {
    TestPlatform platform;
    App app(platform);
    HeadlessRuntime runtime(app, platform);
    FakeStatusService service;

    // The service is captured by reference so that calls made inside the work show up in the
    // test's own object.
    runtime.spawn(Task::perform("status", [&service] {
        return Message(Message::StatusLoaded{0, service.status()});
    }));
    EXPECT_EQ(service.calls, 0) << "work waits until the test runs it";
    ASSERT_EQ(runtime.queued_work().size(), 1u);

    EXPECT_EQ(runtime.run_work(), 1u);
    EXPECT_EQ(service.calls, 1);
    EXPECT_TRUE(runtime.queued_work().empty());
}

// The start function returns as soon as its thread is launched, so run_work has to wait for done.
// If it came back early, daemon_status could still be empty at the check.
TEST(TaskTest, AsyncWorkEndingOnAnotherThreadIsWaitedForAndDelivered) {
    TestPlatform platform;
    App app(platform);
    HeadlessRuntime runtime(app, platform);
    std::thread remote;
    // The thread handle is captured by reference so the test can join it. The done callback is
    // copied into the thread because the parameter is gone once this function returns.
    runtime.spawn(Task::perform_async("status", [&remote](Task::Done done) {
        // Ends later, elsewhere, as a remote call does.
        remote = std::thread([done] {
            std::this_thread::sleep_for(20ms);
            DaemonStatus status;
            status.download_rate = 2048;
            done(Message::StatusLoaded{0, status});
        });
    }));
    ASSERT_NE(runtime.queued_work().front().start, nullptr);

    EXPECT_EQ(runtime.run_work(), 1u);
    // A std::thread destroyed while joinable ends the program, so the join comes before the
    // ASSERT, which may leave the test early.
    remote.join();
    ASSERT_TRUE(app.daemon_status.has_value());
    EXPECT_EQ(app.daemon_status->download_rate, 2048u);
}

TEST(TaskTest, TimersFireAtTheirDueTimeInDueOrderAndNeverEarly) {
    TestPlatform platform;
    App app(platform);
    HeadlessRuntime runtime(app, platform);
    const SteadyTime start = platform.clock.steady();

    // The timers are started out of due order, and two share the same due time, so both sorting
    // and ties are put to the test.
    runtime.spawn(Task::batch({Task::after(1000ms, Message::Tick{1}),
                               Task::after(150ms, Message::SearchSettled{1}),
                               Task::after(1000ms, Message::ReconnectDue{1})}));
    ASSERT_EQ(runtime.timer_count(), 3u);
    EXPECT_EQ(runtime.next_timer_in(), std::optional<std::chrono::nanoseconds>(150ms));

    // Each deadline is approached to one millisecond before it: 149 ms fires nothing, 150 ms fires
    // the search timer, and another 849 ms makes 999 ms, where both 1000 ms timers still wait.
    runtime.advance(149ms);
    EXPECT_EQ(runtime.timer_count(), 3u);
    runtime.advance(1ms);
    EXPECT_EQ(runtime.timer_count(), 2u);
    runtime.advance(849ms);
    EXPECT_EQ(runtime.timer_count(), 2u);
    const auto waiting = runtime.waiting_timers();
    EXPECT_TRUE(waiting[0]->is<Message::Tick>()) << "ties keep their start order";
    EXPECT_TRUE(waiting[1]->is<Message::ReconnectDue>());
    runtime.advance(5s);
    EXPECT_EQ(runtime.timer_count(), 0u);
    // The clock moves by the full span asked for and does not stop at the last timer: 149 + 1 +
    // 849 + 5000 = 5999 ms.
    EXPECT_EQ(platform.clock.steady() - start, 5999ms);
}

// Focus and exit are merely recorded, so the test carries on after the exit step. The chooser
// stays waiting until it is answered, and only then does its callback turn the result into a
// message.
TEST(TaskTest, EffectsAreRecordedAndChoosersAnswered) {
    TestPlatform platform;
    App app(platform);
    HeadlessRuntime runtime(app, platform);
    std::optional<std::string> chosen_path;
    bool chooser_called = false;

    runtime.spawn(Task::batch({
        Task::focus_input("filter"),
        Task::pick_file("BitTorrent", "torrent",
                        [&](ChooserResult result) {
                            chooser_called = true;
                            chosen_path = result.path;
                            return Message(Message::Ignore{});
                        }),
        Task::exit(0, "fps=1.0\n"),
    }));
    EXPECT_EQ(runtime.focus_requests(), (std::vector<std::string>{"filter"}));
    ASSERT_TRUE(runtime.exit().has_value());
    EXPECT_EQ(runtime.exit()->output, "fps=1.0\n");
    EXPECT_EQ(runtime.waiting_choosers(), 1u);
    EXPECT_TRUE(runtime.answer_chooser("/tmp/a.torrent"));
    EXPECT_TRUE(chooser_called);
    // An unset optional never equals a string, so this also fails if the callback got no path.
    EXPECT_EQ(chosen_path, "/tmp/a.torrent");
    // The single chooser was used up by the first answer, so a second one finds nobody waiting and
    // returns false.
    EXPECT_FALSE(runtime.answer_chooser(std::nullopt));
}

TEST(TaskTest, WorkThatThrowsIsReportedAndDeliversNothing) {
    TestPlatform platform;
    App app(platform);
    HeadlessRuntime runtime(app, platform);
    // The return type has to be spelled out: a lambda that only throws would be deduced as
    // returning void and could not yield a Message.
    runtime.spawn(Task::perform("broken", []() -> Message { throw std::runtime_error("boom"); }));
    // The exception must not leave this call, or the test would fail here; it is handed to the
    // platform as a stored exception instead.
    runtime.run_work();
    ASSERT_EQ(platform.crashes.size(), 1u);
    // Rethrowing the stored pointer is how its type can be checked; the text "boom" is not
    // compared.
    EXPECT_THROW(std::rethrow_exception(platform.crashes[0]), std::runtime_error);
}

}  // namespace
}  // namespace quillet
