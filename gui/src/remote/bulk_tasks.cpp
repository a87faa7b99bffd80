// The actions over the selection: one call per torrent, strictly one after another, every
// failure collected and none stopping the rest, except the connection's end: a call that was not
// sent because its connection changed or another daemon answered stops the task, and the
// torrents after it are reported as not sent. Each call goes out only as its write rule lets it
// (write_guard.hpp), the confirmation of the next one on its way beside it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

// What a row under the shown torrent's id tells: none when it is the torrent as shown, another
// daemon when it holds another info hash there. A torrent without an info hash yet is told by
// its id alone.
std::optional<std::string> row_verdict(const Torrent& shown, const Torrent& row) {
    if (!shown.infohash.empty() && !row.infohash.empty() && shown.infohash != row.infohash) {
        return std::string(kDaemonChangedError);
    }
    return std::nullopt;
}

// The rows one read of a check asks for; a daemon may give fewer, and the check reads on from
// the last row it was given.
constexpr std::uint32_t kCheckRows = 100;
// The rows of a read in the daemon's whole queue around the torrent's place, and how many such
// reads come before its name is searched.
constexpr std::uint32_t kNearRows = 32;
constexpr int kNearReads = 2;
// Reads placed by the torrent's queue position before the check reads the rest in order.
constexpr int kPlacedReads = 6;
// How many rows ahead of where the action's last torrent of the same name was found a check
// reads first.
constexpr std::uint64_t kHintMargin = 4;

// Where the shown torrent stands among the torrents its name finds, in queue order, as the rows
// read so far tell it: the first row read, and the nearest rows ahead of its queue position and
// behind it, by their rank among those torrents.
struct Placing {
    struct Mark {
        std::uint64_t rank;
        std::int64_t position;
    };
    std::int64_t position;
    std::optional<Mark> first;
    std::optional<Mark> ahead;
    std::optional<Mark> behind;

    void saw(std::uint64_t rank, std::int64_t at) {
        if (!first || rank < first->rank) {
            first = Mark{rank, at};
        }
        if (at <= position && (!ahead || rank > ahead->rank)) {
            ahead = Mark{rank, at};
        } else if (at > position && (!behind || rank < behind->rank)) {
            behind = Mark{rank, at};
        }
    }
    // No row can stand between the two: the torrent is not where its queue position puts it.
    [[nodiscard]] bool closed() const { return ahead && behind && behind->rank <= ahead->rank + 1; }
    // The rank the torrent should have among `total`: between the rows around it as their queue
    // positions are apart, or on from the nearest at the rows' density so far.
    [[nodiscard]] std::uint64_t estimate(std::uint64_t total) const {
        const auto along = [](const Mark& from, const Mark& to, std::int64_t at) {
            if (to.position == from.position) {
                return static_cast<double>(to.rank);
            }
            return static_cast<double>(from.rank) +
                   static_cast<double>(at - from.position) *
                       (static_cast<double>(to.rank) - static_cast<double>(from.rank)) /
                       static_cast<double>(to.position - from.position);
        };
        double rank = 0;
        if (ahead && behind) {
            rank = along(*ahead, *behind, position);
        } else if (ahead) {
            rank = ahead->rank == first->rank ? static_cast<double>(ahead->rank) + 1
                                              : along(*first, *ahead, position);
        }
        const double last = total > 0 ? static_cast<double>(total - 1) : 0;
        return static_cast<std::uint64_t>(std::clamp(rank, 0.0, last));
    }
};

// Where the checks of one action found a torrent of each name, by its rank among the torrents
// the name finds: the next torrent of that name is looked for from there first, as the torrents
// of one name in an action mostly stand one after another in the queue. And how far the rank of
// the last torrent found in the whole queue stood from the queue position the window showed for
// it: the next torrent is looked for as far from its own.
class SearchHints {
  public:
    std::optional<std::uint64_t> rank_of(const std::string& name) const {
        const std::lock_guard lock(mutex_);
        const auto it = ranks_.find(name);
        return it == ranks_.end() ? std::nullopt : std::optional(it->second);
    }
    void found(const std::string& name, std::uint64_t rank) {
        const std::lock_guard lock(mutex_);
        ranks_[name] = rank;
    }
    std::optional<std::int64_t> queue_shift() const {
        const std::lock_guard lock(mutex_);
        return queue_shift_;
    }
    void found_in_queue(std::int64_t shift) {
        const std::lock_guard lock(mutex_);
        queue_shift_ = shift;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::uint64_t> ranks_;
    std::optional<std::int64_t> queue_shift_;
};

// The search of one check: the torrents the shown torrent's name finds, in queue order.
class TorrentSearch {
  public:
    TorrentSearch(DaemonClient client, Torrent shown, std::shared_ptr<SearchHints> hints = {})
        : client_(std::move(client)), shown_(std::move(shown)), hints_(std::move(hints)) {
        query_.search = shown_.name;
        query_.sort = SortField::QueuePosition;
    }

