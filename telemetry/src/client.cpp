// The crash-report client: scope, event capture, the process-wide binding and the terminate hook.
#include "client.hpp"

#include <atomic>
#include <cstdlib>

namespace quillet::telemetry {
namespace {

struct Hub {
    std::mutex mutex;
    std::shared_ptr<Client> client;
};

Hub& hub() {
    static Hub instance;
    return instance;
}

std::terminate_handler previous_terminate_handler = nullptr;
std::atomic<bool> terminating{false};

[[noreturn]] void on_terminate() noexcept;

__attribute__((noinline)) void report_termination(const void* stop_at) noexcept {
    try {
        if (auto client = current_client()) {
            std::vector<ExceptionRecord> chain;
            if (auto current = std::current_exception()) {
                chain = error_chain(current);
            }
            if (chain.empty()) {
                chain.push_back({"std::terminate", "terminate called without an active exception"});
            }
            client->capture(std::move(chain), "fatal", "terminate", stop_at);
            client->close(kShutdownTimeout);
        }
    } catch (...) {
        // The process is ending; a report that cannot be made is left out.
    }
}

void on_terminate() noexcept {
    if (!terminating.exchange(true)) {
        report_termination(__builtin_return_address(0));
    }
    if (previous_terminate_handler != nullptr) {
        previous_terminate_handler();
    }
    std::abort();
}

}  // namespace

Client::Client(ClientOptions options) : options_(std::move(options)) {
    scope_.release = options_.release;
    scope_.environment = options_.environment;
    if (options_.dsn) {
        transport_ = std::make_unique<Transport>(*options_.dsn);
    }
}

Client::~Client() {
    close(std::chrono::milliseconds(0));
}

void Client::set_tag(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    scope_.tags[key] = value;
}

void Client::capture(std::vector<ExceptionRecord> chain, const std::string& level,
                     const std::string& mechanism, const void* stop_at) {
    if (!transport_) {
        return;
    }
    Event event;
    event.event_id = new_event_id();
    event.level = level;
    event.mechanism = mechanism;
    // The service lists the outermost error last.
    event.exceptions.assign(std::make_move_iterator(chain.rbegin()),
                            std::make_move_iterator(chain.rend()));
    if (options_.attach_stacktrace) {
        event.frames = current_stacktrace(stop_at);
        event.thread_id = current_thread_id();
    }
    std::string payload;
    {
        std::lock_guard lock(mutex_);
        payload = event_payload(event, scope_);
    }
    transport_->enqueue(event_envelope(event, payload));
}

void Client::close(std::chrono::milliseconds timeout) {
    if (transport_) {
        transport_->close(timeout);
    }
}

void bind_client(std::shared_ptr<Client> client) {
    std::lock_guard lock(hub().mutex);
    hub().client = std::move(client);
}

void unbind_client(const Client* client) {
    // Released after the lock: the last reference closes the client, which joins its uploads.
    std::shared_ptr<Client> released;
    {
        std::lock_guard lock(hub().mutex);
        if (hub().client.get() == client) {
            released = std::move(hub().client);
        }
    }
}

std::shared_ptr<Client> current_client() {
    std::lock_guard lock(hub().mutex);
    return hub().client;
}

void install_terminate_handler() {
    static std::once_flag once;
    std::call_once(once, [] { previous_terminate_handler = std::set_terminate(on_terminate); });
}

}  // namespace quillet::telemetry
