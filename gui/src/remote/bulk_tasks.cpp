// The actions over the selection: one call per torrent, strictly one after another, every
// failure collected and none stopping the rest, except the connection's end: a call that was not
// sent because its connection changed or another daemon answered stops the task, and the
// torrents after it are reported as not sent. Each call goes out only as its write rule lets it
// (write_guard.hpp), the confirmation of the next one on its way beside it.
#include <algorithm>

#include "quillet/client/call.hpp"
#include "quillet/client/write_guard.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded_call;

namespace {

// The failure text of one torrent's call: "{id}: {ClientError}".
std::string torrent_failure(std::uint64_t id, const std::string& client_error) {
    return std::to_string(id) + ": " + client_error;
}

Async<Result<EmptyResponse>> bulk_call(DaemonClient client, std::uint64_t id, BulkAction action) {
    switch (action) {
        case BulkAction::Pause:
            co_return co_await call_async(client, PauseTorrentRequest{id});
        case BulkAction::Resume:
            co_return co_await call_async(client, ResumeTorrentRequest{id});
        case BulkAction::Remove:
            co_return co_await call_async(client, RemoveTorrentRequest{id, false});
        case BulkAction::RemoveWithData:
            co_return co_await call_async(client, RemoveTorrentRequest{id, true});
    }
    co_return fail("Unknown: unknown bulk action");
}

// After this failure the rest of a multi-call task is not sent: the connection it was decided
// under is over, and every later call would be refused alike. A torrent not found as shown is
// that torrent's alone, and a confirmation that failed is followed by another for the next one.
bool ends_the_task(const std::string& error) {
    return is_not_sent(error) && error != kNotAsShownError &&
           !error.starts_with(kUnconfirmedPrefix);
}

// Whether the daemon holds the torrent as the window was shown it: a read of the torrents its
// name finds (a name is not unique, nor an identity, but it finds the torrent under any sort and
// filter), in which the id must come back with the same info hash. Another info hash under the
// id is another daemon; no row under the id, a torrent gone or renamed since, and the write is
// not sent. A torrent without an info hash yet is told by its id alone.
std::optional<std::string> shown_verdict(const Torrent& shown, const ListTorrentsResponse& found) {
    const auto row = std::find_if(found.torrents.begin(), found.torrents.end(),
                                  [&shown](const Torrent& t) { return t.id == shown.id; });
    if (row == found.torrents.end()) {
        return std::string(kNotAsShownError);
    }
    if (!shown.infohash.empty() && !row->infohash.empty() && shown.infohash != row->infohash) {
        return std::string(kDaemonChangedError);
    }
    return std::nullopt;
}

Async<Result<std::optional<std::string>>> read_as_shown(DaemonClient client, Torrent shown) {
    ListTorrentsRequest query;
    query.search = shown.name;
    query.limit = 100;
    Result<ListTorrentsResponse> found = co_await call_async(client, query);
    if (!found.ok()) {
        co_return fail(found.error());
    }
    co_return shown_verdict(shown, *found);
}

WriteCheck torrent_as_shown(Torrent shown) {
    return [shown = std::move(shown)](DaemonClient client) {
        return read_as_shown(std::move(client), shown);
    };
}

// A call that failed as a lost transport fails ("Unavailable: ...") may have lost the daemon
// too: the channel can make another transport for the next call, perhaps to another daemon on the
// same address, before its state says that the old one went.
bool may_have_lost_the_transport(std::string_view error) {
    if (error.starts_with(kUnconfirmedPrefix)) {
        error.remove_prefix(kUnconfirmedPrefix.size());
    }
    return error.starts_with("Unavailable: ");
}

// The failures of the ids from `next` on, none of which was sent.
void add_not_sent(std::vector<std::string>& failures, const std::vector<std::uint64_t>& ids,
                  std::size_t next) {
    for (std::size_t i = next; i < ids.size(); ++i) {
        failures.push_back(torrent_failure(ids[i], std::string(kNotSentError)));
    }
}

// One write per torrent, strictly one after another, each when `guard` lets it go (the
// confirmation of the next one on its way beside it, with the torrent's check when `checks`
// has one for it): every failure is collected and none stops the rest, except a write that was
// not sent because its connection is over, after which the rest is not sent either.
template <class Write>
Async<std::vector<std::string>> run_torrent_writes_async(WriteGuard guard,
                                                         std::vector<std::uint64_t> ids,
                                                         Write write,
                                                         std::vector<WriteCheck> checks = {},
                                                         WritesDone answered = {}) {
    checks.resize(ids.size());
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto call = write(ids[i]);
        const bool more = i + 1 < ids.size();
        // Named before it is awaited: GCC 12 destroys a conditional's temporary (the next check)
        // twice inside a co_await expression (async.hpp).
        auto guarded = guarded_write(guard, std::move(call), more, checks[i],
                                     more ? checks[i + 1] : WriteCheck{});
        auto done = co_await guarded;
        if (answered) {
            ++*answered;
        }
        if (!done.ok()) {
            failures.push_back(torrent_failure(ids[i], done.error()));
            if (ends_the_task(done.error())) {
                add_not_sent(failures, ids, i + 1);
                break;
            }
            // A lost transport may have lost the daemon too: the next torrent waits for a new
            // confirmation.
            if (may_have_lost_the_transport(done.error())) {
                guard.forget();
            }
        }
    }
    co_return failures;
}

}  // namespace

