// The remote-call engine: one completion queue and one thread for every call and connection
// attempt of the process, so that nothing in flight holds a thread of its own.
#pragma once

#include <grpcpp/completion_queue.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quillet::client_detail {

// Something in flight on the engine's queue: a call or a connection attempt. Its operations
// carry the object's address with a small step number in the low bits as their tag; the engine
// thread hands each completion back to proceed().
class InFlight {
  public:
    virtual ~InFlight() = default;
    // One operation with that step number ended (ok as the completion queue reports it).
    virtual void proceed(int step, bool ok) = 0;
    // Asks the work to end as soon as it can (the program is closing).
    virtual void abandon() = 0;

    void* tag(int step) {
        return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(this) |
                                       static_cast<std::uintptr_t>(step));
    }

  private:
    friend class Engine;
    InFlight* prev_ = nullptr;
    InFlight* next_ = nullptr;
};

class Engine {
  public:
    // The process's engine, made on first use; it shuts down at exit.
    static Engine& instance();

    grpc::CompletionQueue& queue() { return queue_; }

    // Registers work about to put operations on the queue; false once the engine is shutting
    // down (the work must then fail at once and put nothing on the queue).
    bool enter(InFlight& work);
    // Unregisters work whose last operation has ended, just before it is destroyed.
    void leave(InFlight& work);
    // True once shutdown() began: connection attempts stop waiting.
    bool stopping() const;

    // Abandons everything in flight, waits for it to wind down (cancelled operations end at
    // once, connection attempts within a quarter second) and stops the thread. Later work fails
    // at once. Safe to call more than once; never from the engine thread.
    void shutdown();

    ~Engine();

  private:
    Engine();
    void run();
    bool busy() const;  // something is in flight

    grpc::CompletionQueue queue_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    InFlight* first_ = nullptr;
    std::size_t in_flight_ = 0;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace quillet::client_detail
