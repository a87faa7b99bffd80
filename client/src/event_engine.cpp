// The lazy event engine: one thread for closures and timers, started on first use, and
// networking handed to gRPC's own engine.
#include "event_engine.hpp"

#include "grpc_tuning.hpp"

#ifdef QUILLET_GRPC_TUNED_FOR
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#endif

namespace quillet::client_detail {

#ifdef QUILLET_GRPC_TUNED_FOR
namespace {

namespace ee = grpc_event_engine::experimental;
using Clock = std::chrono::steady_clock;

// Tasks in the order they are due; the number keeps tasks due at the same time in the order
// they were given and makes each key unique.
using Key = std::pair<Clock::time_point, std::uint64_t>;

struct Task {
    absl::AnyInvocable<void()> closure;
    bool timer = false;  // given with RunAfter
};

std::atomic<std::uint64_t> g_timers_run = 0;

// What the engine's thread shares with the engine: the thread keeps it alive, as gRPC may drop
// its last hold on the engine from a closure running on that thread.
struct TaskList {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<Key, Task> tasks;
    std::uint64_t next_number = 0;
    bool stopping = false;
    bool asleep_until_due = false;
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
        // A copy: the wait lets go of the lock, and a Cancel may then erase the task and its key.
        const Clock::time_point due = first->first.first;
        if (Clock::now() < due) {
            list->asleep_until_due = true;
            list->wake.wait_until(lock, due);
            list->asleep_until_due = false;
            continue;
        }
        Task task = std::move(first->second);
        list->tasks.erase(first);
        lock.unlock();
        task.closure();
        task.closure = nullptr;
        if (task.timer) {
            g_timers_run.fetch_add(1, std::memory_order_release);
        }
        lock.lock();
    }
}

// Serialises the changes of gRPC's engine factory made here.
std::mutex& factory_mutex() {
    static std::mutex mutex;
    return mutex;
}
bool g_installed = false;  // under factory_mutex()

class LazyEventEngine final : public ee::EventEngine {
  public:
    explicit LazyEventEngine(NetworkingEngine networking) : networking_(std::move(networking)) {}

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

    // This engine's own thread only: gRPC 1.51's own engine does not implement the question
    // (asking it stops the process).
    bool IsWorkerThread() override {
        std::lock_guard lock(list_->mutex);
        return list_->worker == std::this_thread::get_id();
    }

    void Run(Closure* closure) override {
        (void)schedule(Clock::now(), {[closure] { closure->Run(); }});
    }
    void Run(absl::AnyInvocable<void()> closure) override {
        (void)schedule(Clock::now(), {std::move(closure)});
    }
    TaskHandle RunAfter(Duration when, Closure* closure) override {
        return schedule(due_after(when), {[closure] { closure->Run(); }, true});
    }
    TaskHandle RunAfter(Duration when, absl::AnyInvocable<void()> closure) override {
        return schedule(due_after(when), {std::move(closure), true});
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
        cancelled = std::move(found->second.closure);
        list_->tasks.erase(found);
        return true;
    }

    absl::StatusOr<std::unique_ptr<Listener>> CreateListener(
        Listener::AcceptCallback on_accept, absl::AnyInvocable<void(absl::Status)> on_shutdown,
        const ee::EndpointConfig& config,
        std::unique_ptr<ee::MemoryAllocatorFactory> memory_allocator_factory) override {
        return networking()->CreateListener(std::move(on_accept), std::move(on_shutdown), config,
                                            std::move(memory_allocator_factory));
    }
    ConnectionHandle Connect(OnConnectCallback on_connect, const ResolvedAddress& addr,
                             const ee::EndpointConfig& args, ee::MemoryAllocator memory_allocator,
                             Duration timeout) override {
        return networking()->Connect(std::move(on_connect), addr, args, std::move(memory_allocator),
                                     timeout);
    }
    // A handle can only have come from the networking engine, which then exists.
    bool CancelConnect(ConnectionHandle handle) override {
        const auto networking = networking_made();
        return networking && networking->CancelConnect(handle);
    }
    std::unique_ptr<DNSResolver> GetDNSResolver(
        const DNSResolver::ResolverOptions& options) override {
        return networking()->GetDNSResolver(options);
    }

    bool asleep_until_due() {
        std::lock_guard lock(list_->mutex);
        return list_->asleep_until_due;
    }

  private:
    static Clock::time_point due_after(Duration when) {
        const Clock::time_point now = Clock::now();
        const auto wait = std::chrono::ceil<Clock::duration>(std::max(when, Duration::zero()));
        // gRPC asks for "never" as the longest duration there is (the idle timer of a channel
        // whose transport was made again): due at the end of the clock, not past it.
        if (wait > Clock::time_point::max() - now) {
            return Clock::time_point::max();
        }
        return now + wait;
    }

    TaskHandle schedule(Clock::time_point due, Task task) {
        std::unique_lock lock(list_->mutex);
        const Key key{due, list_->next_number++};
        const bool earliest = list_->tasks.empty() || key < list_->tasks.begin()->first;
        list_->tasks.emplace(key, std::move(task));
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

    // The networking engine, made on the first call.
    std::shared_ptr<ee::EventEngine> networking() {
        std::lock_guard lock(networking_mutex_);
        if (!networking_engine_) {
            networking_engine_ = networking_();
        }
        return networking_engine_;
    }
    std::shared_ptr<ee::EventEngine> networking_made() {
        std::lock_guard lock(networking_mutex_);
        return networking_engine_;
    }

    std::shared_ptr<TaskList> list_ = std::make_shared<TaskList>();
    std::thread thread_;
    NetworkingEngine networking_;
    std::mutex networking_mutex_;
    std::shared_ptr<ee::EventEngine> networking_engine_;
};

}  // namespace

std::shared_ptr<ee::EventEngine> grpc_own_event_engine() {
    std::lock_guard lock(factory_mutex());
    static std::shared_ptr<ee::EventEngine>* engine = nullptr;
    if (engine == nullptr) {
        // gRPC offers its built-in engine only as what CreateEventEngine() makes while no factory
        // of the application's is installed, so ours steps aside for that one call (gRPC allows
        // the factory to be changed at any time). An engine gRPC makes meanwhile for itself is
        // one of its own kind: it costs threads, never correctness.
        if (g_installed) {
            ee::EventEngineFactoryReset();
        }
        engine = new std::shared_ptr<ee::EventEngine>(ee::CreateEventEngine());
        if (g_installed) {
            ee::SetEventEngineFactory([] { return make_lazy_event_engine(); });
        }
    }
    return *engine;
}

std::unique_ptr<ee::EventEngine> make_lazy_event_engine(NetworkingEngine networking) {
    return std::make_unique<LazyEventEngine>(std::move(networking));
}

bool lazy_event_engine_asleep_until_due(ee::EventEngine& engine) {
    auto* lazy = dynamic_cast<LazyEventEngine*>(&engine);
    return lazy != nullptr && lazy->asleep_until_due();
}
#endif

std::uint64_t lazy_event_engine_timers_run() {
#ifdef QUILLET_GRPC_TUNED_FOR
    return g_timers_run.load(std::memory_order_acquire);
#else
    return 0;
#endif
}

void use_lazy_event_engine() {
#ifdef QUILLET_GRPC_TUNED_FOR
    if (!grpc_tuning().lazy_event_engine) {
        return;
    }
    std::lock_guard lock(factory_mutex());
    if (!g_installed) {
        ee::SetEventEngineFactory([] { return make_lazy_event_engine(); });
        g_installed = true;
    }
#endif
}

}  // namespace quillet::client_detail
