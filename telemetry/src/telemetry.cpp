// Set-up of crash reporting from the environment, the connection-noise filter and error reports.
#include "quillet/telemetry/telemetry.hpp"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "client.hpp"
#include "quillet/base/utf8.hpp"
#include "quillet/base/white_space.hpp"

#ifndef QUILLET_BUILTIN_DSN
#error "QUILLET_BUILTIN_DSN must name the built-in crash-report endpoint"
#endif

namespace quillet {
namespace {

// Turns two environment variables into a bound telemetry client and passes error chains to it.
// init_telemetry picks the endpoint and environment, binds the client and hands it to a guard,
// whose reset unbinds and closes it. Tagging and capturing look the client up through
// current_client, so they do nothing while none is bound.
constexpr std::string_view kDefaultEnvironment = "production";

// Errors that only say the network or a peer went away; they are not worth a report.
constexpr std::array<std::string_view, 6> kNoiseMarkers = {
    "Connection refused", "transport error",       "connection reset",
    "Broken pipe",        "Database already open", "tcp connect error",
};

struct EnvText {
    // Test this before blank: for a space followed by a malformed byte, read_env returns with
    // blank still true and set false.
    bool set = false;  // set and valid UTF-8
    std::string value;
    bool blank = true;  // nothing but white space
};

// A variable that is unset or not valid UTF-8 counts as unset.
EnvText read_env(const char* name) {
    EnvText out;
    const char* raw = std::getenv(name);
    if (raw == nullptr) {
        return out;
    }
    const std::string_view text = raw;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text, i, code_point);
        // Returning before set is assigned makes the whole variable count as unset; a zero length
        // would also never advance the loop.
        if (length == 0) {
            return out;
        }
        out.blank = out.blank && is_white_space(code_point);
        i += length;
    }
    out.set = true;
    out.value = std::string(text);
    return out;
}

// Options that cannot be started are replaced by default ones, so callers get a bound client
// either way. An exception from that second construction is not caught here.
std::shared_ptr<telemetry::Client> bind_new_client(telemetry::ClientOptions options) {
    std::shared_ptr<telemetry::Client> client;
    try {
        client = std::make_shared<telemetry::Client>(std::move(options));
    } catch (const std::exception&) {
        // The upload thread could not start: crash reporting is off for this run, and start-up
        // goes on as if QUILLET_BUGSINK_DSN were blank.
        client = std::make_shared<telemetry::Client>(telemetry::ClientOptions{});
    }
    telemetry::bind_client(client);
    telemetry::install_terminate_handler();
    return client;
}

// Plain case-sensitive substring search: "tcp connect error: timed out" matches, "broken pipe"
// does not.
bool contains_marker(std::string_view text) {
    for (std::string_view marker : kNoiseMarkers) {
        if (text.find(marker) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// One matching link is enough, so a general outer error caused by "Broken pipe" is noise too. Only
// the text is searched, not the type, and an empty chain is not noise.
bool chain_is_noise(const std::vector<telemetry::ExceptionRecord>& chain) {
    for (const auto& link : chain) {
        if (contains_marker(link.value)) {
            return true;
        }
    }
    return false;
}

void capture_chain(std::vector<telemetry::ExceptionRecord> chain, const void* stop_at) {
    if (chain.empty()) {
        return;
    }
    if (auto client = telemetry::current_client()) {
        client->capture(std::move(chain), "error", "", stop_at);
    }
}

}  // namespace

TelemetryGuard::TelemetryGuard(std::shared_ptr<telemetry::Client> client)
    : client_(std::move(client)) {}

TelemetryGuard& TelemetryGuard::operator=(TelemetryGuard&& other) noexcept {
    // Without this check a self-move would close the guard's own client. Otherwise the client held
    // so far is shut down before the new one is taken over.
    if (this != &other) {
        reset();
        client_ = std::move(other.client_);
    }
    return *this;
}

TelemetryGuard::~TelemetryGuard() {
    reset();
}

void TelemetryGuard::reset() {
    // A moved-from or already reset guard holds no client, which makes repeated calls harmless.
    if (!client_) {
        return;
    }
    // Unbinding comes first, so that new reports no longer find this client while it is closing.
    telemetry::unbind_client(client_.get());
    client_->close(telemetry::kShutdownTimeout);
    client_.reset();
}

std::string_view release_text() {
    static const std::string text =
        std::string(telemetry::kPackageName) + "@" + telemetry::kPackageVersion;
    return text;
}

Result<TelemetryGuard> init_telemetry(std::string_view service_name) {
    const EnvText dsn_var = read_env("QUILLET_BUGSINK_DSN");
    // Set but blank switches reporting off, while unset or malformed falls through to the built-in
    // endpoint.
    if (dsn_var.set && dsn_var.blank) {
        // Reporting is off: a client without endpoint, release, environment or tag.
        return TelemetryGuard(bind_new_client({}));
    }
    const std::string endpoint = dsn_var.set ? dsn_var.value : std::string(QUILLET_BUILTIN_DSN);

    const EnvText env_var = read_env("QUILLET_ENV");
    // Unlike the endpoint, a blank QUILLET_ENV is taken as it stands; only an unset or malformed
    // one gives "production".
    const std::string environment = env_var.set ? env_var.value : std::string(kDefaultEnvironment);

    telemetry::ClientOptions options;
    options.release = std::string(release_text());
    options.environment = environment;
    options.attach_stacktrace = true;
    options.dsn = telemetry::parse_dsn(endpoint);
    // Fails before anything is bound, so there is nothing to undo.
    if (!options.dsn) {
        return fail("invalid value for DSN");
    }
    TelemetryGuard guard(bind_new_client(std::move(options)));
    // Must follow the binding, because the tag goes to whatever current_client returns.
    set_service_tag(service_name);
    return guard;
}

void set_service_tag(std::string_view service_name) {
    if (auto client = telemetry::current_client()) {
        client->set_tag("service", std::string(service_name));
    }
}

bool is_connection_noise(const std::exception& error) {
    return chain_is_noise(telemetry::error_chain(error));
}

bool is_connection_noise(const std::exception_ptr& error) {
    return chain_is_noise(telemetry::error_chain(error));
}

// Kept out of line so that the return address lies in the calling function; inlined, it would
// belong to a frame further out and the trace would lose the caller.
__attribute__((noinline)) void capture_error_report(const std::exception& error) noexcept {
    const void* caller = __builtin_return_address(0);
    try {
        capture_chain(telemetry::error_chain(error), caller);
    } catch (...) {
        // Reporting never fails toward the caller.
    }
}

__attribute__((noinline)) void report_unexpected_error(const std::exception_ptr& error) noexcept {
    const void* caller = __builtin_return_address(0);
    try {
        std::vector<telemetry::ExceptionRecord> chain = telemetry::error_chain(error);
        // Only this entry point filters noise; capture_error_report sends whatever it is given.
        if (!chain_is_noise(chain)) {
            capture_chain(std::move(chain), caller);
        }
    } catch (...) {
        // Reporting never fails toward the caller.
    }
}

__attribute__((noinline)) void capture_error_report(const std::exception_ptr& error) noexcept {
    // Read here and not in a shared helper, where the address would point back into this function.
    const void* caller = __builtin_return_address(0);
    try {
        capture_chain(telemetry::error_chain(error), caller);
    } catch (...) {
        // Reporting never fails toward the caller.
    }
}

}  // namespace quillet
