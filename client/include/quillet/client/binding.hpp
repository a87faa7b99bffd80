// Who the daemon is: its start as its answers tell it, the one rule that says whether two answers
// came from the same daemon, and the binding of a client's calls to the connection and the daemon
// they were decided for.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"

namespace quillet {

class DaemonClient;

// CLOCK_BOOTTIME: it runs on while the machine is suspended, as a remote daemon's uptime does.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
    // Moves the clock on by `by` for the rest of the process, as a suspend of that length does:
    // for tests of a machine that slept.
    static void advance_for_testing(duration by) noexcept;
};

// When a daemon process started, as far as its answers tell: every moment from `earliest` to
// `latest` may be it, as the client's clock saw it at `told`. A GetStats call sent at s and
// answered at a with an uptime of u whole seconds says the start lies in [s - u - 1 s, a - u]:
// the daemon counted u at some moment between s and a, and u is rounded down.
struct DaemonStart {
    BootClock::time_point earliest;
    BootClock::time_point latest;
    BootClock::time_point told;  // when the answer that tells it came
};

// How far the start of one daemon may move against the client's clock and still be that daemon:
// its clock may step by up to a second, and run at another rate by up to 500 parts per million,
// for as long as a connection lives (a week is 302 s of rate). Daemons started within that of
// each other are told apart by their torrents, not by their starts (see docs/ARCHITECTURE.md).
inline constexpr std::chrono::seconds kDaemonClockStep{1};
inline constexpr std::int64_t kDaemonClockRatePpm = 500;

// The start that one answer tells; none only for an uptime that cannot be one (negative, or
// past a century). An uptime of 0 is a start: a daemon in its first second.
std::optional<DaemonStart> daemon_start_from(std::int64_t uptime_secs, BootClock::time_point sent,
                                             BootClock::time_point answered);

// The one rule for "the same daemon": the two starts lie no further apart than the clocks'
// tolerance allows over the time between the answers that told them.
bool same_daemon(const DaemonStart& a, const DaemonStart& b);

// What is known of a daemon's start after `known` and a later or earlier answer `told` of the
// same daemon (same_daemon holds): the two intersected, the older widened by the rate the clocks
// may differ by since. When they do not meet (the daemon's clock stepped), `known` stays as it
// is, so a step is measured against the same start ever after and the tolerance is never spent
// twice.
DaemonStart narrowed(const DaemonStart& known, const DaemonStart& told);

// Shared by the program and the calls it starts. The program moves `live` whenever the connection
// its calls belong to ends (another server, another daemon on the same address); a confirmation
// that finds another daemon sets it to 0 at once, so that nothing more goes out.
struct ConnectionKey {
    std::atomic<std::uint64_t> live{0};
};

// What a call is bound to: the key in force when it was decided, and the daemon's start as last
// confirmed (none while the daemon has not told it). A bound call goes out only while `key` is
// live, on the transport its client has now (daemon_client.hpp); it costs one atomic load, never
// a lock.
struct CallBinding {
    std::shared_ptr<ConnectionKey> shared;
    std::uint64_t key = 0;
    std::optional<DaemonStart> daemon_start;
};

// The ClientError text of a bound call that was not sent because its connection had changed.
inline constexpr std::string_view kNotSentError =
    "Cancelled: not sent: the connection to the daemon changed";
// The ClientError text of a write that was not sent because another daemon answered (another
// process: restarted, or another one behind the same address).
inline constexpr std::string_view kDaemonChangedError = "Aborted: not sent: another daemon answers";
// The ClientError text of a write that was not sent because what it is for was not found as the
// window showed it (a torrent under its id, a label's assignment count), read beside its
// confirmation.
inline constexpr std::string_view kNotAsShownError =
    "Aborted: not sent: the daemon no longer holds it as shown";

// The start of the ClientError text of a write that was not sent because its confirmation (or
// what was read beside it) failed; the confirmation's own error follows.
inline constexpr std::string_view kUnconfirmedPrefix = "Aborted: not sent: not confirmed: ";

// True for the three texts above and for a text that starts with kUnconfirmedPrefix: the call
// never reached a daemon.
bool is_not_sent(std::string_view client_error);

// The error of a write that was held back by `error`: the error itself when it already says the
// write was not sent, else kUnconfirmedPrefix followed by it.
std::string unconfirmed_error(std::string_view error);

// One GetStats call on the client as given: the daemon's start, on the boot clock; none for an
// uptime that cannot be one.
Async<Result<std::optional<DaemonStart>>> fetch_daemon_start_async(DaemonClient client);

// Before a write that cannot be undone: one GetStats on the bound client, its start compared with
// the binding's by same_daemon. Fails with the call's error, or with kDaemonChangedError (ending
// the key when it is still live) when another daemon answers. Succeeds at once, sending nothing,
// when the binding knows no start.
Async<Result<void>> confirm_same_daemon_async(DaemonClient client);

}  // namespace quillet
