// The daemon's start from its uptime, the same-daemon rule, and the check of it before a write.
#include "quillet/client/binding.hpp"

#include <time.h>

#include <algorithm>

#include "quillet/client/call.hpp"

namespace quillet {

namespace {

// Works out when a daemon started from the uptime it reports, and uses that to tell whether the
// same daemon still answers. An uptime becomes a range of possible starts on the boot clock; two
// ranges that meet, give or take clock error, count as one daemon. A confirmation that finds no
// match ends the binding's key, which stops the bound calls that check it later.
std::atomic<BootClock::rep> g_slept{0};

// How far two clocks that differ in rate by the tolerance part from each other over `gap`.
BootClock::duration rate_drift(BootClock::duration gap) {
    if (gap < BootClock::duration::zero()) {
        gap = -gap;
    }
    return gap / (1'000'000 / kDaemonClockRatePpm);
}

Async<Result<std::optional<DaemonStart>>> ask_start(DaemonClient client) {
    const GetStatsRequest request{};
    // Read before the call, so any wait for a queue place or a new transport only widens the
    // range.
    const BootClock::time_point sent = BootClock::now();
    Result<GetStatsResponse> stats = co_await call_async(client, request);
    if (!stats.ok()) {
        co_return fail(stats.error());
    }
    co_return daemon_start_from(stats->uptime_secs, sent, BootClock::now());
}

}  // namespace

BootClock::time_point BootClock::now() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                      duration(g_slept.load(std::memory_order_relaxed)));
}

void BootClock::advance_for_testing(duration by) noexcept {
    g_slept.fetch_add(by.count(), std::memory_order_relaxed);
}

std::optional<DaemonStart> daemon_start_from(std::int64_t uptime_secs, BootClock::time_point sent,
                                             BootClock::time_point answered) {
    // Past a century the number is not an uptime (and would overflow the clock's range).
    constexpr std::int64_t kCentury = 100LL * 366 * 24 * 3600;
    if (uptime_secs < 0 || uptime_secs > kCentury) {
        return std::nullopt;
    }
    const std::chrono::seconds uptime(uptime_secs);
    // The uptime is in whole seconds and was read somewhere between sending and answer. Sent at
    // 100.0 s, answered at 100.2 s with uptime 40, the start lies between 59.0 s and 60.2 s.
    return DaemonStart{sent - uptime - std::chrono::seconds(1), answered - uptime, answered};
}

bool same_daemon(const DaemonStart& a, const DaemonStart& b) {
    const BootClock::duration slack = kDaemonClockStep + rate_drift(a.told - b.told);
    return a.earliest - slack <= b.latest && b.earliest - slack <= a.latest;
}

DaemonStart narrowed(const DaemonStart& known, const DaemonStart& told) {
    const bool known_older = known.told <= told.told;
    const DaemonStart& older = known_older ? known : told;
    const DaemonStart& newer = known_older ? told : known;
    const BootClock::duration drift = rate_drift(newer.told - older.told);
    // The older range is widened by the drift since it was told, then cut with the newer one: 59.0
    // to 60.2 and 59.6 to 60.8 give 59.6 to 60.2, before drift.
    const DaemonStart both{std::max(older.earliest - drift, newer.earliest),
                           std::min(older.latest + drift, newer.latest), newer.told};
    // Ranges that don't meet would give an inverted one, so the known range stays.
    return both.earliest <= both.latest ? both : known;
}

bool is_not_sent(std::string_view client_error) {
    return client_error == kNotSentError || client_error == kDaemonChangedError ||
           client_error == kNotAsShownError || client_error.starts_with(kUnconfirmedPrefix);
}

std::string unconfirmed_error(std::string_view error) {
    // Texts that already say the write was not sent pass unchanged, so the prefix is never
    // doubled.
    if (is_not_sent(error)) {
        return std::string(error);
    }
    return std::string(kUnconfirmedPrefix) + std::string(error);
}

Async<Result<std::optional<DaemonStart>>> fetch_daemon_start_async(DaemonClient client) {
    co_return co_await ask_start(client);
}

Async<Result<void>> confirm_same_daemon_async(DaemonClient client) {
    const CallBinding* binding = client.binding();
    if (binding == nullptr || !binding->daemon_start) {
        co_return Result<void>{};
    }
    Result<std::optional<DaemonStart>> start = co_await ask_start(client);
    if (!start.ok()) {
        co_return fail(start.error());
    }
    // An answer without a usable uptime counts as another daemon.
    if (*start && same_daemon(**start, *binding->daemon_start)) {
        co_return Result<void>{};
    }
    // Nothing more of this connection goes out; the program takes it up with this answer.
    std::uint64_t expected = binding->key;
    // Ends the key only while it is still the live one; a newer binding's key stays untouched.
    binding->shared->live.compare_exchange_strong(expected, 0);
    co_return fail(std::string(kDaemonChangedError));
}

}  // namespace quillet
