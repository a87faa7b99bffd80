// Whether this process runs gRPC with the client's own savings (a lazy event engine, gRPC's
// timers on the remote-call thread) or on gRPC's own defaults, decided once per process.
#pragma once

namespace quillet::client_detail {

// The two functions libgrpc exports, without a header, for running its timers on a thread of
// the caller's: the switch for gRPC's own timer threads, and one run of the timers that are due.
struct GrpcTimerHooks {
    void (*set_threading)(bool enabled) = nullptr;
    void (*tick)() = nullptr;
};

struct GrpcTuning {
    // gRPC's default event engine is the lazy one of event_engine.hpp.
    bool lazy_event_engine = false;
    // Null: gRPC's own timer threads run its timers.
    const GrpcTimerHooks* timer_hooks = nullptr;
};

// The savings hold only where the build found a gRPC they were verified with, the gRPC loaded
// now is that version, and QUILLET_GRPC_DEFAULTS is unset, empty or "0"; the timer hooks also
// need both functions to be found in the loaded libraries.
const GrpcTuning& grpc_tuning();

}  // namespace quillet::client_detail
