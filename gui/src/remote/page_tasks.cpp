// The torrent page query, the one-shot timers and the periodic status fetch.
#include <chrono>

#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::call_task;

namespace {
constexpr std::chrono::milliseconds kTickInterval{1000};
constexpr std::chrono::milliseconds kReconnectDelay{1000};
constexpr std::chrono::milliseconds kSearchDebounce{150};
}  // namespace

Task list_torrents_task(DaemonClient client, ListTorrentsRequest request, std::uint64_t generation,
                        std::uint64_t first_row) {
    // Overwrites whatever limit the caller set, so a page never asks for more than kPageRows rows.
    request.limit = kPageRows;
    return call_task("list_torrents", std::move(client), std::move(request),
                     [generation, first_row](Result<ListTorrentsResponse> page) {
                         // Both numbers come back unchanged, so the receiver can tell an answer to
                         // an older query from the current one.
                         return Message::TorrentsLoaded{generation, first_row, std::move(page)};
                     });
}

Task tick_task(std::uint64_t epoch) {
    // One timer gives one Tick, so a steady beat needs this task started again each time.
    return Task::after(kTickInterval, Message::Tick{epoch});
}

Task reconnect_delay_task(std::uint64_t epoch) {
    return Task::after(kReconnectDelay, Message::ReconnectDue{epoch});
}

Task search_debounce_task(std::uint64_t generation) {
    // The generation lets the receiver ignore a timer started for text that has since changed.
    return Task::after(kSearchDebounce, Message::SearchSettled{generation});
}

Task refresh_status_task(DaemonClient client) {
    return call_task(
        "refresh_status", [client = std::move(client)] { return fetch_status_async(client); },
        [](Result<DaemonStatus> status) {
            return Message::StatusLoaded{.status = std::move(status)};
        });
}

Task identify_daemon_task(DaemonClient client) {
    // The result has three outcomes: a failed call, a start, or a successful call that tells no
    // start, which is why the optional sits inside the Result.
    return call_task(
        "identify_daemon",
        [client = std::move(client)] { return fetch_daemon_start_async(client); },
        [](Result<std::optional<DaemonStart>> start) {
            return Message::IdentityChecked{std::move(start)};
        });
}

}  // namespace quillet