    // The row the daemon holds under the shown torrent's id, found among the torrents its name
    // finds (the daemon's search is a part of the name, so the name finds the torrent under any
    // sort and filter, among all whose names hold it); none when none of them is under the id. The
    // first reads go where the torrent's queue position puts it among the rows read so far; when
    // it is not there, every row from there back to the first and on to the last is read, so that
    // a torrent the daemon holds is always found.
    Async<Result<std::optional<Torrent>>> find() {
        // First where the window showed it in the daemon's whole queue, a read a daemon answers
        // from the order it keeps, with no search over every name.
        auto looked = in_queue();
        Result<std::optional<Torrent>> near = co_await looked;
        if (!near.ok() || *near) {
            co_return near;
        }
        Placing placing{shown_.queue_position, {}, {}, {}};
        std::uint64_t from = 0;
        if (const auto rank = hints_ ? hints_->rank_of(shown_.name) : std::nullopt) {
            from = *rank > kHintMargin ? *rank - kHintMargin : 0;
        }
        // The rows from the first on that have been read, all of them.
        std::uint64_t covered = 0;
        for (int placed = 0; placed < kPlacedReads; ++placed) {
            Result<ListTorrentsResponse> found = co_await read(from);
            if (!found.ok()) {
                co_return fail(found.error());
            }
            if (const Torrent* row = row_of(*found, from)) {
                co_return std::optional<Torrent>(*row);
            }
            if (from == 0 && found->torrents.size() >= found->total) {
                co_return std::optional<Torrent>{};  // all of them in one answer
            }
            for (std::size_t i = 0; i < found->torrents.size(); ++i) {
                placing.saw(from + i, found->torrents[i].queue_position);
            }
            if (from <= covered) {
                covered = std::max<std::uint64_t>(covered, from + found->torrents.size());
            }
            if (shown_.queue_position < 0 || found->torrents.empty() || placing.closed()) {
                break;
            }
            // The next read centred where the torrent should stand, by the rows an answer gives.
            const std::uint64_t wanted = placing.estimate(found->total);
            const std::uint64_t half = found->torrents.size() / 2;
            std::uint64_t next = wanted > half ? wanted - half : 0;
            if (placing.ahead) {
                next = std::max(next, placing.ahead->rank + 1);
            }
            if (next == from) {
                break;
            }
            from = next;
        }
        // From where the torrent should stand back to the rows read from the first, then on to the
        // last; each stretch one row into the next, so that a torrent moved by one meanwhile (a
        // write of the same action answered between two reads) is not missed.
        const std::uint64_t pivot = std::max(covered, placing.ahead ? placing.ahead->rank + 1 : 0);
        constexpr std::uint64_t kStep = kCheckRows - 1;
        for (std::uint64_t end = pivot; end > covered;) {
            const std::uint64_t begin = std::max(covered, end > kStep ? end - kStep : 0);
            Result<std::optional<Torrent>> row = co_await stretch(begin, end);
            if (!row.ok() || *row) {
                co_return row;
            }
            end = begin;
        }
        co_return co_await stretch(pivot, UINT64_MAX);
    }

    // Whether the daemon holds the torrent as the window was shown it: the id with the same info
    // hash. Another info hash under the id is another daemon; no row under the id, a torrent gone
    // or renamed since, and the write is not sent.
    Async<Result<std::optional<std::string>>> verdict() {
        Result<std::optional<Torrent>> row = co_await find();
        if (!row.ok()) {
            co_return fail(row.error());
        }
        if (!*row) {
            co_return std::string(kNotAsShownError);
        }
        co_return row_verdict(shown_, **row);
    }

