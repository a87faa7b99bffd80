// Writes that stay with the daemon their action was decided for. Each write of an action goes
// out only after an answer that confirmed the daemon (confirm_same_daemon_async, binding.hpp),
// by one of two rules, and the confirmation of the next write is sent while the write before it
// is on its way, so that a confirmed action costs about what its writes alone cost.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/client/started.hpp"

namespace quillet {

enum class WriteRule : std::uint8_t {
    // A write that cannot be undone: only after a confirmation that answered after the action's
    // previous write was sent (the first write: after the action began).
    AfterEachWrite,
    // Within kRecentConfirmation of a confirmation that answered after the action began.
    Recent,
};

inline constexpr std::chrono::milliseconds kRecentConfirmation{250};

// The confirmations of one action. Copies share them; a guard is used by one task at a time.
// With a binding that knows no start (or none), every write may go out at once and nothing is
// sent for it, as confirm_same_daemon_async does.
class WriteGuard {
  public:
    WriteGuard(DaemonClient client, WriteRule rule);

    // Waits until the next write may go out: ok, or why it must not (the confirmation's
    // ClientError, or kDaemonChangedError when another daemon answered; the key has then ended).
    Async<Result<void>> ready() const;
    // Right after a write was started (its request is on its way): when `more` writes follow, the
    // confirmation of the next one starts now, if its rule needs one.
    void sent(bool more) const;
    // What confirmed the daemon so far no longer counts (a call failed as a lost transport does).
    void forget() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// One write under `guard`: waits until it may go out, starts it, lets the guard start the next
// confirmation when `more` writes follow, and ends in the write's result; a write that may not
// go out ends in the guard's error and is not sent.
template <class R>
Async<Result<R>> guarded_write(WriteGuard guard, Async<Result<R>> write, bool more) {
    if (Result<void> may = co_await guard.ready(); !may.ok()) {
        co_return fail(may.error());
    }
    Started<Result<R>> on_its_way(std::move(write));
    guard.sent(more);
    co_return co_await on_its_way;
}

// One write of its own (the only write of its action) under `rule`.
template <class R>
Async<Result<R>> confirmed_write(DaemonClient client, WriteRule rule, Async<Result<R>> write) {
    const WriteGuard guard(std::move(client), rule);
    co_return co_await guarded_write(guard, std::move(write), false);
}

}  // namespace quillet
