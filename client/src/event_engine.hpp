// gRPC's event engine as this program needs it: closures and timers on one thread of its own,
// started on first use, and no networking.
//
// gRPC makes a default event engine when it starts, with a pool of eight threads and a timer
// thread that wakes about once a second to move its timer windows, whether or not a timer is
// due. gRPC 1.51 connects, listens and resolves names through its own I/O layer and, in this
// program, hands the engine no work at all, so its threads only woke the process. This engine
// starts no thread until it is given a closure or a timer, then runs them in order of their
// time on one thread that sleeps until the earliest one is due (never waking before). Connect,
// listen and name lookups fail with Unimplemented, asynchronously as the interface asks: should
// a later gRPC route connections through the engine, every connection fails at once instead of
// hanging.
#pragma once

#include <grpc/event_engine/event_engine.h>

#include <memory>

namespace quillet::client_detail {

// A new engine of the kind described above.
std::unique_ptr<grpc_event_engine::experimental::EventEngine> make_lazy_event_engine();

// Makes gRPC use make_lazy_event_engine() for its default engine. Takes effect only before gRPC
// first makes its default engine (it does so on the first channel or server); safe to call
// any number of times.
void use_lazy_event_engine();

}  // namespace quillet::client_detail
