// A small HTTP/1.1 receiver on loopback that records the requests the crash-report client sends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

class HttpReceiver {
  public:
    enum class Mode {
        Answer,  // 200 with a small JSON body
        Stall,   // reads the request and never answers
    };

    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    explicit HttpReceiver(Mode mode = Mode::Answer);
    HttpReceiver(const HttpReceiver&) = delete;
    HttpReceiver& operator=(const HttpReceiver&) = delete;
    ~HttpReceiver();

    int port() const { return port_; }
    // An http DSN for this receiver with the given public key and project id.
    std::string dsn(const std::string& key = "0123456789abcdef0123456789abcdef",
                    const std::string& project = "42") const;

    std::vector<Request> requests() const;
    // True once at least `count` requests have arrived, false when `timeout` passed first.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    void serve();
    bool read_request(int fd, Request& request);

    Mode mode_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::vector<int> stalled_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace quillet::testing
