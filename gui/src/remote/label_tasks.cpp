// Creating, updating, listing and deleting the daemon's labels.
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded;
using remote_detail::map_result;

Task save_label_task(DaemonClient client, Label label, bool create, std::uint32_t torrent_count) {
    return guarded(
        "save_label",
        [client = std::move(client), label = std::move(label), create, torrent_count] {
            auto reply = create ? call(client, CreateLabelRequest{label})
                                : call(client, UpdateLabelRequest{label});
            // A reply without its label stands for the label that was sent.
            return Message::LabelSaved{
                map_result<Label>(std::move(reply),
                                  [&label](LabelResponse r) { return r.label.value_or(label); }),
                torrent_count};
        },
        [torrent_count](std::string error) {
            return Message::LabelSaved{fail(std::move(error)), torrent_count};
        });
}

Task load_labels_task(DaemonClient client, std::uint64_t epoch) {
    return guarded(
        "load_labels",
        [client = std::move(client), epoch] {
            return Message::LabelsLoaded{
                epoch, map_result<std::vector<LabelRow>>(
                           fetch_labels(client), [](const std::vector<LabelEntry>& entries) {
                               return collect_label_rows(entries);
                           })};
        },
        [epoch](std::string error) {
            return Message::LabelsLoaded{epoch, fail(std::move(error))};
        });
}

Task delete_label_task(DaemonClient client, std::string name) {
    return guarded(
        "delete_label",
        [client = std::move(client), name] {
            return Message::LabelDeleted{name, call(client, DeleteLabelRequest{name})};
        },
        [name](std::string error) {
            return Message::LabelDeleted{name, fail(std::move(error))};
        });
}

}  // namespace quillet
