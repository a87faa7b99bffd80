// The actions over the selection: one call per torrent, strictly one after another, every
// failure collected and none stopping the rest.
#include "quillet/client/call.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded;

namespace {

// The failure text of one torrent's call: "{id}: {ClientError}".
std::string torrent_failure(std::uint64_t id, const std::string& client_error) {
    return std::to_string(id) + ": " + client_error;
}

// Turns one action into one blocking call for one torrent. Both removal actions send the same
// request and differ only in its flag: false for Remove, true for RemoveWithData.
Result<EmptyResponse> bulk_call(const DaemonClient& client, std::uint64_t id, BulkAction action) {
    switch (action) {
        case BulkAction::Pause:
            return call(client, PauseTorrentRequest{id});
        case BulkAction::Resume:
            return call(client, ResumeTorrentRequest{id});
        case BulkAction::Remove:
            return call(client, RemoveTorrentRequest{id, false});
        case BulkAction::RemoveWithData:
            return call(client, RemoveTorrentRequest{id, true});
    }
    // Reached only when action holds a value outside the four cases; it then counts as this
    // torrent's failure, like a failed call.
    return fail("Unknown: unknown bulk action");
}

}  // namespace

// Calls run in the order of ids, each finished before the next starts. An empty result means that
// no call failed, which is also the answer for empty ids. With ids 4, 7 and 9 where only 7 fails,
// 9 is still called and the result is one entry starting with "7: ".
std::vector<std::string> run_bulk_action(const DaemonClient& client,
                                         const std::vector<std::uint64_t>& ids, BulkAction action) {
    std::vector<std::string> failures;
    for (const std::uint64_t id : ids) {
        auto done = bulk_call(client, id, action);
        if (!done.ok()) {
            failures.push_back(torrent_failure(id, done.error()));
        }
    }
    return failures;
}

// The snapshot goes unchanged into whichever answer ends the task, so both lambdas hold a copy. An
// exception discards the failures collected so far: the answer then has a single entry without a
// torrent id, while calls already answered keep their effect.
Task bulk_action_task(DaemonClient client, std::vector<std::uint64_t> ids, BulkSnapshot snapshot,
                      BulkAction action) {
    return guarded(
        "bulk_action",
        [client = std::move(client), ids = std::move(ids), snapshot, action] {
            return Message::BulkActionDone{action, run_bulk_action(client, ids, action), snapshot};
        },
        [snapshot, action](std::string error) {
            return Message::BulkActionDone{action, {std::move(error)}, snapshot};
        });
}

// Sends the moves in the order given, all with the same direction; nothing here sorts them, so the
// caller decides the order.
Task move_in_queue_task(DaemonClient client, std::vector<QueueMove> moves,
                        QueueDirection direction) {
    return guarded(
        "move_in_queue",
        [client = std::move(client), moves = std::move(moves), direction] {
            std::vector<std::string> failures;
            for (const QueueMove& move : moves) {
                auto done = call(client, MoveTorrentRequest{move.id, direction});
                if (!done.ok()) {
                    failures.push_back(torrent_failure(move.id, done.error()));
                }
            }
            return Message::QueueMoved{std::move(failures)};
        },
        [](std::string error) { return Message::QueueMoved{{std::move(error)}}; });
}

// Answers with the number of torrents labelled, or with an error as soon as one call failed. If
// two of three calls fail with "a" and "b", the answer is the error "a; b" and the count of 1 is
// dropped, though that torrent keeps its label. Empty ids give 0.
Task assign_label_task(DaemonClient client, std::vector<std::uint64_t> ids, std::string label) {
    return guarded(
        "assign_label",
        [client = std::move(client), ids = std::move(ids), label = std::move(label)] {
            std::uint64_t labelled = 0;
            std::string failures;
            for (const std::uint64_t id : ids) {
                auto done = call(client, SetTorrentLabelRequest{id, label});
                if (done.ok()) {
                    ++labelled;
                } else {
                    failures += (failures.empty() ? "" : "; ") + done.error();
                }
            }
            if (!failures.empty()) {
                return Message::LabelAssigned{fail(std::move(failures))};
            }
            return Message::LabelAssigned{labelled};
        },
        [](std::string error) { return Message::LabelAssigned{fail(std::move(error))}; });
}

}  // namespace quillet
