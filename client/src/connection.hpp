// The shared part of every DaemonClient copy: the grpc channel and the request queue in front.
#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillet {
class DaemonClient;
}

namespace quillet::client_detail {

// At most `capacity` calls in flight; a call waits for a free place without a time limit, and
// without holding a thread: it is started when a place is given to it.
class RequestQueue {
  public:
    // Called with true when the call got its place (it must then give it back with release()),
    // with false when the queue stopped first.
    using Admitted = std::function<void(bool admitted)>;

    explicit RequestQueue(int capacity) : free_(capacity) {}

    // Gives the call a place now (on this thread) or as soon as one is free (on the thread
    // that frees it); a stopped queue refuses at once.
    void admit(Admitted admitted) {
        std::unique_lock lock(mutex_);
        if (stopped_) {
            lock.unlock();
            admitted(false);
            return;
        }
        if (free_ == 0) {
            waiting_.push_back(std::move(admitted));
            return;
        }
        --free_;
        lock.unlock();
        admitted(true);
    }
    // Hands the place to the oldest waiting call, or frees it. A call that ends at once when
    // admitted gives its place back from inside this loop, which then hands it on in turn
    // instead of nesting one call deeper per waiting call.
    void release() {
        static thread_local RequestQueue* handing = nullptr;
        std::unique_lock lock(mutex_);
        ++free_;
        if (handing == this) {
            return;
        }
        handing = this;
        while (free_ > 0 && !waiting_.empty() && !stopped_) {
            --free_;
            Admitted next = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            next(true);
            lock.lock();
        }
        handing = nullptr;
    }
    // From now on every call is refused; the waiting ones are refused now.
    void stop() {
        std::deque<Admitted> refused;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            refused.swap(waiting_);
        }
        for (auto& admitted : refused) {
            admitted(false);
        }
    }

  private:
    std::mutex mutex_;
    int free_;
    bool stopped_ = false;
    std::deque<Admitted> waiting_;
};

struct Connection {
    static constexpr int kQueueCapacity = 1024;

    std::string endpoint;
    std::shared_ptr<grpc::Channel> channel;
    grpc::GenericStub stub;
    RequestQueue queue{kQueueCapacity};
    // The transport count of transport.hpp: the channel was ready when last looked at, and how
    // often it was seen to have lost a ready transport.
    std::atomic<bool> transport_ready{true};
    std::atomic<std::uint64_t> transport_generation{0};

    Connection(std::string endpoint_, std::shared_ptr<grpc::Channel> channel_)
        : endpoint(std::move(endpoint_)), channel(channel_), stub(std::move(channel_)) {}
};

// Looks at the channel's state, moves the transport count when a ready transport was lost, and
// returns the count. Every call does this before it goes out.
std::uint64_t observe_transport(Connection& connection);

// True when the client is unbound, or its binding's key is live and its transport the same.
bool still_bound(const DaemonClient& client);

// Silences grpc's own logging for the whole process (the program writes nothing to standard
// error but its own start-up failures); safe to call any number of times.
void silence_grpc_logging();

}  // namespace quillet::client_detail
