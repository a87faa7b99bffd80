// The Notifications tab's messages: the two channel lists, their editors, the digest fields and
// the test delivery.
#include "app/handlers.hpp"
#include "app/selectable_rows_handlers.hpp"
#include "app/settings_handlers.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/notify_form.hpp"
#include "settings/row_fields.hpp"

namespace quillet {
namespace {

// What the two channel lists' messages do to the selected channel. One channel is edited at a
// time: selecting one leaves the other list without a selection, and so does adding a chat.
struct WebhookList {
    using Messages = SelectableRowsMessages<msg::WebhookSelected, msg::AddWebhookClicked,
                                            msg::RemoveWebhookClicked>;
    // Pairs the webhook rows with their own selection; the chats have a separate one, which is why
    // the two lists must clear each other's.
    static SelectableRows<WebhookRow> rows(SettingsState& s) {
        return {s.notify.webhooks, s.selected_webhook};
    }
    // With chat 1 selected, a click on webhook 0 that moves the selection resets
    // selected_telegram, so one editor remains. When `moved` is false the other list is left as it
    // is.
    static void selected(SettingsState& settings, bool moved) {
        if (moved) {
            settings.selected_telegram.reset();
        }
    }
    static void edit(WebhookRow& row, msg::WebhookFieldChanged&& message) {
        // The RSS feed rows are edited through this same function, so a change to it reaches both
        // tabs.
        set_feed_or_webhook_field(row, message.field, std::move(message.text));
    }
    static void edit(WebhookRow& row, msg::WebhookEnabledToggled&& message) {
        row.enabled = message.value;
    }
};

struct TelegramList {
    using Messages = SelectableRowsMessages<msg::TelegramSelected, msg::AddTelegramClicked,
                                            msg::RemoveTelegramClicked>;
    static SelectableRows<TelegramRow> rows(SettingsState& s) {
        return {s.notify.telegram, s.selected_telegram};
    }
    // Mirrors WebhookList::selected: a move in this list ends the webhook selection.
    static void selected(SettingsState& settings, bool moved) {
        if (moved) {
            settings.selected_webhook.reset();
        }
    }
    // Takes no `moved` flag, so an added chat ends the webhook selection unconditionally.
    static void added(SettingsState& settings) { settings.selected_webhook.reset(); }
    static void edit(TelegramRow& row, msg::TelegramFieldChanged&& message) {
        set_telegram_field(row, message.field, std::move(message.text));
    }
    static void edit(TelegramRow& row, msg::TelegramEnabledToggled&& message) {
        row.enabled = message.value;
    }
};

}  // namespace

// The edit stays in the forms; the daemon sees it when save_daemon_config copies them into a
// document.
Task handle(App& app, msg::DigestFieldChanged&& message) {
    set_digest_field(app.settings.notify, message.field, std::move(message.text));
    return Task::none();
}

Task handle(App& app, msg::NotificationsEnabledToggled&& message) {
    app.settings.notify.enabled = message.value;
    return Task::none();
}

Task handle(App& app, msg::SendTestNotificationClicked&&) {
    // A test delivery may go out while the page is busy, and leaves it free.
    if (!begin_settings_call(app, SettingsCallBusy::Unmarked)) {
        return Task::none();
    }
    // begin_settings_call clears the error line but isn't said to touch the notice, so the result
    // of an earlier test is removed here, before the new progress line appears.
    app.settings.notice.clear();
    // Stays up until TestNotificationSent clears it or the connection ends.
    app.settings.work.progress = kQueueingTestNotice;
    // The dereference relies on begin_settings_call having returned true, which means app.client
    // is set.
    return send_test_notification_task(*app.client);
}

// Leaves work.busy alone: the test never marked the page, and clearing the flag here would free it
// under another action that did.
Task handle(App& app, msg::TestNotificationSent&& message) {
    // Cleared before the outcome is looked at, so the progress line goes on failure as well.
    app.settings.work.progress.clear();
    if (message.queued.ok()) {
        // The number counts deliveries queued, not delivered: a value of 2 reads "Queued 2 test
        // delivery(ies)".
        app.settings.notice = "Queued " + std::to_string(*message.queued) + " test delivery(ies)";
    } else {
        set_settings_error(app.settings, "Notification test: " + message.queued.error());
    }
    // The status is reloaded after a failed test too. If the connection has gone since the
    // request, the load gives no task.
    return load_notification_status(app);
}

QUILLET_ROW_MESSAGE_HANDLER(WebhookList, WebhookSelected)
QUILLET_ROW_MESSAGE_HANDLER(WebhookList, AddWebhookClicked)
QUILLET_ROW_MESSAGE_HANDLER(WebhookList, RemoveWebhookClicked)
QUILLET_ROW_MESSAGE_HANDLER(WebhookList, WebhookFieldChanged)
QUILLET_ROW_MESSAGE_HANDLER(WebhookList, WebhookEnabledToggled)
QUILLET_ROW_MESSAGE_HANDLER(TelegramList, TelegramSelected)
QUILLET_ROW_MESSAGE_HANDLER(TelegramList, AddTelegramClicked)
QUILLET_ROW_MESSAGE_HANDLER(TelegramList, RemoveTelegramClicked)
QUILLET_ROW_MESSAGE_HANDLER(TelegramList, TelegramFieldChanged)
QUILLET_ROW_MESSAGE_HANDLER(TelegramList, TelegramEnabledToggled)

}  // namespace quillet
