// gRPC's event engine as this program needs it: closures and timers on one thread of its own,
// started on first use, and networking handed to gRPC's own engine, made on first use.
//
// gRPC makes a default event engine when it starts, with a pool of eight threads and a timer
// thread that wakes about once a second to move its timer windows, whether or not a timer is
// due. gRPC 1.51 connects, listens and resolves names through its own I/O layer and gives the
// engine only the odd timer (a reconnect back-off after a connection attempt failed, such as a
// host name's first address refusing), so those threads mostly woke the process. This engine
// starts no thread until it is given a closure or a timer, then runs them in order of their
// time on one thread that sleeps until the earliest one is due (never waking before). Connects,
// listeners and name lookups go to an engine of gRPC's own kind, so a gRPC that routes them
// through the engine still connects; that engine and its threads exist only once something
// asked for networking. (gRPC 1.51's own engine implements only connects: asked for a listener
// or a resolver it stops the process, as it does when gRPC runs on its defaults.)
//
// Used only where grpc_tuning() says so: the interface is gRPC's experimental one.
#pragma once

#include <cstdint>

#ifdef QUILLET_GRPC_TUNED_FOR
#include <grpc/event_engine/event_engine.h>

#include <functional>
#include <memory>
#endif

namespace quillet::client_detail {

#ifdef QUILLET_GRPC_TUNED_FOR
using NetworkingEngine =
    std::function<std::shared_ptr<grpc_event_engine::experimental::EventEngine>()>;

// gRPC's own default engine, made on the first call and shared by every later one; it is never
// destroyed, as gRPC's callbacks may be running on its threads until the process ends.
std::shared_ptr<grpc_event_engine::experimental::EventEngine> grpc_own_event_engine();

// A new engine of the kind described above; `networking` gives the engine it hands connects,
// listeners and name lookups to, and is called once, on the first of them.
std::unique_ptr<grpc_event_engine::experimental::EventEngine> make_lazy_event_engine(
    NetworkingEngine networking = grpc_own_event_engine);

// Whether the thread of `engine`, one make_lazy_event_engine() made, sleeps now until its
// earliest task is due: what tests wait for rather than sleeping on a guess.
bool lazy_event_engine_asleep_until_due(grpc_event_engine::experimental::EventEngine& engine);
#endif

// The timers (tasks given with RunAfter) that have run to their end on the threads of the
// engines make_lazy_event_engine() made, since the process started; always 0 where the build
// has no such engine. Tests wait on it for a timer of gRPC's, such as a reconnect back-off.
std::uint64_t lazy_event_engine_timers_run();

// Makes gRPC use make_lazy_event_engine() for its default engine where grpc_tuning() allows;
// does nothing otherwise. Takes effect only before gRPC first makes its default engine (it does
// so on the first channel or server); safe to call any number of times.
void use_lazy_event_engine();

}  // namespace quillet::client_detail
