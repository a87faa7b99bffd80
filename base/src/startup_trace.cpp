// The start-up trace's lines on standard error.
#include "quillet/base/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quillet {

// Prints each stage once, timed from the first mark. The environment is read on the first call and
// the answer kept; the table of stages already printed and the first time are shared by all
// threads under one mutex.
bool startup_trace_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("QUILLET_STARTUP_TRACE");
        // A variable set to an empty text counts as off.
        return value != nullptr && *value != '\0';
    }();
    return enabled;
}

void startup_mark(std::string_view stage) {
    if (!startup_trace_enabled()) {
        return;
    }
    using namespace std::chrono;
    static std::mutex mutex;
    static std::optional<steady_clock::time_point> first;
    static std::set<std::string, std::less<>> marked;  // a handful of fixed stage names
    // Both clocks are read before the lock, so waiting for another thread's line does not add to
    // the times.
    const auto wall = duration<double, std::milli>(system_clock::now().time_since_epoch());
    const auto now = steady_clock::now();
    std::lock_guard lock(mutex);
    if (marked.contains(stage)) {
        return;
    }
    marked.emplace(stage);
    if (!first) {
        first = now;
    }
    const auto since = duration<double, std::milli>(now - *first);
    // The view need not end in a null byte, so its length is passed along.
    std::fprintf(stderr, "quillet startup: %.*s at=%.3f +%.1f\n", static_cast<int>(stage.size()),
                 stage.data(), wall.count(), since.count());
    std::fflush(stderr);
}

}  // namespace quillet
