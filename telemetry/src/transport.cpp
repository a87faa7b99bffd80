// libcurl uploads on the transport's own thread, cancelled promptly when the client closes.
#include "transport.hpp"

#include <curl/curl.h>
#include <signal.h>

#include <mutex>

#include "event.hpp"

namespace quillet::telemetry {
namespace {

// A transfer that outlives this is abandoned, so a slow service cannot fill the queue for good.
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTransferTimeoutMs = 30'000;
constexpr int kPollStepMs = 1'000;

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

}  // namespace

void prepare_uploads() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transport::Transport(const Dsn& dsn)
    : url_(dsn.envelope_url()),
      user_agent_(std::string(kPackageName) + "/" + kPackageVersion),
      auth_header_(dsn.auth_header(user_agent_)) {
    prepare_uploads();
    multi_ = curl_multi_init();
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        // No destructor runs for a constructor that throws: release the handle here.
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
        throw;
    }
}

Transport::~Transport() {
    close(std::chrono::milliseconds(0));
    if (multi_ != nullptr) {
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
    }
}

bool Transport::enqueue(std::string envelope) {
    std::lock_guard lock(mutex_);
    if (closing_ || queue_.size() >= kQueueCapacity) {
        return false;
    }
    queue_.push_back(std::move(envelope));
    wake_.notify_one();
    return true;
}

void Transport::close(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        closing_ = true;
        wake_.notify_one();
        idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
        cancelled_ = true;
        queue_.clear();
        if (multi_ != nullptr) {
            curl_multi_wakeup(static_cast<CURLM*>(multi_));
        }
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    } else if (thread_.joinable()) {
        thread_.detach();
    }
}

void Transport::run() {
    // A peer that closes the socket must not end the process with SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (cancelled_ || queue_.empty()) {
            break;
        }
        std::string envelope = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        send(envelope);
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

void Transport::send(const std::string& envelope) {
    CURLM* multi = static_cast<CURLM*>(multi_);
    CURL* easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr) {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        return;
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
    headers = curl_slist_append(headers, auth_header_.c_str());
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent_.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard_body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);  // never wait for a pending name look-up
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);

    curl_multi_add_handle(multi, easy);
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                break;
            }
        }
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, kPollStepMs, nullptr) != CURLM_OK) {
            break;
        }
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}

}  // namespace quillet::telemetry
