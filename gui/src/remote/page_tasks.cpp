// The torrent page query, the one-shot timers and the periodic status fetch.
#include <chrono>

#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded_call;

namespace {
constexpr std::chrono::milliseconds kTickInterval{1000};
constexpr std::chrono::milliseconds kReconnectDelay{1000};
constexpr std::chrono::milliseconds kSearchDebounce{150};
}  // namespace

Task list_torrents_task(DaemonClient client, ListTorrentsRequest request, std::uint64_t generation,
                        std::uint64_t first_row) {
    request.limit = kPageRows;
    return guarded_call(
        "list_torrents",
        [client = std::move(client), request = std::move(request), generation,
         first_row]() -> Async<Message::TorrentsLoaded> {
            auto page = co_await call_async(client, request);
            co_return Message::TorrentsLoaded{generation, first_row, std::move(page)};
        },
        [generation, first_row](std::string error) {
            return Message::TorrentsLoaded{generation, first_row, fail(std::move(error))};
        });
}

Task tick_task(std::uint64_t epoch) {
    return Task::after(kTickInterval, Message::Tick{epoch});
}

Task reconnect_delay_task(std::uint64_t epoch) {
    return Task::after(kReconnectDelay, Message::ReconnectDue{epoch});
}

Task retry_connect_delay_task(std::uint64_t epoch) {
    return Task::after(kReconnectDelay, Message::ReconnectDue{epoch});
}

Task search_debounce_task(std::uint64_t generation) {
    return Task::after(kSearchDebounce, Message::SearchSettled{generation});
}

Task refresh_status_task(DaemonClient client, std::uint64_t epoch) {
    return guarded_call(
        "refresh_status",
        [client = std::move(client), epoch]() -> Async<Message::StatusLoaded> {
            auto status = co_await fetch_status_async(client);
            co_return Message::StatusLoaded{epoch, std::move(status)};
        },
        [epoch](std::string error) {
            return Message::StatusLoaded{epoch, fail(std::move(error))};
        });
}

}  // namespace quillet
