// Which transport a client's calls go out on: a count that moves each time it is made again.
#pragma once

#include <cstdint>

#include "quillet/client/daemon_client.hpp"

namespace quillet {

// The number of times the client's connection has lost its transport since it was made (0 at
// first). It moves as soon as the connection is seen not ready: the daemon went away, closed the
// connection or was restarted on the same address, however quickly it came back. gRPC makes a
// lost transport again only for a call that asks for one, and every call looks before it goes
// out, so a call sent on a transport made again always finds the count moved. Cheap; any thread.
std::uint64_t transport_generation(const DaemonClient& client);

}  // namespace quillet
