// libcurl uploads on the transport's own thread, cancelled promptly when the client closes.
//
// libcurl is loaded by the upload thread when the first report is sent, not at start-up: with
// its own dependencies it is some thirty libraries that a healthy session never needs.
#include "transport.hpp"

#include <curl/curl.h>
#include <signal.h>

#include <mutex>
#include <optional>

#include "event.hpp"
#include "quillet/base/shared_library.hpp"

namespace quillet::telemetry {
namespace {

// A transfer that outlives this is abandoned, so a slow service cannot fill the queue for good.
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTransferTimeoutMs = 30'000;
constexpr int kPollStepMs = 1'000;

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The libcurl functions the uploads call, looked up in the library once it is loaded.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Loads and sets up libcurl once per process; nothing when it or one of its functions is
// missing (reports are then dropped, as failed uploads are). The library stays loaded.
const Curl* curl() {
    static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
        SharedLibrary library("libcurl.so.4");
        Curl api;
        library.find(api.global_init, "curl_global_init");
        library.find(api.multi_init, "curl_multi_init");
        library.find(api.multi_cleanup, "curl_multi_cleanup");
        library.find(api.multi_wakeup, "curl_multi_wakeup");
        library.find(api.multi_add_handle, "curl_multi_add_handle");
        library.find(api.multi_remove_handle, "curl_multi_remove_handle");
        library.find(api.multi_perform, "curl_multi_perform");
        library.find(api.multi_poll, "curl_multi_poll");
        library.find(api.easy_init, "curl_easy_init");
        library.find(api.easy_setopt, "curl_easy_setopt");
        library.find(api.easy_cleanup, "curl_easy_cleanup");
        library.find(api.slist_append, "curl_slist_append");
        library.find(api.slist_free_all, "curl_slist_free_all");
        if (!library.complete() || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return std::nullopt;
        }
        return api;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace

Transport::Transport(const Dsn& dsn)
    : url_(dsn.envelope_url()),
      user_agent_(std::string(kPackageName) + "/" + kPackageVersion),
      auth_header_(dsn.auth_header(user_agent_)) {
    thread_ = std::thread([this] { run(); });
}

Transport::~Transport() {
    close(std::chrono::milliseconds(0));
    if (multi_ != nullptr) {
        curl()->multi_cleanup(static_cast<CURLM*>(multi_));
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
            curl()->multi_wakeup(static_cast<CURLM*>(multi_));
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
    const Curl* api = curl();
    if (api == nullptr) {
        return;
    }
    CURLM* multi = nullptr;
    {
        // close() wakes the handle under the same lock, so it never sees half of it.
        std::lock_guard lock(mutex_);
        if (multi_ == nullptr) {
            multi_ = api->multi_init();
        }
        multi = static_cast<CURLM*>(multi_);
    }
    CURL* easy = api->easy_init();
    if (multi == nullptr || easy == nullptr) {
        if (easy != nullptr) {
            api->easy_cleanup(easy);
        }
        return;
    }
    curl_slist* headers = nullptr;
    headers = api->slist_append(headers, "Content-Type: application/x-sentry-envelope");
    headers = api->slist_append(headers, auth_header_.c_str());
    headers = api->slist_append(headers, "Expect:");

    api->easy_setopt(easy, CURLOPT_URL, url_.c_str());
    api->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    api->easy_setopt(easy, CURLOPT_POST, 1L);
    api->easy_setopt(easy, CURLOPT_POSTFIELDS, envelope.data());
    api->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    api->easy_setopt(easy, CURLOPT_USERAGENT, user_agent_.c_str());
    api->easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard_body);
    api->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);  // never wait for a pending name look-up
    api->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    api->easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);

    api->multi_add_handle(multi, easy);
    int running = 1;
    while (running > 0) {
        if (api->multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                break;
            }
        }
        if (running > 0 && api->multi_poll(multi, nullptr, 0, kPollStepMs, nullptr) != CURLM_OK) {
            break;
        }
    }
    api->multi_remove_handle(multi, easy);
    api->easy_cleanup(easy);
    api->slist_free_all(headers);
}

}  // namespace quillet::telemetry
