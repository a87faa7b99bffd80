// Writes that stay with the daemon their action was decided for. Each write of an action goes
// out only after an answer that confirmed the daemon (confirm_same_daemon_async, binding.hpp),
// by one of two rules, and the confirmation of the next write is sent while the write before it
// is on its way, so that a confirmed action costs about what its writes alone cost. A write may
// also have what it is for read again beside its confirmation (a WriteCheck): daemons started
// too close together for their starts to tell them apart hold other torrents and labels.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/client/started.hpp"

namespace quillet {

enum class WriteRule : std::uint8_t {
    // A write that cannot be undone: only on a confirmation that is fresh when the write leaves:
    // sent after the action's previous write had answered, or sent at most kFreshConfirmation
    // before (the first write: any confirmation of the action).
    AfterEachWrite,
    // Within kRecentConfirmation of a confirmation that answered after the action began.
    Recent,
};

inline constexpr std::chrono::milliseconds kRecentConfirmation{250};
inline constexpr std::chrono::milliseconds kFreshConfirmation{250};

// What one write is for, read again beside its confirmation: none when the daemon holds it as the
// window was shown it, else the ClientError text the write then fails with, unsent
// (kDaemonChangedError: another daemon holds something else under the same name, and the key
// ends; kNotAsShownError: it is not there as shown). A failed read fails the confirmation.
using WriteCheck = std::function<Async<Result<std::optional<std::string>>>(DaemonClient client)>;

// The confirmations of one action. Copies share them; a guard is used by one task at a time.
// With a binding that knows no start (or none), every write may go out at once and nothing is
// sent for it, as confirm_same_daemon_async does; its checks are not read either.
class WriteGuard {
  public:
    WriteGuard(DaemonClient client, WriteRule rule);

    // Waits until the next write may go out: ok, or why it must not (the confirmation's
    // ClientError, kDaemonChangedError when another daemon answered, the key having then ended,
    // or the text of `check`). A write with a check goes out only on a confirmation that read it.
    Async<Result<void>> ready(WriteCheck check) const;
    // Without a check.
    Async<Result<void>> ready() const { return ready(WriteCheck{}); }
    // Right after a write was started (its request is on its way): when `more` writes follow, the
    // confirmation of the next one starts now, if its rule needs one, with the next one's check.
    void sent(bool more, WriteCheck next_check = {}) const;
    // Sends the first write's confirmation now, while what that write carries is still being
    // made, so that the two take their time side by side. The first write then goes out on it
    // only while it is fresh (sent at most kFreshConfirmation before), and asks again otherwise.
    void confirm_ahead() const;
    // What confirmed the daemon so far no longer counts (a call failed as a lost transport does).
    void forget() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// One write under `guard`: waits until it may go out, starts it, lets the guard start the next
// confirmation when `more` writes follow (with `next_check`, the next write's check), and ends in
// the write's result; a write that may not go out is not sent and ends in the guard's error, as a
// text that says so (unconfirmed_error, binding.hpp).
template <class R>
Async<Result<R>> guarded_write(WriteGuard guard, Async<Result<R>> write, bool more,
                               WriteCheck check = {}, WriteCheck next_check = {}) {
    Async<Result<void>> waiting = guard.ready(std::move(check));
    if (Result<void> may = co_await waiting; !may.ok()) {
        co_return fail(unconfirmed_error(may.error()));
    }
    Started<Result<R>> on_its_way(std::move(write));
    guard.sent(more, std::move(next_check));
    co_return co_await on_its_way;
}

// One write of its own (the only write of its action) under `rule`, with what it is for read
// again beside its confirmation when `check` is given.
template <class R>
Async<Result<R>> confirmed_write(DaemonClient client, WriteRule rule, Async<Result<R>> write,
                                 WriteCheck check) {
    const WriteGuard guard(std::move(client), rule);
    Async<Result<R>> guarded = guarded_write(guard, std::move(write), false, std::move(check));
    co_return co_await guarded;
}
template <class R>
Async<Result<R>> confirmed_write(DaemonClient client, WriteRule rule, Async<Result<R>> write) {
    return confirmed_write(std::move(client), rule, std::move(write), WriteCheck{});
}

}  // namespace quillet
