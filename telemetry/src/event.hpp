// One crash-report event: the error chain, the stack of the current thread, and its encoding.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillet::telemetry {

// The name and version this client reports about itself.
inline constexpr const char* kPackageName = "quillet-telemetry";
inline constexpr const char* kPackageVersion = "1.0.0-rc1";

// One link of an error chain: the error's type and its display text.
struct ExceptionRecord {
    std::string type;
    std::string value;
};

struct StackFrame {
    std::uintptr_t address = 0;
    std::uintptr_t image_address = 0;  // where the binary holding `address` is loaded
    std::string function;              // demangled, empty when the symbol is unknown
    std::string module;                // file name of the binary or library, without its folder
};

struct Event {
    std::string event_id;                     // 32 lower-case hexadecimal digits
    std::string level;                        // "error" or "fatal"
    std::vector<ExceptionRecord> exceptions;  // outermost last
    std::string mechanism;                    // set for unhandled errors ("terminate")
    std::vector<StackFrame> frames;           // of the capturing thread, outermost caller first
    std::uint64_t thread_id = 0;
};

// What the client adds to every event.
struct EventScope {
    std::optional<std::string> release;
    std::optional<std::string> environment;
    std::map<std::string, std::string> tags;
};

// The error and each of its nested causes, the outermost first.
std::vector<ExceptionRecord> error_chain(const std::exception& error);
std::vector<ExceptionRecord> error_chain(const std::exception_ptr& error);

// The frames of the calling thread, outermost caller first, starting at the frame that `stop_at`
// (a return address) lies in, so the capturing machinery itself is left out.
std::vector<StackFrame> current_stacktrace(const void* stop_at);

std::uint64_t current_thread_id();
std::string new_event_id();

// The event as the service's JSON payload.
std::string event_payload(const Event& event, const EventScope& scope);
// The envelope that carries one event payload.
std::string event_envelope(const Event& event, const std::string& payload);

}  // namespace quillet::telemetry
