// The process-wide crash-report client: its options, scope, capture and shutdown.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dsn.hpp"
#include "event.hpp"
#include "transport.hpp"

namespace quillet::telemetry {

inline constexpr std::chrono::milliseconds kShutdownTimeout{2000};

struct ClientOptions {
    std::optional<Dsn> dsn;  // none: the client is bound but sends nothing
    std::optional<std::string> release;
    std::optional<std::string> environment;
    bool attach_stacktrace = false;
};

class Client {
  public:
    explicit Client(ClientOptions options);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    const ClientOptions& options() const { return options_; }
    bool sends() const { return transport_ != nullptr; }

    void set_tag(const std::string& key, const std::string& value);

    // Builds and queues one event. `stop_at` is the return address of the public entry point,
    // where the reported stack begins.
    void capture(std::vector<ExceptionRecord> chain, const std::string& level,
                 const std::string& mechanism, const void* stop_at);

    // Waits at most `timeout` for queued events, then stops sending; later captures are dropped.
    void close(std::chrono::milliseconds timeout);

  private:
    ClientOptions options_;
    std::mutex mutex_;
    EventScope scope_;
    std::unique_ptr<Transport> transport_;
};

// The client that captures go to: at most one per process, replaced by each initialisation.
void bind_client(std::shared_ptr<Client> client);
void unbind_client(const Client* client);
std::shared_ptr<Client> current_client();

// Sets std::terminate's handler once per process: it reports the uncaught exception (or the
// termination without one) as a fatal event, closes the client, then hands over to the handler
// that was in place before.
void install_terminate_handler();

}  // namespace quillet::telemetry
