// When each write of an action may go out, and the confirmation sent beside the write before it.
#include "quillet/client/write_guard.hpp"

namespace quillet {

namespace {

// A confirmation sent beside a write of the Recent rule when the answer in hand would be older
// than this by the time the next write is ready: about half the rule's bound, so that the new
// answer is in before the old one has run out.
constexpr auto kRenewAfter = kRecentConfirmation / 2;

// One confirmation: when it was sent (its age is counted from then), and what the write's check
// found.
struct Confirmation {
    BootClock::time_point sent_at;
    std::optional<std::string> refused;  // the check's text: the write is not sent
};

Async<Result<std::optional<std::string>>> nothing_to_check() {
    co_return std::optional<std::string>{};
}

// The read of the write's check, on the daemon the confirmation is asked of: only when the
// binding knows a start, as the confirmation itself.
Async<Result<std::optional<std::string>>> check_read(const WriteCheck& check,
                                                     const DaemonClient& client) {
    const CallBinding* binding = client.binding();
    if (check && binding != nullptr && binding->daemon_start) {
        return check(client);
    }
    return nothing_to_check();
}

// One confirmation, with the write's check read beside it.
Async<Result<Confirmation>> confirm_now(DaemonClient client,
                                        Async<Result<std::optional<std::string>>> check) {
    const BootClock::time_point sent_at = BootClock::now();
    // The confirmation goes first, the check right behind it.
    Started<Result<void>> confirmed(confirm_same_daemon_async(client));
    Started<Result<std::optional<std::string>>> seen(std::move(check));
    Result<void> same = co_await confirmed;
    Result<std::optional<std::string>> found = co_await seen;
    if (!same.ok()) {
        co_return fail(same.error());
    }
    if (!found.ok()) {
        co_return fail(found.error());
    }
    const CallBinding* bound = client.binding();
    if (*found && **found == kNotAsShownError &&
        bound->shared->live.load(std::memory_order_acquire) != bound->key) {
        // The connection ended while both were on their way (another daemon seen by some other
        // answer): that is why nothing is sent, whichever answered first.
        co_return fail(std::string(kNotSentError));
    }
    if (*found && **found == kDaemonChangedError) {
        // Another daemon holds other torrents or labels under the same names: nothing more of
        // this connection goes out.
        const CallBinding* binding = client.binding();
        std::uint64_t expected = binding->key;
        binding->shared->live.compare_exchange_strong(expected, 0);
    }
    co_return Confirmation{sent_at, std::move(*found)};
}

}  // namespace

struct WriteGuard::State {
    DaemonClient client;
    WriteRule rule;
    // The confirmation on its way, if any, and whether it reads the next write's check.
    std::optional<Started<Result<Confirmation>>> next;
    bool next_checked = false;
    // The confirmation in hand; none before the first and after forget().
    std::optional<Confirmation> confirmed;
    bool confirmed_checked = false;
    // The confirmation in hand has let a write go already.
    bool spent = false;
    // When the last write was started, and when it had answered (the next ready()).
    std::optional<BootClock::time_point> sent_at;
    std::optional<BootClock::time_point> answered_at;
    BootClock::duration last_write{0};
    // The first confirmation was sent ahead of the write (confirm_ahead): it must be fresh too.
    bool ahead = false;
};

WriteGuard::WriteGuard(DaemonClient client, WriteRule rule)
    : state_(std::make_shared<State>(
          State{std::move(client), rule, {}, false, {}, false, false, {}, {}, {}, false})) {}

Async<Result<void>> WriteGuard::ready(WriteCheck check) const {
    const std::shared_ptr<State> s = state_;
    if (s->sent_at) {
        // The write before this one has answered: its task waits for it before the next.
        s->answered_at = BootClock::now();
        s->last_write = *s->answered_at - *s->sent_at;
    }
    for (;;) {
        bool usable = s->confirmed.has_value() && (!check || s->confirmed_checked);
        if (usable && s->rule == WriteRule::AfterEachWrite) {
            // Fresh when the write leaves: sent after the previous write had answered, or only
            // just before it goes.
            const Confirmation& c = *s->confirmed;
            const bool fresh = BootClock::now() - c.sent_at <= kFreshConfirmation;
            usable = !s->spent &&
                     (s->answered_at ? c.sent_at >= *s->answered_at || fresh : !s->ahead || fresh);
        } else if (usable) {
            // Counted from its sending, as the other rule counts: a proxy routes it then, and an
            // answer taken up late (a busy client) is no younger for it.
            usable = (!check || !s->spent) &&
                     BootClock::now() - s->confirmed->sent_at <= kRecentConfirmation;
        }
        // A confirmation that has answered meanwhile is taken up without waiting.
        if (usable && !(s->next && s->next->finished())) {
            s->spent = true;
            co_return Result<void>{};
        }
        if (!s->next) {
            s->next.emplace(confirm_now(s->client, check_read(check, s->client)));
            s->next_checked = static_cast<bool>(check);
        }
        Result<Confirmation> answered = co_await *s->next;
        s->next.reset();
        if (!answered.ok()) {
            s->confirmed.reset();
            co_return fail(answered.error());
        }
        if (answered->refused) {
            // Not this write; the next one asks again.
            s->confirmed.reset();
            co_return fail(*answered->refused);
        }
        s->confirmed = std::move(*answered);
        s->confirmed_checked = s->next_checked;
        s->spent = false;
    }
}

void WriteGuard::sent(bool more, WriteCheck next_check) const {
    State& s = *state_;
    const BootClock::time_point now = BootClock::now();
    s.sent_at = now;
    if (!more || s.next) {
        return;
    }
    const bool renew = s.rule == WriteRule::AfterEachWrite || next_check || !s.confirmed ||
                       now - s.confirmed->sent_at + s.last_write > kRenewAfter;
    if (renew) {
        s.next_checked = static_cast<bool>(next_check);
        s.next.emplace(confirm_now(s.client, check_read(next_check, s.client)));
    }
}

void WriteGuard::confirm_ahead() const {
    State& s = *state_;
    s.ahead = true;
    if (!s.next && !s.confirmed) {
        s.next_checked = false;
        s.next.emplace(confirm_now(s.client, check_read(WriteCheck{}, s.client)));
    }
}

void WriteGuard::forget() const {
    state_->confirmed.reset();
}

}  // namespace quillet