Async<std::vector<std::string>> run_bulk_action_async(DaemonClient client,
                                                      std::vector<std::uint64_t> ids,
                                                      BulkAction action,
                                                      std::map<std::uint64_t, Torrent> shown,
                                                      WritesDone done) {
    const bool removing = action == BulkAction::Remove || action == BulkAction::RemoveWithData;
    // Removing cannot be undone: each torrent only on a confirmation fresh when it goes. A pause
    // or resume goes out within a quarter second of one. Each torrent the window showed is read
    // again beside its confirmation.
    const WriteGuard guard(client, removing ? WriteRule::AfterEachWrite : WriteRule::Recent);
    std::vector<WriteCheck> checks(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (auto row = shown.find(ids[i]); row != shown.end()) {
            checks[i] = torrent_as_shown(row->second);
        }
    }
    auto write = [client, action](std::uint64_t id) { return bulk_call(client, id, action); };
    auto writes =
        run_torrent_writes_async(guard, std::move(ids), write, std::move(checks), std::move(done));
    co_return co_await writes;
}

std::vector<std::string> run_bulk_action(const DaemonClient& client,
                                         const std::vector<std::uint64_t>& ids, BulkAction action,
                                         std::map<std::uint64_t, Torrent> shown) {
    return wait_for(run_bulk_action_async(client, ids, action, std::move(shown), {}));
}

Task bulk_action_task(DaemonClient client, std::vector<std::uint64_t> ids, BulkSnapshot snapshot,
                      BulkAction action, WritesDone done) {
    return guarded_call(
        "bulk_action",
        [client = std::move(client), ids = std::move(ids), snapshot, action,
         done]() -> Async<Message::BulkActionDone> {
            auto writes = run_bulk_action_async(client, ids, action, snapshot.selected_rows, done);
            auto failures = co_await writes;
            co_return Message::BulkActionDone{action, std::move(failures), snapshot};
        },
        [snapshot, action](std::string error) {
            return Message::BulkActionDone{action, {std::move(error)}, snapshot};
        });
}

Task move_in_queue_task(DaemonClient client, std::vector<QueueMove> moves,
                        QueueDirection direction) {
    return guarded_call(
        "move_in_queue",
        [client = std::move(client), moves, direction]() -> Async<Message::QueueMoved> {
            std::vector<std::uint64_t> ids;
            for (const QueueMove& move : moves) {
                ids.push_back(move.id);
            }
            const WriteGuard guard(client, WriteRule::Recent);
            auto write = [client, direction](std::uint64_t id) {
                return call_async(client, MoveTorrentRequest{id, direction});
            };
            auto failures = co_await run_torrent_writes_async(guard, ids, write);
            co_return Message::QueueMoved{std::move(failures), moves.size()};
        },
        [asked = moves.size()](std::string error) {
            return Message::QueueMoved{{std::move(error)}, asked};
        });
}

Task assign_label_task(DaemonClient client, std::vector<std::uint64_t> ids, std::string label) {
    return guarded_call(
        "assign_label",
        [client = std::move(client), ids,
         label = std::move(label)]() -> Async<Message::LabelAssigned> {
            const WriteGuard guard(client, WriteRule::Recent);
            auto write = [client, label](std::uint64_t id) {
                return call_async(client, SetTorrentLabelRequest{id, label});
            };
            auto failures = co_await run_torrent_writes_async(guard, ids, write);
            co_return Message::LabelAssigned{std::move(failures), ids.size()};
        },
        [asked = ids.size()](std::string error) {
            return Message::LabelAssigned{{std::move(error)}, asked};
        });
}

}  // namespace quillet
