// The Hooks tab's messages: list and form edits and the refresh of the recent runs.
#include "app/handlers.hpp"
#include "app/remote_tasks.hpp"
#include "app/settings_handlers.hpp"
#include "settings/hooks_section.hpp"

namespace quillet {
namespace {

// The selected hook when the selection is within the list.
HookRow* selected_hook(SettingsState& settings) {
    const std::optional<std::uint64_t>& index = settings.selected_hook;
    return index && *index < settings.hooks.size() ? &settings.hooks[*index] : nullptr;
}

}  // namespace

Task handle(App& app, msg::HookSelected&& message) {
    if (message.index < app.settings.hooks.size()) {
        app.settings.selected_hook = message.index;
    }
    return Task::none();
}

Task handle(App& app, msg::AddHookClicked&&) {
    add_hook(app.settings.hooks, app.settings.selected_hook);
    return Task::none();
}

Task handle(App& app, msg::RemoveHookClicked&&) {
    remove_selected_hook(app.settings.hooks, app.settings.selected_hook);
    return Task::none();
}

Task handle(App& app, msg::HookFieldChanged&& message) {
    if (HookRow* row = selected_hook(app.settings)) {
        set_hook_field(*row, message.field, std::move(message.text));
    }
    return Task::none();
}

Task handle(App& app, msg::HookEventChanged&& message) {
    if (HookRow* row = selected_hook(app.settings)) {
        set_hook_event(*row, message.event);
    }
    return Task::none();
}

Task handle(App& app, msg::HookShellToggled&& message) {
    if (HookRow* row = selected_hook(app.settings)) {
        row->shell = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::HookEnabledToggled&& message) {
    if (HookRow* row = selected_hook(app.settings)) {
        row->enabled = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::RefreshHookStatusClicked&&) {
    return app.client ? load_hook_status_task(*app.client) : Task::none();
}

Task handle(App& app, msg::HookStatusLoaded&& message) {
    if (message.status.ok()) {
        app.settings.hook_pending = message.status->pending;
        app.settings.hook_runs = std::move(message.status->runs);
    } else {
        set_settings_error(app.settings, "Hooks: " + message.status.error());
    }
    return Task::none();
}

}  // namespace quillet
