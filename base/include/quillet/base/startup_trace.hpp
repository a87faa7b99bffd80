// The start-up trace: with QUILLET_STARTUP_TRACE set, each stage of the start-up leaves one line
// on standard error, so the time to the first rows can be taken apart.
#pragma once

#include <string_view>

namespace quillet {

// Whether QUILLET_STARTUP_TRACE is set (read once).
bool startup_trace_enabled();

// Prints "quillet startup: <stage> at=<wall clock, ms since the epoch> +<ms since the first
// mark>" the first time a stage is marked, when the trace is on; does nothing otherwise. Safe from
// any thread.
void startup_mark(std::string_view stage);

}  // namespace quillet
