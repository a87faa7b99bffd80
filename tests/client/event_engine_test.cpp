// The lazy event engine: order and timing of its closures and timers, cancelling, its refusal to
// do networking, and its end. The whole client suite also runs with it as gRPC's default engine,
// as the program does, so connecting, calls, keep-alive and the connect attempts' slices are
// tested on it too.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "event_engine.hpp"

namespace quillet::client_detail {
namespace {

namespace ee = grpc_event_engine::experimental;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Before gRPC starts in this process: every test here, the test daemon's server included, runs
// on the engine the program uses.
const bool kInstalled = [] {
    use_lazy_event_engine();
    return true;
}();

// Generous bounds that only keep a broken engine from hanging the test.
constexpr auto kHangGuard = 10s;

// No settings at all.
class NoSettings final : public ee::EndpointConfig {
  public:
    absl::optional<int> GetInt(absl::string_view) const override { return absl::nullopt; }
    absl::optional<absl::string_view> GetString(absl::string_view) const override {
        return absl::nullopt;
    }
    void* GetVoidPointer(absl::string_view) const override { return nullptr; }
};

class Recorder {
  public:
    void add(std::string what) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(what));
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

TEST(LazyEventEngine, RunsTasksInTheOrderOfTheirTimeAndNeverEarly) {
    ASSERT_TRUE(kInstalled);
    auto engine = make_lazy_event_engine();
    Recorder recorder;
    std::promise<void> late_done;
    std::promise<void> early_done;
    const auto start = Clock::now();
    Clock::time_point early_ran;
    // The thread is already asleep until the later timer when the earlier one comes in.
    engine->RunAfter(300ms, [&] {
        recorder.add("late");
        late_done.set_value();
    });
    std::this_thread::sleep_for(20ms);
    engine->RunAfter(50ms, [&] {
        early_ran = Clock::now();
        recorder.add("early");
        early_done.set_value();
    });
    engine->Run([&] { recorder.add("now"); });
    ASSERT_EQ(early_done.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_GE(early_ran - start, 70ms);
    ASSERT_EQ(late_done.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"now", "early", "late"}));

    // A closure of the engine's own runs on its worker thread, and only there.
    EXPECT_FALSE(engine->IsWorkerThread());
    std::promise<bool> on_worker;
    engine->Run([&] { on_worker.set_value(engine->IsWorkerThread()); });
    EXPECT_TRUE(on_worker.get_future().get());
}

TEST(LazyEventEngine, CancelledTimersNeverRun) {
    auto engine = make_lazy_event_engine();
    Recorder recorder;
    const auto cancelled = engine->RunAfter(50ms, [&] { recorder.add("cancelled"); });
    std::promise<void> done;
    const auto ran = engine->RunAfter(100ms, [&] {
        recorder.add("ran");
        done.set_value();
    });
    EXPECT_TRUE(engine->Cancel(cancelled));
    EXPECT_FALSE(engine->Cancel(cancelled));
    ASSERT_EQ(done.get_future().wait_for(kHangGuard), std::future_status::ready);
    // Too late: it has run.
    EXPECT_FALSE(engine->Cancel(ran));
    EXPECT_EQ(recorder.seen(), std::vector<std::string>{"ran"});
}

TEST(LazyEventEngine, NetworkingFailsAsynchronously) {
    auto engine = make_lazy_event_engine();
    std::promise<absl::Status> connected;
    ee::EventEngine::ResolvedAddress address;
    // The interface asks for the answer on another thread, never from inside the call.
    const auto caller = std::this_thread::get_id();
    std::thread::id answered_on;
    engine->Connect(
        [&](absl::StatusOr<std::unique_ptr<ee::EventEngine::Endpoint>> endpoint) {
            answered_on = std::this_thread::get_id();
            connected.set_value(endpoint.status());
        },
        address, NoSettings{}, ee::MemoryAllocator{}, 1s);
    auto connect_status = connected.get_future();
    ASSERT_EQ(connect_status.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(connect_status.get().code(), absl::StatusCode::kUnimplemented);
    EXPECT_TRUE(answered_on != caller);

    std::promise<absl::Status> resolved;
    auto resolver = engine->GetDNSResolver({});
    resolver->LookupHostname(
        [&](absl::StatusOr<std::vector<ee::EventEngine::ResolvedAddress>> addresses) {
            resolved.set_value(addresses.status());
        },
        "localhost", "443", 1s);
    auto lookup_status = resolved.get_future();
    ASSERT_EQ(lookup_status.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(lookup_status.get().code(), absl::StatusCode::kUnimplemented);

    EXPECT_EQ(engine->CreateListener(nullptr, nullptr, NoSettings{}, nullptr).status().code(),
              absl::StatusCode::kUnimplemented);
}

TEST(LazyEventEngine, EndsFromItsOwnThreadAndDropsWhatIsPending) {
    std::shared_ptr<ee::EventEngine> engine = make_lazy_event_engine();
    Recorder recorder;
    std::promise<void> dropped;
    // The last hold on the engine goes inside one of its own closures.
    engine->RunAfter(1h, [&] { recorder.add("pending"); });
    engine->Run([&recorder, &dropped, last = std::move(engine)]() mutable {
        last.reset();
        recorder.add("ended");
        dropped.set_value();
    });
    ASSERT_EQ(dropped.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(recorder.seen(), std::vector<std::string>{"ended"});
}

}  // namespace
}  // namespace quillet::client_detail
