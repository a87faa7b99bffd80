// The update step: dispatch of every message to its handler, with no exception leaving it.
#include <exception>
#include <utility>

#include "app/handlers.hpp"

namespace quillet {

namespace {

Task dispatch(App& app, Message& message) {
    if (is_from_older_connection(app, message)) {
        return Task::none();
    }
    switch (message.kind()) {
#define QUILLET_DISPATCH(name)                             \
    case MessageKind::name:                                \
        if (auto* payload = message.get_if<msg::name>()) { \
            return handle(app, std::move(*payload));       \
        }                                                  \
        return Task::none();
        QUILLET_MESSAGE_VARIANTS(QUILLET_DISPATCH, QUILLET_DISPATCH)
#undef QUILLET_DISPATCH
    }
    return Task::none();
}

}  // namespace

Task App::update(Message message) {
    try {
        Task task = dispatch(*this, message);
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
