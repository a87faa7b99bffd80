// The remote-call engine's thread, its register of work in flight and its shutdown.
#include "engine.hpp"

#include <pthread.h>

#include <vector>

namespace quillet::client_detail {

namespace {
constexpr std::uintptr_t kStepBits = 7;  // InFlight objects are at least 8-byte aligned
}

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
    void* tag = nullptr;
    bool ok = false;
    while (queue_.Next(&tag, &ok)) {
        const auto bits = reinterpret_cast<std::uintptr_t>(tag);
        auto* work = reinterpret_cast<InFlight*>(bits & ~kStepBits);
        work->proceed(static_cast<int>(bits & kStepBits), ok);
    }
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
}

}  // namespace quillet::client_detail