  private:
    // The torrent's row among the rows around the rank its queue position gives it in the whole
    // queue: the rank is its position shifted as the last torrent found was (or one less, the
    // positions counted from 1), then as the rows read show it. None when it is not there, or is
    // there under another name: the name's search then decides, as it does for every torrent.
    Async<Result<std::optional<Torrent>>> in_queue() {
        if (shown_.queue_position < 0) {
            co_return std::optional<Torrent>{};  // no place in the queue to look at
        }
        ListTorrentsRequest near;
        near.sort = SortField::QueuePosition;
        near.limit = kNearRows;
        std::int64_t shift = hints_ ? hints_->queue_shift().value_or(-1) : -1;
        std::optional<std::uint64_t> read_from;
        for (int placed = 0; placed < kNearReads; ++placed) {
            const std::int64_t rank = std::max<std::int64_t>(0, shown_.queue_position + shift);
            const auto offset = static_cast<std::uint64_t>(
                std::max<std::int64_t>(0, rank - static_cast<std::int64_t>(kNearRows / 2)));
            if (read_from == offset || offset > UINT32_MAX) {
                break;
            }
            read_from = offset;
            near.offset = static_cast<std::uint32_t>(offset);
            Result<ListTorrentsResponse> found = co_await call_async(client_, near);
            if (!found.ok()) {
                co_return fail(found.error());
            }
            const std::vector<Torrent>& rows = found->torrents;
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [this](const Torrent& t) { return t.id == shown_.id; });
            if (row != rows.end() && row->name != shown_.name) {
                break;
            }
            if (row != rows.end()) {
                if (hints_) {
                    hints_->found_in_queue(static_cast<std::int64_t>(offset) +
                                           (row - rows.begin()) - shown_.queue_position);
                }
                co_return std::optional<Torrent>(*row);
            }
            // The row whose position is nearest the torrent's tells where ranks stand.
            const auto nearest = std::min_element(
                rows.begin(), rows.end(), [this](const Torrent& a, const Torrent& b) {
                    return std::abs(std::int64_t{a.queue_position} - shown_.queue_position) <
                           std::abs(std::int64_t{b.queue_position} - shown_.queue_position);
                });
            if (nearest == rows.end() || nearest->queue_position < 0) {
                break;
            }
            shift = static_cast<std::int64_t>(offset) + (nearest - rows.begin()) -
                    nearest->queue_position;
        }
        co_return std::optional<Torrent>{};
    }

    Async<Result<ListTorrentsResponse>> read(std::uint64_t offset) {
        query_.offset = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX));
        query_.limit = kCheckRows;
        Result<ListTorrentsResponse> found = co_await call_async(client_, query_);
        if (found.ok()) {
            total_ = found->total;
        }
        co_return found;
    }

    // The rows from `begin` to at least before `end` (or the last), read until one is the
    // torrent's.
    Async<Result<std::optional<Torrent>>> stretch(std::uint64_t begin, std::uint64_t end) {
        while (begin < end && (!total_ || begin < *total_)) {
            Result<ListTorrentsResponse> found = co_await read(begin);
            if (!found.ok()) {
                co_return fail(found.error());
            }
            if (const Torrent* row = row_of(*found, begin)) {
                co_return std::optional<Torrent>(*row);
            }
            if (found->torrents.empty()) {
                break;
            }
            begin += found->torrents.size();
        }
        co_return std::optional<Torrent>{};
    }

    // The torrent's row in an answer of the rows from `offset` on, if there; its rank is kept.
    const Torrent* row_of(const ListTorrentsResponse& found, std::uint64_t offset) {
        const auto row = std::find_if(found.torrents.begin(), found.torrents.end(),
                                      [this](const Torrent& t) { return t.id == shown_.id; });
        if (row == found.torrents.end()) {
            return nullptr;
        }
        if (hints_) {
            hints_->found(shown_.name,
                          offset + static_cast<std::uint64_t>(row - found.torrents.begin()));
        }
        return &*row;
    }

    DaemonClient client_;
    Torrent shown_;
    std::shared_ptr<SearchHints> hints_;
    ListTorrentsRequest query_;
    std::optional<std::uint64_t> total_;
};

Async<Result<std::optional<std::string>>> read_as_shown(DaemonClient client, Torrent shown,
                                                        std::shared_ptr<SearchHints> hints) {
    TorrentSearch search(std::move(client), std::move(shown), std::move(hints));
    co_return co_await search.verdict();
}

