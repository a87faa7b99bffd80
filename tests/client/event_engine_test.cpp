// The lazy event engine: order and timing of its closures and timers, cancelling, networking
// handed to another engine, and its end. The whole client suite also runs with it as gRPC's default
// engine, as the program does, so connecting, calls, keep-alive and the connect attempts' slices
// are tested on it too.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grpc/grpc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event_engine.hpp"
#include "eventually.hpp"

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

using quillet::testing::eventually;
// Generous bounds that only keep a broken engine from hanging the test.
using quillet::testing::kHangGuard;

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

// The resource quota gRPC's own engine needs to make an endpoint.
class QuotaSettings final : public ee::EndpointConfig {
  public:
    QuotaSettings() : quota_(grpc_resource_quota_create("event-engine-test")) {}
    ~QuotaSettings() override { grpc_resource_quota_unref(quota_); }
    absl::optional<int> GetInt(absl::string_view) const override { return absl::nullopt; }
    absl::optional<absl::string_view> GetString(absl::string_view) const override {
        return absl::nullopt;
    }
    void* GetVoidPointer(absl::string_view key) const override {
        return key == GRPC_ARG_RESOURCE_QUOTA ? quota_ : nullptr;
    }

  private:
    grpc_resource_quota* quota_;
};

// A TCP listener on 127.0.0.1 that the system accepts connections for.
class TcpListener {
  public:
    TcpListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        address_ = ee::EventEngine::ResolvedAddress(reinterpret_cast<sockaddr*>(&address), length);
    }
    ~TcpListener() { close(); }
    const ee::EventEngine::ResolvedAddress& address() const { return address_; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
    ee::EventEngine::ResolvedAddress address_;
};

// An engine that records the networking it is asked for and does nothing else.
class RecordingEngine final : public ee::EventEngine {
  public:
    inline static const absl::Status kListenerStatus = absl::AlreadyExistsError("recorded");

    std::vector<std::string> seen() { return recorder_.seen(); }

    absl::StatusOr<std::unique_ptr<Listener>> CreateListener(
        Listener::AcceptCallback, absl::AnyInvocable<void(absl::Status)>, const ee::EndpointConfig&,
        std::unique_ptr<ee::MemoryAllocatorFactory>) override {
        recorder_.add("listener");
        return kListenerStatus;
    }
    ConnectionHandle Connect(OnConnectCallback, const ResolvedAddress&, const ee::EndpointConfig&,
                             ee::MemoryAllocator, Duration) override {
        recorder_.add("connect");
        return {{0, 0}};
    }
    bool CancelConnect(ConnectionHandle) override {
        recorder_.add("cancel connect");
        return false;
    }
    std::unique_ptr<DNSResolver> GetDNSResolver(
        const DNSResolver::ResolverOptions& options) override {
        recorder_.add("resolver " + options.dns_server);
        return nullptr;
    }
    bool IsWorkerThread() override { return false; }
    void Run(Closure*) override {}
    void Run(absl::AnyInvocable<void()>) override {}
    TaskHandle RunAfter(Duration, Closure*) override { return {{0, 0}}; }
    TaskHandle RunAfter(Duration, absl::AnyInvocable<void()>) override { return {{0, 0}}; }
    bool Cancel(TaskHandle) override { return false; }

  private:
    Recorder recorder_;
};

TEST(LazyEventEngine, RunsTasksInTheOrderOfTheirTimeAndNeverEarly) {
    ASSERT_TRUE(kInstalled);
    auto engine = make_lazy_event_engine();
    Recorder recorder;
    std::promise<void> late_done;
    std::promise<void> early_done;
    Clock::time_point early_ran;
    // The thread is already asleep until the later timer when the earlier one comes in.
    engine->RunAfter(300ms, [&] {
        recorder.add("late");
        late_done.set_value();
    });
    ASSERT_TRUE(eventually([&] { return lazy_event_engine_asleep_until_due(*engine); }));
    const auto early_given = Clock::now();
    engine->RunAfter(50ms, [&] {
        early_ran = Clock::now();
        recorder.add("early");
        early_done.set_value();
    });
    engine->Run([&] { recorder.add("now"); });
    ASSERT_EQ(early_done.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_GE(early_ran - early_given, 50ms);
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

// Connects go to gRPC's own engine, which is made only for the first of them.
TEST(LazyEventEngine, HandsConnectsToGrpcsOwnEngineMadeOnFirstUse) {
    std::atomic<int> made = 0;
    auto engine = make_lazy_event_engine([&] {
        ++made;
        return grpc_own_event_engine();
    });
    std::promise<void> ran;
    engine->RunAfter(10ms, [&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(made, 0);

    TcpListener listener;
    const auto connect = [&](const ee::EventEngine::ResolvedAddress& address) {
        std::promise<absl::StatusOr<std::unique_ptr<ee::EventEngine::Endpoint>>> connected;
        engine->Connect(
            [&](absl::StatusOr<std::unique_ptr<ee::EventEngine::Endpoint>> endpoint) {
                connected.set_value(std::move(endpoint));
            },
            address, QuotaSettings{}, ee::MemoryAllocator{}, 5s);
        auto result = connected.get_future();
        EXPECT_EQ(result.wait_for(kHangGuard), std::future_status::ready);
        return result.get();
    };
    auto endpoint = connect(listener.address());
    ASSERT_TRUE(endpoint.ok()) << endpoint.status();
    EXPECT_NE(*endpoint, nullptr);
    endpoint->reset();
    // A refused connect is the system's answer, not a refusal of the engine's.
    const auto closed = listener.address();
    listener.close();
    const auto refused = connect(closed);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.status().code(), absl::StatusCode::kUnimplemented) << refused.status();
    EXPECT_EQ(made, 1);
}

// Listeners and lookups go to the same networking engine. gRPC 1.51's own engine implements
// neither (it stops the process), so an engine that records them stands in for it here.
TEST(LazyEventEngine, HandsListenersAndLookupsToTheNetworkingEngine) {
    auto recorder = std::make_shared<RecordingEngine>();
    int made = 0;
    auto engine = make_lazy_event_engine([&] {
        ++made;
        return recorder;
    });
    EXPECT_EQ(engine->CreateListener(nullptr, nullptr, NoSettings{}, nullptr).status(),
              RecordingEngine::kListenerStatus);
    EXPECT_EQ(engine->GetDNSResolver({"8.8.8.8:53"}), nullptr);
    EXPECT_FALSE(engine->CancelConnect({{1, 2}}));
    EXPECT_EQ(recorder->seen(),
              (std::vector<std::string>{"listener", "resolver 8.8.8.8:53", "cancel connect"}));
    EXPECT_EQ(made, 1);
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
