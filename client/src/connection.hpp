// The shared part of every DaemonClient copy: the grpc channel and the request queue in front.
#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace quillet::client_detail {

// At most `capacity` calls in flight; a call waits for a free place without a time limit.
class RequestQueue {
  public:
    explicit RequestQueue(int capacity) : free_(capacity) {}

    // False once the queue has stopped: the caller must not send.
    bool acquire() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || free_ > 0; });
        if (stopped_) {
            return false;
        }
        --free_;
        return true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++free_;
        }
        changed_.notify_one();
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int free_;
    bool stopped_ = false;
};

struct Connection {
    static constexpr int kQueueCapacity = 1024;

    std::string endpoint;
    std::shared_ptr<grpc::Channel> channel;
    grpc::GenericStub stub;
    RequestQueue queue{kQueueCapacity};

    Connection(std::string endpoint_, std::shared_ptr<grpc::Channel> channel_)
        : endpoint(std::move(endpoint_)), channel(channel_), stub(std::move(channel_)) {}
};

// Silences grpc's own logging for the whole process (the program writes nothing to standard
// error but its own start-up failures); safe to call any number of times.
void silence_grpc_logging();

}  // namespace quillet::client_detail
