// Counting the transports of a connection: each loss of the ready one moves the count.
#include "quillet/client/transport.hpp"

#include <grpcpp/channel.h>

#include "connection.hpp"

namespace quillet {

namespace client_detail {

std::uint64_t observe_transport(Connection& connection) {
    const bool ready = connection.channel->GetState(false) == GRPC_CHANNEL_READY;
    if (ready) {
        connection.transport_ready.store(true);
    } else if (connection.transport_ready.exchange(false)) {
        connection.transport_generation.fetch_add(1);
    }
    return connection.transport_generation.load();
}

}  // namespace client_detail

std::uint64_t transport_generation(const DaemonClient& client) {
    if (!client.connection()) {
        return 0;  // a client that was never connected has no transport to lose
    }
    return client_detail::observe_transport(*client.connection());
}

}  // namespace quillet
