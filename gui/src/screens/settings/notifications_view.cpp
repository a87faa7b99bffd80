// The Notifications tab: the channel lists, the selected channel's editor, the digest block and
// the outbox line with the test delivery.
#include "screens/settings/notifications_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <initializer_list>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/notify_form.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// Shows the notification settings and turns presses and edits into messages. The constructor
// builds every widget once, and sync then writes the app's state into them. The selections of the
// two channel lists decide which editor stands on the right, a webhook going before a Telegram
// chat and a hint replacing both when neither is selected; the digest and the outbox line show
// regardless. Fields are addressed by number throughout, so the field enums, the placeholder
// arrays, the layout lines and the secret fields must agree on the order.
constexpr const char* kEventsPlaceholder = "finished, error (empty = all)";
// Used both for the container of the lists and for each pane in it, so that the panes fill the
// container exactly.
constexpr int kListsWidthPx = 320;

// One labelled field per text of a channel or of the digest, named <name>_field_<i>, laid out in
// the given lines; an edit sends the edit message with the field and the whole new text.
template <class Edit, std::size_t N>
void add_fields(std::array<LabeledField*, N>& fields, QWidget* owner, QVBoxLayout* column,
                const char* name, std::initializer_list<std::initializer_list<int>> lines,
                const Sink& sink) {
    // N comes from the member array passed in, so the number of fields follows its declaration.
    // Each inner list of lines is one line of the form: {2, 3} puts fields 2 and 3 side by side. A
    // field missing from lines would exist without a place in the column.
    fields = labeled_fields<Edit, N>(QLatin1String(name), sink, owner);
    add_field_lines(column, fields, lines);
}

std::string subtitle_of(const std::string& events, bool enabled) {
    std::string text = trim_whitespace(events).empty() ? "all events" : events;
    return enabled ? text : text + " \u00b7 " + std::string(quillet::tr("disabled"));
}

// A channel's entry: its title over its events.
void sync_channel_entry(ListEntry& entry, const std::string& title, const std::string& events,
                        bool enabled, bool selected) {
    // The entry may have shown another channel before, so both texts and both colours are set at
    // each call; one that was skipped would keep the look of the earlier row.
    entry.title->set_full_text(qstr(title));
    entry.detail->set_full_text(qstr(subtitle_of(events, enabled)));
    set_text_colour(entry.title, selected ? theme::text() : theme::text_muted());
    set_text_colour(entry.detail, theme::text_faint());
}

// The values follow the member order of ListSpec. Icon 0 and no tag leave those two labels of the
// entry null, which is why sync_channel_entry touches only the title and the detail.
ListSpec channel_list(ListMessages messages, const char* name) {
    return {std::move(messages),
            QString::fromLatin1(name),
            QStringLiteral("subtitle"),
            0,
            0,
            kListsWidthPx,
            false};
}

}  // namespace

NotificationsView::NotificationsView(const Sink& sink, QWidget* parent) : SectionView(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(build_lists(sink));

    // The switch, the editor and digest, the outbox line.
    auto* right = new QWidget(this);
    QVBoxLayout* right_column = bare_column(right, 8);
    right_column->setContentsMargins(12, 0, 12, 0);
    enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::NotificationsEnabledToggled{on}); }, sink, right);
    enabled_->setObjectName(QStringLiteral("notify_enabled"));
    right_column->addWidget(enabled_);
    QVBoxLayout* body = nullptr;
    QScrollArea* scroll = scroll_list(right, body, 10);
    QWidget* body_widget = scroll->widget();
    body_widget->setMaximumWidth(560);
    right_column->addWidget(scroll, 1);
    hint_ = new ToneLabel(12, QFont::Normal, theme::text_faint, body_widget);
    hint_->setObjectName(QStringLiteral("channel_hint"));
    // One line in Hungarian is wider than the page: unwrapped, it widened the column and pushed
    // the digest fields past its right edge.
    hint_->setWordWrap(true);
    // The builders run in the order written, which is also the order on the page. The cast gives
    // all four elements the same type, without which the list's type could not be deduced.
    for (QWidget* part :
         {build_webhook_editor(body_widget, sink), build_telegram_editor(body_widget, sink),
          static_cast<QWidget*>(hint_), build_digest(body_widget, sink)}) {
        // Goes in before the column's last item, so that item stays at the end: with one item
        // there at first, the parts land at 0, 1, 2 and 3.
        body->insertWidget(body->count() - 1, part);
    }
    right_column->addLayout(build_status_row(right, sink));
    row->addWidget(right, 1);
}

