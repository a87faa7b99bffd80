// The remote-call engine's thread, its register of work in flight and its shutdown.
#include "engine.hpp"

#include <pthread.h>

#include <chrono>
#include <vector>

#include "grpc_tuning.hpp"

namespace quillet::client_detail {

namespace {
constexpr std::uintptr_t kStepBits = 7;  // InFlight objects are at least 8-byte aligned

// gRPC's I/O layer runs its timers (connection time-outs, keep-alive, back-off, state watches)
// on two threads of its own, which wake at least once a second whether or not a timer is due.
// Where grpc_tuning() allows, the engine thread runs them instead.
//
// How long the engine thread waits for a completion before it runs gRPC's due timers anyway:
// a quarter second while work is in flight (a connect attempt's state watch, a call's
// keep-alive), two seconds otherwise (gRPC's own back-off and idle timers, none of which needs
// to be on time to the second). Every completion runs them as well.
constexpr std::chrono::milliseconds kBusyTimerWait{250};
constexpr std::chrono::milliseconds kIdleTimerWait{2000};
}  // namespace

Engine& Engine::instance() {
    static Engine engine;
    return engine;
}

Engine::Engine() : thread_([this] { run(); }) {}

Engine::~Engine() {
    shutdown();
}

void Engine::run() {
    // Named for whoever counts the process's threads and their wake-ups.
    pthread_setname_np(pthread_self(), "quillet-calls");
    // Where allowed, this thread runs gRPC's timers from here on, whenever it wakes up anyway and
    // at the latest after the wait above; the queue keeps gRPC started for the engine's whole
    // life, so its timer threads do not come back. Otherwise it only waits for completions.
    const GrpcTimerHooks* timers = grpc_tuning().timer_hooks;
    if (timers != nullptr) {
        timers->set_threading(false);
    }
    void* tag = nullptr;
    bool ok = false;
    for (;;) {
        grpc::CompletionQueue::NextStatus status;
        if (timers != nullptr) {
            const auto wait = busy() ? kBusyTimerWait : kIdleTimerWait;
            status = queue_.AsyncNext(&tag, &ok, std::chrono::system_clock::now() + wait);
            timers->tick();
        } else {
            status = queue_.Next(&tag, &ok) ? grpc::CompletionQueue::GOT_EVENT
                                            : grpc::CompletionQueue::SHUTDOWN;
        }
        if (status == grpc::CompletionQueue::SHUTDOWN) {
            break;
        }
        if (status == grpc::CompletionQueue::GOT_EVENT) {
            const auto bits = reinterpret_cast<std::uintptr_t>(tag);
            auto* work = reinterpret_cast<InFlight*>(bits & ~kStepBits);
            work->proceed(static_cast<int>(bits & kStepBits), ok);
        }
    }
}

bool Engine::busy() const {
    std::lock_guard lock(mutex_);
    return in_flight_ > 0;
}

bool Engine::enter(InFlight& work) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return false;
    }
    work.prev_ = nullptr;
    work.next_ = first_;
    if (first_) {
        first_->prev_ = &work;
    }
    first_ = &work;
    ++in_flight_;
    return true;
}

void Engine::leave(InFlight& work) {
    std::lock_guard lock(mutex_);
    if (work.prev_) {
        work.prev_->next_ = work.next_;
    } else {
        first_ = work.next_;
    }
    if (work.next_) {
        work.next_->prev_ = work.prev_;
    }
    work.prev_ = work.next_ = nullptr;
    if (--in_flight_ == 0) {
        idle_.notify_all();
    }
}

bool Engine::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void Engine::shutdown() {
    std::unique_lock lock(mutex_);
    if (stopped_) {
        return;
    }
    stopping_ = true;
    // Work is destroyed only after it has left the register, which takes the lock, so every
    // object seen here is alive while the lock is held.
    for (InFlight* work = first_; work != nullptr; work = work->next_) {
        work->abandon();
    }
    // The queue may only shut down once nothing can put an operation on it any more.
    idle_.wait(lock, [this] { return in_flight_ == 0; });
    stopped_ = true;
    lock.unlock();
    queue_.Shutdown();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Whatever of gRPC outlives the engine (channels being let go of, a server in the same
    // process) has its timers run by gRPC's own threads again.
    if (const GrpcTimerHooks* timers = grpc_tuning().timer_hooks) {
        timers->set_threading(true);
    }
}

}  // namespace quillet::client_detail
