// Creating, updating, listing and deleting the daemon's labels.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded_async;
using remote_detail::map_result;

Task save_label_task(DaemonClient client, Label label, bool create, std::uint32_t torrent_count) {
    return guarded_async(
        "save_label",
        [client = std::move(client), label = std::move(label), create,
         torrent_count]() -> Async<Message::LabelSaved> {
            Result<LabelResponse> reply = fail("");
            if (create) {
                CreateLabelRequest request{label};
                reply = co_await call_async(client, request);
            } else {
                UpdateLabelRequest request{label};
                reply = co_await call_async(client, request);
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

Task load_labels_task(DaemonClient client, std::uint64_t epoch) {
    return guarded_async(
        "load_labels",
        [client = std::move(client), epoch]() -> Async<Message::LabelsLoaded> {
            auto entries = co_await fetch_labels_async(client);
            co_return Message::LabelsLoaded{
                epoch, map_result<std::vector<LabelRow>>(
                           std::move(entries), [](const std::vector<LabelEntry>& list) {
                               return collect_label_rows(list);
                           })};
        },
        [epoch](std::string error) {
            return Message::LabelsLoaded{epoch, fail(std::move(error))};
        });
}

Task delete_label_task(DaemonClient client, std::string name) {
    return guarded_async(
        "delete_label",
        [client = std::move(client), name]() -> Async<Message::LabelDeleted> {
            DeleteLabelRequest request{name};
            auto deleted = co_await call_async(client, request);
            co_return Message::LabelDeleted{name, std::move(deleted)};
        },
        [name](std::string error) {
            return Message::LabelDeleted{name, fail(std::move(error))};
        });
}

}  // namespace quillet
