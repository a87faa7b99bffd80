// Moving the selected unfinished torrents one place up or down in the daemon's queue.
//
// The daemon moves one torrent per call, so the order of the calls decides the outcome: moving
// up goes from the front of the queue to the back, moving down from the back to the front, and
// torrents without a queue place (a negative position) count as behind every other. The list is
// started again from its first row, in queue order, after every result.
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "app/activity.hpp"
#include "app/handlers.hpp"
#include "app/outcome.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

namespace {

std::uint32_t queue_key(std::int32_t position) {
    return std::min(static_cast<std::uint32_t>(position),
                    static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Task move_selection_in_queue(App& app, QueueDirection direction) {
    if (!app.client) {
        return Task::none();
    }
    std::vector<QueueMove> moves;
    for (const auto& [id, row] : app.selected_rows) {  // ascending ids
        if (row.state != TorrentState::Seeding) {
            moves.push_back(QueueMove{row.queue_position, id});
        }
    }
    if (moves.empty()) {
        set_notice_text(app, "Only unfinished torrents can be reordered");
        return Task::none();
    }
    // Stable on ascending ids, so equal keys keep the lowest id first.
    std::stable_sort(moves.begin(), moves.end(), [](const QueueMove& a, const QueueMove& b) {
        return queue_key(a.queue_position) < queue_key(b.queue_position);
    });
    if (direction == QueueDirection::Down) {
        std::reverse(moves.begin(), moves.end());
    }
    app.sort_field = SortField::QueuePosition;
    app.sort_descending = false;
    return move_in_queue_task(*app.client, std::move(moves), direction);
}

namespace {

void report_queue_failures(App& app, const msg::QueueMoved& moved) {
    set_notice(app, not_done_text("queue move", "Queue move failed: ", moved.asked, moved.errors));
    record_not_done_events(app.activity, "queue move", moved.errors, app.selected_rows,
                           app.platform().wall_now());
}

}  // namespace

void report_cut_work(App& app, const msg::QueueMoved& late) {
    if (!late.errors.empty()) {
        report_queue_failures(app, late);
    }
}

Task on_queue_moved(App& app, const msg::QueueMoved& moved) {
    if (moved.errors.empty()) {
        set_notice_text(app, "Queue order updated");
    } else {
        report_queue_failures(app, moved);
    }
    reset_torrent_list(app);
    return refresh_torrents(app, 0);
}

Task handle(App& app, msg::QueueMoveClicked&& message) {
    return move_selection_in_queue(app, message.direction);
}

Task handle(App& app, msg::QueueMoved&& message) {
    return on_queue_moved(app, message);
}

}  // namespace quillet
