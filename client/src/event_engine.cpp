// The lazy event engine: one thread for closures and timers, started on first use.
#include "event_engine.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quillet::client_detail {

namespace {

namespace ee = grpc_event_engine::experimental;
using Clock = std::chrono::steady_clock;

constexpr const char* kNoNetworking = "this program's event engine does no networking";

// Tasks in the order they are due; the number keeps tasks due at the same time in the order
// they were given and makes each key unique.
using Key = std::pair<Clock::time_point, std::uint64_t>;

// What the engine's thread shares with the engine: the thread keeps it alive, as gRPC may drop
// its last hold on the engine from a closure running on that thread.
struct TaskList {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<Key, absl::AnyInvocable<void()>> tasks;
    std::uint64_t next_number = 0;
    bool stopping = false;
    std::thread::id worker;
};

// Runs the tasks as they fall due until the engine goes.
void run_tasks(const std::shared_ptr<TaskList>& list) {
    pthread_setname_np(pthread_self(), "quillet-timers");
    std::unique_lock lock(list->mutex);
    while (!list->stopping) {
        if (list->tasks.empty()) {
            list->wake.wait(lock);
            continue;
        }
        const auto first = list->tasks.begin();
        if (Clock::now() < first->first.first) {
            list->wake.wait_until(lock, first->first.first);
            continue;
        }
        absl::AnyInvocable<void()> closure = std::move(first->second);
        list->tasks.erase(first);
        lock.unlock();
        closure();
        closure = nullptr;
        lock.lock();
    }
}

// Name lookups fail, on the engine's thread.
class NoResolver final : public ee::EventEngine::DNSResolver {
  public:
    explicit NoResolver(ee::EventEngine& engine) : engine_(engine) {}
    LookupTaskHandle LookupHostname(LookupHostnameCallback done, absl::string_view,
                                    absl::string_view, ee::EventEngine::Duration) override {
        engine_.Run([done = std::move(done)]() mutable {
            done(absl::UnimplementedError(kNoNetworking));
        });
        return {{0, 0}};
    }
    LookupTaskHandle LookupSRV(LookupSRVCallback done, absl::string_view,
                               ee::EventEngine::Duration) override {
        engine_.Run([done = std::move(done)]() mutable {
            done(absl::UnimplementedError(kNoNetworking));
        });
        return {{0, 0}};
    }
    LookupTaskHandle LookupTXT(LookupTXTCallback done, absl::string_view,
                               ee::EventEngine::Duration) override {
        engine_.Run([done = std::move(done)]() mutable {
            done(absl::UnimplementedError(kNoNetworking));
        });
        return {{0, 0}};
    }
    bool CancelLookup(LookupTaskHandle) override { return false; }

  private:
    ee::EventEngine& engine_;
};

class LazyEventEngine final : public ee::EventEngine {
  public:
    LazyEventEngine() = default;

    // Nothing may be pending by the interface's rules; whatever is, is dropped unrun.
    ~LazyEventEngine() override {
        {
            std::lock_guard lock(list_->mutex);
            list_->stopping = true;
        }
        list_->wake.notify_all();
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
    }

    bool IsWorkerThread() override {
        std::lock_guard lock(list_->mutex);
        return list_->worker == std::this_thread::get_id();
    }

    void Run(Closure* closure) override {
        (void)schedule(Clock::now(), [closure] { closure->Run(); });
    }
    void Run(absl::AnyInvocable<void()> closure) override {
        (void)schedule(Clock::now(), std::move(closure));
    }
    TaskHandle RunAfter(Duration when, Closure* closure) override {
        return schedule(due_after(when), [closure] { closure->Run(); });
    }
    TaskHandle RunAfter(Duration when, absl::AnyInvocable<void()> closure) override {
        return schedule(due_after(when), std::move(closure));
    }
    bool Cancel(TaskHandle handle) override {
        const Key key{Clock::time_point(Clock::duration(handle.keys[1])),
                      static_cast<std::uint64_t>(handle.keys[0])};
        // Destroyed once the lock is released, as a closure's captures may take locks.
        absl::AnyInvocable<void()> cancelled;
        std::lock_guard lock(list_->mutex);
        auto found = list_->tasks.find(key);
        if (found == list_->tasks.end()) {
            return false;
        }
        cancelled = std::move(found->second);
        list_->tasks.erase(found);
        return true;
    }

    absl::StatusOr<std::unique_ptr<Listener>> CreateListener(
        Listener::AcceptCallback, absl::AnyInvocable<void(absl::Status)>, const ee::EndpointConfig&,
        std::unique_ptr<ee::MemoryAllocatorFactory>) override {
        return absl::UnimplementedError(kNoNetworking);
    }
    ConnectionHandle Connect(OnConnectCallback on_connect, const ResolvedAddress&,
                             const ee::EndpointConfig&, ee::MemoryAllocator, Duration) override {
        Run([on_connect = std::move(on_connect)]() mutable {
            on_connect(absl::UnimplementedError(kNoNetworking));
        });
        return {{0, 0}};
    }
    bool CancelConnect(ConnectionHandle) override { return false; }
    std::unique_ptr<DNSResolver> GetDNSResolver(const DNSResolver::ResolverOptions&) override {
        return std::make_unique<NoResolver>(*this);
    }

  private:
    static Clock::time_point due_after(Duration when) {
        return Clock::now() + std::chrono::ceil<Clock::duration>(std::max(when, Duration::zero()));
    }

    TaskHandle schedule(Clock::time_point due, absl::AnyInvocable<void()> closure) {
        std::unique_lock lock(list_->mutex);
        const Key key{due, list_->next_number++};
        const bool earliest = list_->tasks.empty() || key < list_->tasks.begin()->first;
        list_->tasks.emplace(key, std::move(closure));
        if (!thread_.joinable()) {
            thread_ = std::thread([list = list_] {
                {
                    std::lock_guard started(list->mutex);
                    list->worker = std::this_thread::get_id();
                }
                run_tasks(list);
            });
        }
        lock.unlock();
        if (earliest) {
            list_->wake.notify_one();
        }
        return {{static_cast<intptr_t>(key.second),
                 static_cast<intptr_t>(due.time_since_epoch().count())}};
    }

    std::shared_ptr<TaskList> list_ = std::make_shared<TaskList>();
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ee::EventEngine> make_lazy_event_engine() {
    return std::make_unique<LazyEventEngine>();
}

void use_lazy_event_engine() {
    static std::once_flag once;
    std::call_once(once, [] { ee::SetEventEngineFactory(make_lazy_event_engine); });
}

}  // namespace quillet::client_detail
