// The connection a client's calls were decided under, and the refusal of a call whose has changed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"

namespace quillet {

class DaemonClient;

// Shared by the program and the calls it starts. The program moves `live` whenever the connection
// its calls belong to ends (another server, another daemon on the same address) and sets it to 0
// while a transport made again waits for its daemon to be confirmed; a write that finds another
// daemon behind the transport sets it to 0 at once, so that nothing more goes out.
struct ConnectionKey {
    std::atomic<std::uint64_t> live{0};
};

// What a call is bound to: the key in force when it was decided, the transport count then
// (transport.hpp), and the daemon's start as last confirmed (none when the daemon tells no
// uptime). A bound call goes out only while `key` is live and the transport is the same one; it
// costs one atomic load and the transport look every call already makes, never a lock.
struct CallBinding {
    std::shared_ptr<ConnectionKey> shared;
    std::uint64_t key = 0;
    std::uint64_t transport = 0;
    std::optional<std::chrono::steady_clock::time_point> daemon_start;
};

// The ClientError text of a bound call that was not sent because its connection had changed.
inline constexpr std::string_view kNotSentError =
    "Cancelled: not sent: the connection to the daemon changed";
// The ClientError text of a write that was not sent because another daemon answered.
inline constexpr std::string_view kDaemonChangedError =
    "Aborted: not sent: the daemon was restarted";

// True for both texts above: the call never reached a daemon.
bool is_not_sent(std::string_view client_error);

// Two starts of the same daemon, seen from two answers, differ by the uptime's rounding and the
// answers' travel: anything closer than this is one daemon.
inline constexpr std::chrono::seconds kSameDaemonWithin{2};

// One GetStats call on an unbound copy of the client (it goes out whatever the key says): the
// daemon's start, on this process's monotonic clock, taken when the answer arrived; none when the
// daemon tells no uptime (0 or less).
Async<Result<std::optional<std::chrono::steady_clock::time_point>>> fetch_daemon_start_async(
    DaemonClient client);

// Before a write that cannot be undone: one GetStats on the bound client, its start compared with
// the binding's. Fails with the call's error, or with kDaemonChangedError (ending the key when it
// is still live) when another daemon answers. Succeeds at once,
// sending nothing, when the binding knows no start.
Async<Result<void>> confirm_same_daemon_async(DaemonClient client);

}  // namespace quillet
