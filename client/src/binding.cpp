// The daemon's start from its uptime, and the check of it before a write.
#include "quillet/client/binding.hpp"

#include "quillet/client/call.hpp"

namespace quillet {

namespace {

using Clock = std::chrono::steady_clock;

Async<Result<GetStatsResponse>> get_stats(DaemonClient client) {
    const GetStatsRequest request{};
    co_return co_await call_async(client, request);
}

std::optional<Clock::time_point> start_of(const GetStatsResponse& stats,
                                          Clock::time_point answered) {
    // Past a century the number is not an uptime (and would overflow the clock's range).
    constexpr std::int64_t kCentury = 100LL * 366 * 24 * 3600;
    if (stats.uptime_secs <= 0 || stats.uptime_secs > kCentury) {
        return std::nullopt;
    }
    return answered - std::chrono::seconds(stats.uptime_secs);
}

}  // namespace

bool is_not_sent(std::string_view client_error) {
    return client_error == kNotSentError || client_error == kDaemonChangedError;
}

Async<Result<std::optional<Clock::time_point>>> fetch_daemon_start_async(DaemonClient client) {
    Result<GetStatsResponse> stats = co_await get_stats(client.unbound());
    if (!stats.ok()) {
        co_return fail(stats.error());
    }
    co_return start_of(*stats, Clock::now());
}

Async<Result<void>> confirm_same_daemon_async(DaemonClient client) {
    const CallBinding* binding = client.binding();
    if (binding == nullptr || !binding->daemon_start) {
        co_return Result<void>{};
    }
    Result<GetStatsResponse> stats = co_await get_stats(client);
    if (!stats.ok()) {
        co_return fail(stats.error());
    }
    const std::optional<Clock::time_point> start = start_of(*stats, Clock::now());
    const auto apart = start ? (*start > *binding->daemon_start ? *start - *binding->daemon_start
                                                                : *binding->daemon_start - *start)
                             : Clock::duration::max();
    if (apart < kSameDaemonWithin) {
        co_return Result<void>{};
    }
    // Nothing more of this connection goes out; the program takes it up with this answer.
    std::uint64_t expected = binding->key;
    binding->shared->live.compare_exchange_strong(expected, 0);
    co_return fail(std::string(kDaemonChangedError));
}

}  // namespace quillet