// The message types are given as select, add, remove. Add and Remove both end up as plain
// messages, so swapping them would still compile and would exchange the two buttons' actions.
QWidget* NotificationsView::build_lists(const Sink& sink) {
    auto* lists = new QWidget(this);
    lists->setFixedWidth(kListsWidthPx);
    QVBoxLayout* column = bare_column(lists, 6);
    webhooks_ =
        new ListPane(channel_list(ListMessages::of<msg::WebhookSelected, msg::AddWebhookClicked,
                                                   msg::RemoveWebhookClicked>(),
                                  "webhook"),
                     sink, lists);
    telegram_ =
        new ListPane(channel_list(ListMessages::of<msg::TelegramSelected, msg::AddTelegramClicked,
                                                   msg::RemoveTelegramClicked>(),
                                  "telegram"),
                     sink, lists);
    // Equal stretch shares the height between the two lists, however many rows each has.
    column->addWidget(webhooks_, 1);
    column->addWidget(telegram_, 1);
    return lists;
}

QWidget* NotificationsView::build_webhook_editor(QWidget* body, const Sink& sink) {
    webhook_editor_ = new QWidget(body);
    QVBoxLayout* column = bare_column(webhook_editor_, 8);
    add_fields<msg::WebhookFieldChanged>(webhook_fields_, webhook_editor_, column, "webhook",
                                         {{0}, {1}, {2, 3}}, sink);
    // Field 1 is the HMAC secret, as its placeholder in sync_editors says. The array is filled by
    // add_fields, so this cannot come before it.
    webhook_fields_[1]->make_secret();
    webhook_enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::WebhookEnabledToggled{on}); }, sink,
        webhook_editor_);
    webhook_enabled_->setObjectName(QStringLiteral("webhook_enabled"));
    column->addWidget(webhook_enabled_);
    return webhook_editor_;
}

// The lines give the places on the page, not the field order: field 6 stands beside 4 and above 5.
// sync_editors still reaches each field by its number, so lines can be rearranged without touching
// it.
QWidget* NotificationsView::build_telegram_editor(QWidget* body, const Sink& sink) {
    telegram_editor_ = new QWidget(body);
    QVBoxLayout* column = bare_column(telegram_editor_, 8);
    // The chat and its topic, then the label filter beside the time-out, share their lines.
    add_fields<msg::TelegramFieldChanged>(telegram_fields_, telegram_editor_, column, "telegram",
                                          {{0}, {1, 2}, {3}, {4, 6}, {5}}, sink);
    // The secret is field 0 here, not 1 as in the webhook editor.
    telegram_fields_[0]->make_secret();
    telegram_enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::TelegramEnabledToggled{on}); }, sink,
        telegram_editor_);
    telegram_enabled_->setObjectName(QStringLiteral("telegram_enabled"));
    column->addWidget(telegram_enabled_);
    return telegram_editor_;
}

// Belongs to the form as a whole and not to a channel, so it is built outside both editors and
// stays visible whichever of them shows.
QWidget* NotificationsView::build_digest(QWidget* body, const Sink& sink) {
    auto* digest = new QWidget(body);
    QVBoxLayout* column = bare_column(digest, 6);
    digest_heading_ = new ToneLabel(11, QFont::Normal, theme::text_faint, digest);
    digest_heading_->setWordWrap(true);
    column->addWidget(digest_heading_);
    add_fields<msg::DigestFieldChanged>(digest_fields_, digest, column, "digest",
                                        {{0, 1}, {2, 3, 4}, {5}}, sink);
    return digest;
}

// The returned layout has no owner until the constructor adds it to the right column; the label
// and the button are children of the right side from the start.
QLayout* NotificationsView::build_status_row(QWidget* right, const Sink& sink) {
    QHBoxLayout* status_row = bare_row(8);
    outbox_ = new ToneLabel(10, QFont::Normal, theme::text_faint, right);
    outbox_->setObjectName(QStringLiteral("outbox_line"));
    test_ = text_button(
        QStringLiteral("Test"), [] { return Message(Message::SendTestNotificationClicked{}); },
        sink, right);
    test_->setObjectName(QStringLiteral("test_notification"));
    test_->setFixedWidth(80);
    status_row->addWidget(outbox_, 0, Qt::AlignVCenter);
    status_row->addWidget(test_, 0, Qt::AlignVCenter);
    status_row->addStretch(1);
    return status_row;
}

// Each part is filled from the state alone and reads nothing back from the widgets, so the parts
// do not depend on the order of these calls.
void NotificationsView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    sync_lists(settings);
    enabled_->sync(quillet::tr("Notifications enabled"), settings.notify.enabled);
    sync_editors(settings);
    sync_digest(settings.notify);
    const std::optional<NotifyStatus>& status = settings.notify_status;
    outbox_->sync(status ? "outbox: " + std::to_string(status->pending) + " pending \u00b7 " +
                               std::to_string(status->dead) + " dead \u00b7 " +
                               std::to_string(status->channels) + " channel(s)"
                         : std::string("outbox: -"));
    // The constant true means that the test needs no selected channel; only running work holds it
    // back.
    set_busy(test_, true, settings.work.busy);
}

