// The run-time checks behind the client's use of gRPC internals.
#include "grpc_tuning.hpp"

#include <dlfcn.h>
#include <grpcpp/grpcpp.h>

#include <cstdlib>
#include <cstring>

namespace quillet::client_detail {

namespace {

bool defaults_asked() {
    const char* value = std::getenv("QUILLET_GRPC_DEFAULTS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

GrpcTuning decide() {
    GrpcTuning tuning;
    if (defaults_asked()) {
        return tuning;
    }
#ifdef QUILLET_GRPC_TUNED_FOR
    if (grpc::Version() != QUILLET_GRPC_TUNED_FOR) {
        return tuning;
    }
    tuning.lazy_event_engine = true;
    // Looked up rather than linked, so that a libgrpc without them still loads and runs on its
    // own timer threads. They are C++ functions: these are their names as the linker sees them.
    static GrpcTimerHooks hooks;
    hooks.set_threading = reinterpret_cast<void (*)(bool)>(
        dlsym(RTLD_DEFAULT, "_Z32grpc_timer_manager_set_threadingb"));
    hooks.tick = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "_Z23grpc_timer_manager_tickv"));
    if (hooks.set_threading != nullptr && hooks.tick != nullptr) {
        tuning.timer_hooks = &hooks;
    }
#endif
    return tuning;
}

}  // namespace

const GrpcTuning& grpc_tuning() {
    static const GrpcTuning tuning = decide();
    return tuning;
}

}  // namespace quillet::client_detail