WriteCheck torrent_as_shown(Torrent shown, std::shared_ptr<SearchHints> hints) {
    return [shown = std::move(shown), hints = std::move(hints)](DaemonClient client) {
        return read_as_shown(std::move(client), shown, hints);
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

// Whether the daemon did a torrent's write, read after the write's answer was lost with its
// transport.
using DoneCheck = std::function<Async<Result<bool>>()>;

// How long a write waits for a cut link to come back: a cut of a few seconds changes nothing, and
// a longer one fails the write. Between two tries the calls' engine waits this long.
constexpr std::chrono::seconds kCutOutlived{5};
constexpr std::chrono::milliseconds kCutRetry{500};

bool cut_outlived(std::chrono::steady_clock::time_point cut_at) {
    return std::chrono::steady_clock::now() - cut_at <= kCutOutlived;
}

// One write per torrent, strictly one after another, each when `guard` lets it go (the
// confirmation of the next one on its way beside it, with the torrent's check when `checks`
// has one for it): every failure is collected and none stops the rest, except a write that was
// not sent because its connection is over, after which the rest is not sent either. A write
// that met a cut link waits for it: one that was not sent goes when the link is back; one whose
// answer was lost goes again only when `done_checks` reads that the daemon did not do it, and is
// done when it did. None is sent twice to a daemon that took it.
template <class Write>
Async<std::vector<std::string>> run_torrent_writes_async(WriteGuard guard,
                                                         std::vector<std::uint64_t> ids,
                                                         Write write,
                                                         std::vector<WriteCheck> checks = {},
                                                         WritesDone answered = {},
                                                         std::vector<DoneCheck> done_checks = {}) {
    checks.resize(ids.size());
    done_checks.resize(ids.size());
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const bool more = i + 1 < ids.size();
        std::optional<std::string> failure;
        std::optional<std::chrono::steady_clock::time_point> cut_at;
        for (;;) {
            auto call = write(ids[i]);
            // Named before it is awaited: GCC 12 destroys a conditional's temporary (the next
            // check) twice inside a co_await expression (async.hpp).
            auto guarded = guarded_write(guard, std::move(call), more, checks[i],
                                         more ? checks[i + 1] : WriteCheck{});
            auto done = co_await guarded;
            if (done.ok()) {
                failure.reset();
                break;
            }
            failure = done.error();
            if (!may_have_lost_the_transport(*failure)) {
                break;
            }
            // A lost transport may have lost the daemon too: the next write waits for a new
            // confirmation.
            guard.forget();
            cut_at = cut_at.value_or(std::chrono::steady_clock::now());
            const bool sent = !failure->starts_with(kUnconfirmedPrefix);
            if ((sent && !done_checks[i]) || !cut_outlived(*cut_at)) {
                break;
            }
            if (!sent) {
                co_await wait_on_engine_async(kCutRetry);
                continue;
            }
            std::optional<bool> did;
            while (!did) {
                auto read = done_checks[i]();
                Result<bool> seen = co_await read;
                if (seen.ok()) {
                    did = *seen;
                } else if (is_not_sent(seen.error()) || !cut_outlived(*cut_at)) {
                    break;  // not known: the write's own failure stands
                } else {
                    co_await wait_on_engine_async(kCutRetry);
                }
            }
            if (!did || *did) {
                failure = did ? std::nullopt : failure;
                break;
            }
            // The daemon never took it: it goes again.
        }
        if (answered) {
            ++*answered;
        }
        if (failure) {
            failures.push_back(torrent_failure(ids[i], *failure));
            if (ends_the_task(*failure)) {
                add_not_sent(failures, ids, i + 1);
                break;
            }
        }
    }
    co_return failures;
}

// Whether the daemon holds the torrent as the bulk action leaves it.
Async<Result<bool>> read_bulk_done(DaemonClient client, Torrent shown, BulkAction action,
                                   std::shared_ptr<SearchHints> hints) {
    TorrentSearch search(std::move(client), std::move(shown), std::move(hints));
    Result<std::optional<Torrent>> row = co_await search.find();
    if (!row.ok()) {
        co_return fail(row.error());
    }
    switch (action) {
        case BulkAction::Pause:
            co_return row->has_value() && (*row)->state == TorrentState::Paused;
        case BulkAction::Resume:
            co_return row->has_value() && (*row)->state != TorrentState::Paused;
        case BulkAction::Remove:
        case BulkAction::RemoveWithData:
            co_return !row->has_value();
    }
    co_return false;
}

}  // namespace

Async<std::vector<std::string>> run_bulk_action_async(DaemonClient client,
                                                      std::vector<std::uint64_t> ids,
                                                      BulkAction action,
                                                      std::map<std::uint64_t, Torrent> shown,
                                                      WritesDone done) {
    const bool removing = action == BulkAction::Remove || action == BulkAction::RemoveWithData;
    // Removing cannot be undone: each torrent only on a confirmation fresh when it goes, with the
    // torrent the window showed read again beside it. A pause or resume is undone by one click,
    // as the other writes of the Recent rule are: it goes out within a quarter second of a
    // confirmation, and its daemon is told by its start alone.
    const WriteGuard guard(client, removing ? WriteRule::AfterEachWrite : WriteRule::Recent);
    std::vector<WriteCheck> checks(ids.size());
    std::vector<DoneCheck> done_checks(ids.size());
    const auto hints = std::make_shared<SearchHints>();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (auto row = shown.find(ids[i]); row != shown.end()) {
            if (removing) {
                checks[i] = torrent_as_shown(row->second, hints);
            }
            done_checks[i] = [client, shown = row->second, action, hints] {
                return read_bulk_done(client, shown, action, hints);
            };
        }
    }
    auto write = [client, action](std::uint64_t id) { return bulk_call(client, id, action); };
    auto writes = run_torrent_writes_async(guard, std::move(ids), write, std::move(checks),
                                           std::move(done), std::move(done_checks));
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
