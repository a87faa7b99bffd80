// The update step's answer to the messages of the settings lists (watch directories, hooks, RSS
// feeds, webhooks, Telegram chats, storage zones): one handler that each list's handler file
// binds to its own messages and rows.
#pragma once

#include <concepts>
#include <utility>

#include "app/app.hpp"
#include "messages/task.hpp"
#include "settings/selectable_rows.hpp"

namespace quillet {

// The messages that move a list's selection or change its length; `void` for one it has not.
template <class SelectMessage, class AddMessage, class RemoveMessage>
struct SelectableRowsMessages {
    using Select = SelectMessage;
    using Add = AddMessage;
    using Remove = RemoveMessage;
};

// A list's binding names its `Messages`, its rows in the state (`rows(settings)`, a SelectableRows)
// and how each of its other messages edits a row (`edit(row, message)`); it may add what follows a
// select (`selected(settings, moved)`, moved when the index named a row) and an add
// (`added(settings)`).
//
// Select moves the selection, Add appends a row and selects it, Remove takes out the selected
// row. A list edited in place names the row in the message (`index`): its edits go to that row
// and its Remove takes that row out; every other edit goes to the selected row. A message naming
// no row (a stale index, nothing selected) changes nothing.
template <class Binding, class Payload>
Task on_row_message(App& app, Payload& message) {
    using Messages = typename Binding::Messages;
    constexpr bool names_row = requires {
        message.index;
    };
    SettingsState& settings = app.settings;
    auto list = Binding::rows(settings);
    if constexpr (std::same_as<Payload, typename Messages::Select>) {
        const bool moved = list.select(message.index);
        if constexpr (requires { Binding::selected(settings, moved); }) {
            Binding::selected(settings, moved);
        }
    } else if constexpr (std::same_as<Payload, typename Messages::Add>) {
        list.add();
        if constexpr (requires { Binding::added(settings); }) {
            Binding::added(settings);
        }
    } else if constexpr (std::same_as<Payload, typename Messages::Remove>) {
        if constexpr (names_row) {
            list.remove_at(message.index);
        } else {
            list.remove_selected();
        }
    } else {
        auto* row = [&] {
            if constexpr (names_row) {
                return list.at(message.index);
            } else {
                return list.selected_row();
            }
        }();
        if (row != nullptr) {
            Binding::edit(*row, std::move(message));
        }
    }
    return Task::none();
}

}  // namespace quillet

// Defines the update step's handler of one message of a list as on_row_message of its binding.
#define QUILLET_ROW_MESSAGE_HANDLER(binding, name)               \
    Task handle(App& app, msg::name&& message) {                 \
        return ::quillet::on_row_message<binding>(app, message); \
    }
