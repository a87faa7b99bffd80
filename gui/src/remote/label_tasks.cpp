// Creating, updating, listing and deleting the daemon's labels.
#include <algorithm>

#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::call_task;
using remote_detail::guarded_call;
using remote_detail::map_result;

Task save_label_task(DaemonClient client, Label label, bool create, std::uint32_t torrent_count) {
    return guarded_call(
        "save_label",
        [client = std::move(client), label = std::move(label), create,
         torrent_count]() -> Async<Message::LabelSaved> {
            // The form holds the whole label: it replaces what the daemon has only if that is
            // the daemon the form was read from.
            Result<LabelResponse> reply = fail("");
            if (create) {
                CreateLabelRequest request{label};
                auto write = call_async(client, request);
                reply =
                    co_await confirmed_write(client, WriteRule::AfterEachWrite, std::move(write));
            } else {
                UpdateLabelRequest request{label};
                auto write = call_async(client, request);
                reply =
                    co_await confirmed_write(client, WriteRule::AfterEachWrite, std::move(write));
            }
            // A reply without its label stands for the label that was sent.
            co_return Message::LabelSaved{
                map_result<Label>(std::move(reply),
                                  [&label](LabelResponse r) { return r.label.value_or(label); }),
                torrent_count};
        },
        [torrent_count](std::string error) {
            return Message::LabelSaved{fail(std::move(error)), torrent_count};
        });
}

Task load_labels_task(DaemonClient client) {
    return call_task(
        "load_labels", [client = std::move(client)] { return fetch_labels_async(client); },
        [](Result<std::vector<LabelEntry>> entries) {
            return Message::LabelsLoaded{
                .labels = map_result<std::vector<LabelRow>>(
                    std::move(entries),
                    [](const std::vector<LabelEntry>& list) { return collect_label_rows(list); })};
        });
}

namespace {

// The label as the question named it: still there with the count of assignments the user was
// asked to clear.
Async<Result<std::optional<std::string>>> label_as_shown(DaemonClient client, std::string name,
                                                         std::uint32_t assignments) {
    Result<std::vector<LabelEntry>> labels = co_await fetch_labels_async(client);
    if (!labels.ok()) {
        co_return fail(labels.error());
    }
    const auto entry = std::find_if(labels->begin(), labels->end(), [&name](const LabelEntry& e) {
        return e.label && e.label->name == name;
    });
    const bool as_shown = entry != labels->end() && entry->torrent_count == assignments;
    co_return as_shown ? std::nullopt : std::optional<std::string>(kNotAsShownError);
}

}  // namespace

Task delete_label_task(DaemonClient client, std::string name,
                       std::optional<std::uint32_t> assignments) {
    // The label goes with its assignments: only on the daemon whose labels the user was shown,
    // and only those it was told of.
    WriteCheck check;
    if (assignments) {
        check = [name, count = *assignments](DaemonClient probe) {
            return label_as_shown(std::move(probe), name, count);
        };
    }
    return call_task(
        "delete_label",
        [client = std::move(client), request = DeleteLabelRequest{name}, check] {
            return confirmed_write(client, WriteRule::AfterEachWrite, call_async(client, request),
                                   check);
        },
        [name](Result<DeleteLabelResponse> deleted) {
            return Message::LabelDeleted{name, std::move(deleted)};
        });
}

}  // namespace quillet
