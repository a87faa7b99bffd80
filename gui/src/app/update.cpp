// The update step: dispatch of every message to its handler, with no exception leaving it.
//
// One rule for every answer: a message bound to a connection (every daemon answer, the connect
// result, the tick and the reconnect timer) acts only while the epoch it carries is the current
// one. An answer of an older connection reaches no handler, so it never touches what is shown or
// what will be sent; what it would have ended (in-flight marks, queued per-torrent work) ended
// with the old connection's value (ConnectionWork) when the newer epoch began. Only what the
// user would otherwise never learn is taken from it: what a cut action did not do.
#include <concepts>
#include <exception>
#include <utility>

#include "app/adding.hpp"
#include "app/handlers.hpp"

namespace quillet {

namespace {

template <class T>
bool is_from_older_connection(const App& app, const T& payload) {
    if constexpr (std::same_as<T, msg::ServerTested>) {
        // The test has a connection of its own, which reconnects of the main one leave alone:
        // its answer is late only once the user started a connection after it.
        return payload.epoch < app.user_connect_epoch;
    } else if constexpr (ConnectionBound<T>) {
        return payload.epoch != app.connection_epoch;
    } else {
        return false;
    }
}

// An older connection's answer that says what its action did not do is still told.
template <class T>
void report_if_cut(App& app, const T& payload) {
    if constexpr (requires { report_cut_work(app, payload); }) {
        report_cut_work(app, payload);
    }
}

Task handle_current(App& app, Message& message) {
    switch (message.kind()) {
#define QUILLET_DISPATCH(name)                             \
    case MessageKind::name:                                \
        if (auto* payload = message.get_if<msg::name>()) { \
            if (is_from_older_connection(app, *payload)) { \
                report_if_cut(app, *payload);              \
                return Task::none();                       \
            }                                              \
            return handle(app, std::move(*payload));       \
        }                                                  \
        return Task::none();
        QUILLET_MESSAGE_VARIANTS(QUILLET_DISPATCH, QUILLET_DISPATCH)
#undef QUILLET_DISPATCH
    }
    return Task::none();
}

Task dispatch(App& app, Message& message) {
    // The message first, under the connection it belongs to: no answer of it came from a daemon
    // that replaced the one it was decided for (the client sends no call of a connection whose
    // transport found another daemon). Then what the client did about a lost transport since
    // the last message: another daemon there begins a new connection.
    const std::uint64_t said = app.notices_said;
    Task task = handle_current(app, message);
    task.then(notice_transport_change(app, app.notices_said != said));
    return task;
}

}  // namespace

Task App::update(Message message) {
    try {
        // However the question ends (Keep editing, Escape, another question), the files that
        // waited behind it for the add dialog are offered or named, never dropped unsaid.
        const bool add_asked = add_waits_for_discard(*this);
        Task task = dispatch(*this, message);
        if (add_asked && !add_waits_for_discard(*this) && dialog != DialogKind::AddTorrent) {
            name_waiting_files_not_added(*this);
        }
        return std::move(task.then(follow_single_selection(*this)));
    } catch (...) {
        // The state keeps whatever the handler changed before it failed; the next message is
        // handled as usual.
        try {
            platform_->report_crash(std::current_exception());
        } catch (...) {
        }
        return Task::none();
    }
}

}  // namespace quillet
