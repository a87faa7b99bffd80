// The connection task and the two server probes.
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded;

Task connect_task(ConnectionTarget target, std::uint64_t epoch) {
    return guarded(
        "connect",
        [target = std::move(target), epoch] {
            return Message::Connected{epoch, connect_daemon(target)};
        },
        [epoch](std::string error) {
            return Message::Connected{epoch, fail(std::move(error))};
        });
}

Task probe_server_task(std::string name, ConnectionTarget target) {
    return guarded(
        "probe_server",
        [name, target = std::move(target)] {
            return Message::ServerChecked{name, probe_server(target)};
        },
        [name](std::string error) {
            return Message::ServerChecked{name, fail(std::move(error))};
        });
}

Task test_server_task(ServerProfile profile, std::string fingerprint, ConnectionTarget target) {
    return guarded(
        "test_server",
        [profile, fingerprint, target = std::move(target)] {
            return Message::ServerTested{profile, fingerprint, probe_server(target)};
        },
        [profile, fingerprint](std::string error) {
            return Message::ServerTested{profile, fingerprint, fail(std::move(error))};
        });
}

}  // namespace quillet
