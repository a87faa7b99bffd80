// Crash reporting: set-up of the error-tracking client, the noise filter and error reports.
#pragma once

#include <exception>
#include <memory>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

namespace telemetry {
class Client;
}

// Keeps the process-wide crash-report client open. Releasing it (destruction or reset()) closes
// the client, waiting at most 2 seconds for queued reports to be sent. Move-only.
class TelemetryGuard {
  public:
    TelemetryGuard() = default;
    explicit TelemetryGuard(std::shared_ptr<telemetry::Client> client);
    TelemetryGuard(TelemetryGuard&& other) noexcept = default;
    TelemetryGuard& operator=(TelemetryGuard&& other) noexcept;
    TelemetryGuard(const TelemetryGuard&) = delete;
    TelemetryGuard& operator=(const TelemetryGuard&) = delete;
    ~TelemetryGuard();

    // Closes the client now (the same as destroying the guard); later calls do nothing.
    void reset();

  private:
    std::shared_ptr<telemetry::Client> client_;
};

// Sets up crash reporting for the process from QUILLET_BUGSINK_DSN and QUILLET_ENV, tags every
// later report with `service`, and installs the terminate handler that reports uncaught exceptions.
// Fails with "invalid value for DSN" when the endpoint does not parse; nothing is set up then.
// It never ends the process: when the upload thread cannot start, reporting is off for the run.
Result<TelemetryGuard> init_telemetry(std::string_view service_name);

// True when the error or any of its causes (nested exceptions) displays one of the known
// connection-noise texts, which are not worth a report.
bool is_connection_noise(const std::exception& error);
bool is_connection_noise(const std::exception_ptr& error);

// Queues one report of level error holding the error and each of its causes (nested exceptions),
// the outermost last. Never throws; does nothing while reporting is off.
void capture_error_report(const std::exception& error) noexcept;
void capture_error_report(const std::exception_ptr& error) noexcept;

// The one way the program reports an unexpected failure (a start-up failure, an exception that
// escaped a task body or the update step): the error itself, with its type and its whole chain,
// goes to capture_error_report unless is_connection_noise finds a marker in any of its links.
void report_unexpected_error(const std::exception_ptr& error) noexcept;

// Sets the tag `service` on the current client's scope; does nothing without an active client.
void set_service_tag(std::string_view service_name);

// "quillet-telemetry@1.0.0-rc1", built once per process.
std::string_view release_text();

}  // namespace quillet
