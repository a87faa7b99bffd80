// The actions over the selection: one call per torrent, strictly one after another, every
// failure collected and none stopping the rest, except the connection's end: a call that was not
// sent because its connection changed stops the task, and the torrents after it are reported as
// not sent. After a call that failed as a lost transport does, a bulk action asks the daemon who
// it is before it goes on.
#include "quillet/client/call.hpp"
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
// under is over, and every later call would be refused alike.
bool ends_the_task(const std::string& error) {
    return is_not_sent(error);
}

// A call that failed as a lost transport fails ("Unavailable: ...") may have lost the daemon
// too: the channel can make another transport for the next call, perhaps to another daemon on the
// same address, before its state says that the old one went.
bool may_have_lost_the_transport(const std::string& error) {
    return error.starts_with("Unavailable: ");
}

// The failures of the ids from `next` on, none of which was sent.
void add_not_sent(std::vector<std::string>& failures, const std::vector<std::uint64_t>& ids,
                  std::size_t next) {
    for (std::size_t i = next; i < ids.size(); ++i) {
        failures.push_back(torrent_failure(ids[i], std::string(kNotSentError)));
    }
}

}  // namespace

Async<std::vector<std::string>> run_bulk_action_async(DaemonClient client,
                                                      std::vector<std::uint64_t> ids,
                                                      BulkAction action) {
    std::vector<std::string> failures;
    const bool removing = action == BulkAction::Remove || action == BulkAction::RemoveWithData;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (removing) {
            // Removing cannot be undone: each torrent only on the daemon whose torrents the user
            // chose, confirmed right before its call.
            if (Result<void> same = co_await confirm_same_daemon_async(client); !same.ok()) {
                failures.push_back(torrent_failure(ids[i], same.error()));
                if (ends_the_task(same.error())) {
                    add_not_sent(failures, ids, i + 1);
                    break;
                }
                continue;
            }
        }
        auto done = co_await bulk_call(client, ids[i], action);
        if (!done.ok()) {
            failures.push_back(torrent_failure(ids[i], done.error()));
            if (ends_the_task(done.error())) {
                add_not_sent(failures, ids, i + 1);
                break;
            }
            // The rest goes out only to the daemon that the action was decided for: the next
            // torrent takes what stopped it, those after it are not sent. (A removal confirms
            // before every torrent anyway.)
            if (!removing && i + 1 < ids.size() && may_have_lost_the_transport(done.error())) {
                if (Result<void> same = co_await confirm_same_daemon_async(client); !same.ok()) {
                    failures.push_back(torrent_failure(ids[i + 1], same.error()));
                    add_not_sent(failures, ids, i + 2);
                    break;
                }
            }
        }
    }
    co_return failures;
}

std::vector<std::string> run_bulk_action(const DaemonClient& client,
                                         const std::vector<std::uint64_t>& ids, BulkAction action) {
    return wait_for(run_bulk_action_async(client, ids, action));
}

Task bulk_action_task(DaemonClient client, std::vector<std::uint64_t> ids, BulkSnapshot snapshot,
                      BulkAction action) {
    return guarded_call(
        "bulk_action",
        [client = std::move(client), ids = std::move(ids), snapshot,
         action]() -> Async<Message::BulkActionDone> {
            auto failures = co_await run_bulk_action_async(client, ids, action);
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
        [client = std::move(client), moves,
         direction]() -> Async<Message::QueueMoved> {
            std::vector<std::string> failures;
            for (std::size_t i = 0; i < moves.size(); ++i) {
                MoveTorrentRequest request{moves[i].id, direction};
                auto done = co_await call_async(client, request);
                if (!done.ok()) {
                    failures.push_back(torrent_failure(moves[i].id, done.error()));
                    if (ends_the_task(done.error())) {
                        for (std::size_t j = i + 1; j < moves.size(); ++j) {
                            failures.push_back(
                                torrent_failure(moves[j].id, std::string(kNotSentError)));
                        }
                        break;
                    }
                }
            }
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
            std::vector<std::string> failures;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                SetTorrentLabelRequest request{ids[i], label};
                auto done = co_await call_async(client, request);
                if (!done.ok()) {
                    failures.push_back(torrent_failure(ids[i], done.error()));
                    if (ends_the_task(done.error())) {
                        add_not_sent(failures, ids, i + 1);
                        break;
                    }
                }
            }
            co_return Message::LabelAssigned{std::move(failures), ids.size()};
        },
        [asked = ids.size()](std::string error) {
            return Message::LabelAssigned{{std::move(error)}, asked};
        });
}

}  // namespace quillet