// The fill functions capture nothing. The panes run them again at later scrolls, so a captured
// reference to the settings could outlive what it refers to.
void NotificationsView::sync_lists(const SettingsState& settings) {
    webhooks_->sync(quillet::tr("Webhooks"), settings.work.busy, settings.notify.webhooks,
                    settings.selected_webhook,
                    [](ListEntry& entry, const WebhookRow& row, bool selected) {
                        sync_channel_entry(entry, webhook_title(row),
                                           webhook_field_text(row, WebhookField::Events),
                                           row.enabled, selected);
                    });
    telegram_->sync("Telegram", settings.work.busy, settings.notify.telegram,
                    settings.selected_telegram,
                    [](ListEntry& entry, const TelegramRow& row, bool selected) {
                        // The id is trimmed for the title, so one made only of spaces also shows
                        // as "(no chat id)" and not as a blank row.
                        const std::string_view chat =
                            trim_whitespace(telegram_field_text(row, TelegramField::ChatId));
                        sync_channel_entry(entry, chat.empty() ? "(no chat id)" : std::string(chat),
                                           telegram_field_text(row, TelegramField::Events),
                                           row.enabled, selected);
                    });
}

// Turns the selections into row pointers, which are valid only within this call. A selection is
// checked against the number of rows: index 2 in a list of two rows counts as no selection and
// does not read past the end.
void NotificationsView::sync_editors(const SettingsState& settings) {
    const NotifyForm& form = settings.notify;
    const WebhookRow* webhook =
        settings.selected_webhook && *settings.selected_webhook < form.webhooks.size()
            ? &form.webhooks[*settings.selected_webhook]
            : nullptr;
    // A chat is looked up only when no webhook was found, so a webhook wins if both are selected,
    // and a webhook index out of range lets the chat through.
    const TelegramRow* chat = webhook == nullptr && settings.selected_telegram &&
                                      *settings.selected_telegram < form.telegram.size()
                                  ? &form.telegram[*settings.selected_telegram]
                                  : nullptr;
    // The three conditions exclude each other, so exactly one of the editors and the hint is
    // visible.
    set_visible(webhook_editor_, webhook != nullptr);
    set_visible(telegram_editor_, chat != nullptr);
    set_visible(hint_, webhook == nullptr && chat == nullptr);
    hint_->sync(quillet::tr("Select a webhook or a Telegram chat, or add one."));
    // Only the editor on show is filled. A hidden one keeps the texts of its last channel until a
    // later sync shows and refills it in the same call.
    if (webhook != nullptr) {
        // One placeholder for each WebhookField, in its order. The loop runs over the fields and
        // not over this array, so a new field needs an entry here or the loop reads past its end.
        constexpr const char* kPlaceholders[] = {"https://hooks.example.com/quillet",
                                                 "optional HMAC secret", kEventsPlaceholder,
                                                 "5000"};
        for (std::size_t i = 0; i < webhook_fields_.size(); ++i) {
            // The cast relies on the enumerators counting up from 0 without gaps.
            const auto f = static_cast<WebhookField>(i);
            webhook_fields_[i]->sync(webhook_field_caption(f), kPlaceholders[i],
                                     webhook_field_text(*webhook, f), "");
        }
        webhook_enabled_->sync(quillet::tr("Channel enabled"), webhook->enabled);
    }
    if (chat != nullptr) {
        // In TelegramField order, so the shared events text is entry 3 here but 2 for a webhook.
        // The API base is passed as a bare pointer without its length and therefore has to end in
        // a zero character.
        constexpr const char* kPlaceholders[] = {"908172:QWZ-RTY",
                                                 "-1001234567890",
                                                 "optional topic id",
                                                 kEventsPlaceholder,
                                                 "only this label",
                                                 kTelegramApiBase.data(),
                                                 "5000"};
        for (std::size_t i = 0; i < telegram_fields_.size(); ++i) {
            const auto f = static_cast<TelegramField>(i);
            telegram_fields_[i]->sync(telegram_field_caption(f), kPlaceholders[i],
                                      telegram_field_text(*chat, f), "");
        }
        telegram_enabled_->sync(quillet::tr("Channel enabled"), chat->enabled);
    }
}

void NotificationsView::sync_digest(const NotifyForm& form) {
    digest_heading_->sync(quillet::tr("Digest and quiet hours (Telegram only)"));
    // In DigestField order, which the form lays out as {0, 1}, {2, 3, 4} and {5}: the two numbers
    // share the first line, the two times and the time zone the second, and the label has the
    // last.
    constexpr const char* kDigestPlaceholders[] = {
        "10", "30", "23:00", "07:00", "Europe/Budapest", "only this label"};
    for (std::size_t i = 0; i < digest_fields_.size(); ++i) {
        const auto f = static_cast<DigestField>(i);
        digest_fields_[i]->sync(digest_field_caption(f), kDigestPlaceholders[i],
                                digest_field_text(form, f), "");
    }
}

}  // namespace quillet::view
