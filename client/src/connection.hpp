// The shared part of every DaemonClient copy: the request queue and the link (channel and its
// one transport) the calls go out on, made again after a loss.
#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quillet/client/daemon_client.hpp"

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

// One channel and the one transport it may have: the channel's socket mutator refuses every
// socket after the first connection was made, so gRPC can never send a call of this channel on
// a transport made again (the daemon behind it may be another). A lost transport ends the link;
// the connection makes the next one itself (see Connection).
struct Link {
    std::shared_ptr<grpc::Channel> channel;
    grpc::GenericStub stub;

    explicit Link(std::shared_ptr<grpc::Channel> channel_)
        : channel(channel_), stub(std::move(channel_)) {}
    // The transport is gone: the channel is not ready, and cannot be again.
    bool lost() const { return channel->GetState(false) != GRPC_CHANNEL_READY; }
};

// Makes a new link to the connection's endpoint with its TLS settings, connected eagerly.
using LinkMaker = std::function<Async<Result<std::shared_ptr<Link>>>()>;

struct Connection {
    static constexpr int kQueueCapacity = 1024;

    std::string endpoint;
    LinkMaker make_link;
    RequestQueue queue{kQueueCapacity};

    std::mutex mutex;  // guards everything below
    std::shared_ptr<Link> link;
    // A lost link is being made again and its daemon confirmed; bound calls wait in `held`.
    bool renewing = false;
    // The daemon behind a link that stayed must be confirmed before the next bound call.
    bool doubted = false;
    // Each resumes one held call: with no error it is decided again (sent on the new link, or
    // refused when its key has ended); with one it fails with that text.
    std::vector<std::function<void(std::optional<std::string>)>> held;
    RecycleWitness witness;
    TransportNews news;
    bool stopped = false;

    Connection(std::string endpoint_, LinkMaker make_link_, std::shared_ptr<Link> link_)
        : endpoint(std::move(endpoint_)),
          make_link(std::move(make_link_)),
          link(std::move(link_)) {}
};

// The link a call goes out on now. Null when the call is held: `resume` is then called once,
// when the renewal of the lost link has decided (on whichever thread decides). The first call
// that finds the link lost starts that renewal: a bound one with the daemon's start checked, an
// unbound one (probes, tests; the program's own client is always bound) without.
std::shared_ptr<Link> link_for_call(const DaemonClient& client,
                                    std::function<void(std::optional<std::string>)> resume);

// Ends every held call with "service not ready" and refuses later ones (DaemonClient::shutdown).
void stop_connection(Connection& connection);

// Silences grpc's own logging for the whole process (the program writes nothing to standard
// error but its own start-up failures); safe to call any number of times.
void silence_grpc_logging();

}  // namespace quillet::client_detail
