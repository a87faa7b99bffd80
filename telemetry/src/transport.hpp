// The upload thread: a bounded queue of envelopes POSTed one by one to the service.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "dsn.hpp"

namespace quillet::telemetry {

// Uploads run on a thread of their own; a failed upload is dropped without retry or message,
// and nothing is ever written to the standard streams. close() bounds the wait for the queue.
class Transport {
  public:
    static constexpr std::size_t kQueueCapacity = 30;

    // Throws std::system_error when the upload thread cannot be started.
    explicit Transport(const Dsn& dsn);
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    ~Transport();

    // False when the queue is full or the transport is closed; the envelope is dropped then.
    bool enqueue(std::string envelope);

    // Waits until every queued envelope is sent or `timeout` has passed, then abandons what is
    // left and stops the thread. Later calls return at once.
    void close(std::chrono::milliseconds timeout);

  private:
    void run();
    void send(const std::string& envelope);

    std::string url_;
    std::string user_agent_;
    std::string auth_header_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool closing_ = false;
    bool cancelled_ = false;  // read by the upload thread between transfer steps
    void* multi_ = nullptr;   // CURLM*
    std::thread thread_;
};

}  // namespace quillet::telemetry
