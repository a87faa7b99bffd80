// The connection task and the two server probes.
#include <chrono>

#include "quillet/base/startup_trace.hpp"
#include "quillet/client/connect_diagnosis.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded_async;

// Both outcomes arrive as one Connected message: a failed connect travels inside `client` as its
// error, and the second function wraps an error text the same way.
Task connect_task(ConnectionTarget target) {
    return guarded_async(
        "connect",
        [target = std::move(target)]() -> Async<Message::Connected> {
            startup_mark("connecting");
            // The coroutine reads `target` through the lambda object, so that object has to live
            // until the coroutine ends.
            auto client = co_await connect_daemon_async(target);
            co_return Message::Connected{.client = std::move(client)};
        },
        [](std::string error) { return Message::Connected{.client = fail(std::move(error))}; });
}

// `name` and `probe` come back unchanged on success and on failure, so that an answer can be
// matched to the probe that asked for it. Both functions need them, hence the copies.
Task probe_server_task(std::string name, ConnectionTarget target, std::uint64_t probe) {
    return guarded_async(
        "probe_server",
        [name, target = std::move(target), probe]() -> Async<Message::ServerChecked> {
            auto status = co_await probe_server_async(target);
            co_return Message::ServerChecked{name, std::move(status), probe};
        },
        [name, probe](std::string error) {
            return Message::ServerChecked{name, fail(std::move(error)), probe};
        });
}

Task test_server_task(ServerProfile profile, std::string fingerprint, ConnectionTarget target) {
    // Blocking work: a failed connection is looked at step by step, which waits on the network.
    return remote_detail::guarded(
        "test_server",
        [profile, fingerprint, target = std::move(target)]() -> Message::ServerTested {
            // Taken before the probe, so that a probe of 3 s followed by a diagnosis of 2 s is
            // reported as 5000 ms waited.
            const auto started = std::chrono::steady_clock::now();
            Result<DaemonStatus> status = probe_server(target);
            ConnectDiagnosis why;
            if (!status.ok()) {
                // A first cause from the error text alone; it stands unless the diagnosis below
                // replaces the whole of `why`.
                why.cause = cause_of_call_failure(status.error());
                // The match is exact: an error with any other wording skips the diagnosis and its
                // extra wait.
                if (status.error() == "transport error") {
                    why = diagnose_connection(target);
                }
                // Tested after both sources of the cause, so a NoAnswer from either one gets its
                // waiting time.
                if (why.cause == ConnectCause::NoAnswer) {
                    // The user waited for the connection itself and then for the diagnosis.
                    why.waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started);
                }
            }
            // After a successful probe `why` is still as default-constructed.
            return Message::ServerTested{profile, fingerprint, std::move(status), std::move(why)};
        },
        [profile, fingerprint](std::string error) {
            return Message::ServerTested{profile, fingerprint, fail(std::move(error))};
        });
}

}  // namespace quillet
