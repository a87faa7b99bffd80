// The Hooks tab's messages: list and form edits and the refresh of the recent runs.
#include "app/handlers.hpp"
#include "app/selectable_rows_handlers.hpp"
#include "app/settings_handlers.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/hooks_form.hpp"

namespace quillet {
namespace {

// What the hook list's messages do to the selected hook.
struct HookList {
    using Messages =
        SelectableRowsMessages<msg::HookSelected, msg::AddHookClicked, msg::RemoveHookClicked>;
    // Joins the hook rows with the settings' selected hook, both kept in SettingsState.
    static SelectableRows<HookRow> rows(SettingsState& s) { return {s.hooks, s.selected_hook}; }
    static void edit(HookRow& row, msg::HookFieldChanged&& message) {
        // The message is taken by rvalue reference, so its text can be moved into the row instead
        // of copied.
        set_hook_field(row, message.field, std::move(message.text));
    }
    static void edit(HookRow& row, msg::HookEventChanged&& message) {
        set_hook_event(row, message.event);
    }
    static void edit(HookRow& row, msg::HookShellToggled&& message) { row.shell = message.value; }
    static void edit(HookRow& row, msg::HookEnabledToggled&& message) {
        row.enabled = message.value;
    }
};

}  // namespace

// A refresh without a client ends quietly: no request and no error line. It doesn't go through
// begin_settings_call, so it neither waits for a busy page nor marks it.
Task handle(App& app, msg::RefreshHookStatusClicked&&) {
    return app.client ? load_hook_status_task(*app.client) : Task::none();
}

Task handle(App& app, msg::HookStatusLoaded&& message) {
    // The pending count and the runs come from one answer and are replaced together. A failed
    // answer leaves both as the last good one set them.
    if (message.status.ok()) {
        app.settings.hook_pending = message.status->pending;
        app.settings.hook_runs = std::move(message.status->runs);
    } else {
        // The page has one error line for its tabs, so the prefix says which load failed. Leaving
        // out the notice argument also empties an earlier notice.
        set_settings_error(app.settings, "Hooks: " + message.status.error());
    }
    return Task::none();
}

QUILLET_ROW_MESSAGE_HANDLER(HookList, HookSelected)
QUILLET_ROW_MESSAGE_HANDLER(HookList, AddHookClicked)
QUILLET_ROW_MESSAGE_HANDLER(HookList, RemoveHookClicked)
QUILLET_ROW_MESSAGE_HANDLER(HookList, HookFieldChanged)
QUILLET_ROW_MESSAGE_HANDLER(HookList, HookEventChanged)
QUILLET_ROW_MESSAGE_HANDLER(HookList, HookShellToggled)
QUILLET_ROW_MESSAGE_HANDLER(HookList, HookEnabledToggled)

}  // namespace quillet
