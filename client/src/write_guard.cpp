// When each write of an action may go out, and the confirmation sent beside the write before it.
#include "quillet/client/write_guard.hpp"

namespace quillet {

namespace {

// A confirmation sent beside a write of the Recent rule when the answer in hand would be older
// than this by the time the next write is ready: about half the rule's bound, so that the new
// answer is in before the old one has run out.
constexpr auto kRenewAfter = kRecentConfirmation / 2;

// One confirmation and when its answer came in.
Async<Result<BootClock::time_point>> confirm_now(DaemonClient client) {
    Result<void> same = co_await confirm_same_daemon_async(client);
    if (!same.ok()) {
        co_return fail(same.error());
    }
    co_return BootClock::now();
}

}  // namespace

struct WriteGuard::State {
    DaemonClient client;
    WriteRule rule;
    // The confirmation on its way, if any.
    std::optional<Started<Result<BootClock::time_point>>> next;
    // When the confirmation in hand answered; none before the first and after forget().
    std::optional<BootClock::time_point> confirmed_at;
    // AfterEachWrite: the confirmation in hand has let a write go already.
    bool spent = false;
    // When the last write was started, and how long the one before the current wait took.
    std::optional<BootClock::time_point> sent_at;
    BootClock::duration last_write{0};
};

WriteGuard::WriteGuard(DaemonClient client, WriteRule rule)
    : state_(std::make_shared<State>(State{std::move(client), rule, {}, {}, false, {}, {}})) {}

Async<Result<void>> WriteGuard::ready() const {
    const std::shared_ptr<State> s = state_;
    if (s->sent_at) {
        s->last_write = BootClock::now() - *s->sent_at;
    }
    for (;;) {
        const bool usable =
            s->confirmed_at && (s->rule == WriteRule::AfterEachWrite
                                    ? !s->spent
                                    : BootClock::now() - *s->confirmed_at <= kRecentConfirmation);
        // A confirmation that has answered meanwhile is taken up without waiting.
        if (usable && !(s->next && s->next->finished())) {
            s->spent = true;
            co_return Result<void>{};
        }
        if (!s->next) {
            s->next.emplace(confirm_now(s->client));
        }
        Result<BootClock::time_point> answered = co_await *s->next;
        s->next.reset();
        if (!answered.ok()) {
            s->confirmed_at.reset();
            co_return fail(answered.error());
        }
        s->confirmed_at = *answered;
        s->spent = false;
    }
}

void WriteGuard::sent(bool more) const {
    State& s = *state_;
    const BootClock::time_point now = BootClock::now();
    s.sent_at = now;
    if (!more || s.next) {
        return;
    }
    const bool renew = s.rule == WriteRule::AfterEachWrite || !s.confirmed_at ||
                       now - *s.confirmed_at + s.last_write > kRenewAfter;
    if (renew) {
        s.next.emplace(confirm_now(s.client));
    }
}

void WriteGuard::forget() const {
    state_->confirmed_at.reset();
}

}  // namespace quillet
