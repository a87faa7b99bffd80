// The Notifications tab's messages: the two channel lists, their editors, the digest fields and
// the test delivery.
#include <algorithm>

#include "app/handlers.hpp"
#include "app/remote_tasks.hpp"
#include "app/settings_handlers.hpp"
#include "settings/notify_form.hpp"
#include "settings/row_fields.hpp"

namespace quillet {
namespace {

// The selected row of a list, or null when there is none or it is past the end.
template <class Row>
Row* selected_row(std::vector<Row>& rows, const std::optional<std::uint64_t>& selected) {
    return selected && *selected < rows.size() ? &rows[*selected] : nullptr;
}

// After removing the selected row: the row now at its place, or the new last row, or none.
void reselect_after_remove(std::optional<std::uint64_t>& selected, std::size_t size) {
    if (size == 0) {
        selected.reset();
    } else {
        selected = std::min<std::uint64_t>(*selected, size - 1);
    }
}

}  // namespace

Task handle(App& app, msg::WebhookSelected&& message) {
    SettingsState& settings = app.settings;
    if (message.index < settings.notify.webhooks.size()) {
        settings.selected_webhook = message.index;
        settings.selected_telegram.reset();
    }
    return Task::none();
}

Task handle(App& app, msg::TelegramSelected&& message) {
    SettingsState& settings = app.settings;
    if (message.index < settings.notify.telegram.size()) {
        settings.selected_telegram = message.index;
        settings.selected_webhook.reset();
    }
    return Task::none();
}

Task handle(App& app, msg::AddWebhookClicked&&) {
    app.settings.selected_webhook = add_webhook(app.settings.notify);
    return Task::none();
}

Task handle(App& app, msg::AddTelegramClicked&&) {
    app.settings.selected_telegram = add_telegram_chat(app.settings.notify);
    app.settings.selected_webhook.reset();
    return Task::none();
}

Task handle(App& app, msg::RemoveWebhookClicked&&) {
    SettingsState& settings = app.settings;
    if (settings.selected_webhook) {
        remove_webhook(settings.notify, *settings.selected_webhook);
        reselect_after_remove(settings.selected_webhook, settings.notify.webhooks.size());
    }
    return Task::none();
}

Task handle(App& app, msg::RemoveTelegramClicked&&) {
    SettingsState& settings = app.settings;
    if (settings.selected_telegram) {
        remove_telegram_chat(settings.notify, *settings.selected_telegram);
        reselect_after_remove(settings.selected_telegram, settings.notify.telegram.size());
    }
    return Task::none();
}

Task handle(App& app, msg::WebhookFieldChanged&& message) {
    SettingsState& settings = app.settings;
    if (WebhookRow* row = selected_row(settings.notify.webhooks, settings.selected_webhook)) {
        set_feed_or_webhook_field(*row, message.field, std::move(message.text));
    }
    return Task::none();
}

Task handle(App& app, msg::TelegramFieldChanged&& message) {
    SettingsState& settings = app.settings;
    if (TelegramRow* row = selected_row(settings.notify.telegram, settings.selected_telegram)) {
        set_telegram_field(*row, message.field, std::move(message.text));
    }
    return Task::none();
}

Task handle(App& app, msg::DigestFieldChanged&& message) {
    set_digest_field(app.settings.notify, message.field, std::move(message.text));
    return Task::none();
}

Task handle(App& app, msg::NotificationsEnabledToggled&& message) {
    app.settings.notify.enabled = message.value;
    return Task::none();
}

Task handle(App& app, msg::WebhookEnabledToggled&& message) {
    SettingsState& settings = app.settings;
    if (WebhookRow* row = selected_row(settings.notify.webhooks, settings.selected_webhook)) {
        row->enabled = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::TelegramEnabledToggled&& message) {
    SettingsState& settings = app.settings;
    if (TelegramRow* row = selected_row(settings.notify.telegram, settings.selected_telegram)) {
        row->enabled = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::SendTestNotificationClicked&&) {
    if (!app.client) {
        set_settings_error(app.settings, "Not connected");
        return Task::none();
    }
    app.settings.error.reset();
    app.settings.notice = kQueueingTestNotice;
    return send_test_notification_task(*app.client);
}

Task handle(App& app, msg::TestNotificationSent&& message) {
    if (message.queued.ok()) {
        app.settings.notice = "Queued " + std::to_string(*message.queued) + " test delivery(ies)";
    } else {
        set_settings_error(app.settings, "Notification test: " + message.queued.error());
    }
    return load_notification_status(app);
}

}  // namespace quillet
