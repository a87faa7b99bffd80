// The Notifications tab: the channel lists, the selected channel's editor, the digest block and
// the outbox line with the test delivery.
#include "view/settings/notifications_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/notify_form.hpp"
#include "view/fonts.hpp"
#include "view/styles.hpp"

namespace quillet::view {
namespace {

// Shows the notification settings as two channel lists beside one editor area and turns edits and
// presses into messages. The constructor builds the widgets once, both editors included, and
// leaves the channel rows to sync. sync copies the App state into the widgets: it matches the row
// count to the form, picks the one editor to show and fills its fields. Fields are tied to their
// enums by array index, so the widget arrays, the enumerators and the placeholder tables must keep
// the same order. A press or edit goes out through the sink and comes back with the next sync.
constexpr const char* kEventsPlaceholder = "finished, error (empty = all)";

// The row has no parent yet; the caller must add it to another layout, which then owns it.
QHBoxLayout* bare_row(int spacing) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Installs the layout on the widget, which can hold just one, so this is called once per widget.
QVBoxLayout* bare_column(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

std::string subtitle_of(const std::string& events, bool enabled) {
    std::string text = trim_whitespace(events).empty() ? "all events" : events;
    return enabled ? text : text + " \u00b7 disabled";
}

// Keeps one list entry per channel: rows are added or dropped at the end, then synced.
template <class Make>
void resize_rows(std::vector<ChannelListRow*>& rows, QVBoxLayout* column, std::size_t count,
                 Make make) {
    // At most one of the two loops runs. Going from 4 rows to 2 drops rows 3 and 2 in that order,
    // so the rows left keep their indices.
    while (rows.size() > count) {
        ChannelListRow* row = rows.back();
        // The row leaves the layout and the screen at once, though the object lives until the
        // event loop deletes it. Without a parent, only deleteLater still sees to its end.
        column->removeWidget(row);
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();  // it may be the button being clicked
        rows.pop_back();
    }
    while (rows.size() < count) {
        // The size before the push is the new row's index, and make builds it into the row's
        // message for good. A row must therefore never move to another position.
        ChannelListRow* row = make(rows.size());
        // Goes in before the column's last item, the closing stretch; with 2 rows the count is 3
        // and the index 2.
        column->insertWidget(column->count() - 1, row);
        rows.push_back(row);
    }
}

}  // namespace

ChannelListRow::ChannelListRow(Message message, const Sink& sink, QWidget* parent)
    : QPushButton(parent) {
    set_role(this, "list_row");
    auto* column = bare_column(this, 2);
    // Has to follow bare_column, which sets the margins to 0.
    column->setContentsMargins(8, 5, 8, 5);
    title_ = text_label(QString(), 12, QFont::Normal, this);
    subtitle_ = text_label(QString(), 10, QFont::Normal, this);
    for (QLabel* label : {title_, subtitle_}) {
        // An ignored width keeps a long title from widening the row; the label takes whatever
        // width the list gives.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Mouse events pass through the labels, so a press on the text acts on the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt sizes a button by its own text and icon, and this one has neither, so the column's height
    // is set as the minimum by hand.
    setMinimumHeight(column->sizeHint().height());
    QObject::connect(this, &QPushButton::clicked, this,
                     [sink, message = std::move(message)] { sink(message); });
}

// Only the title's colour follows the selection; the subtitle stays faint. The row's message is
// not touched, so sync may change what a row shows but not which index it sends.
void ChannelListRow::sync(const std::string& title, const std::string& subtitle, bool selected) {
    set_text(title_, qstr(title));
    set_text(subtitle_, qstr(subtitle));
    set_text_colour(title_, selected ? theme::text() : theme::text_muted());
    set_text_colour(subtitle_, theme::text_faint());
    set_selected(this, selected);
}

NotificationsView::NotificationsView(const Sink& sink, QWidget* parent)
    : SectionView(parent), sink_(sink) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The two channel lists.
    auto* lists = new QWidget(this);
    lists->setFixedWidth(320);
    QVBoxLayout* list_column = bare_column(lists, 6);
    // Builds one list's header and stores its three widgets in the members passed by reference. It
    // captures the constructor's locals by reference, so it is for use in here only; the button
    // handlers copy their messages and outlive it. Heading and Add stay blank until the first
    // sync, while Remove gets its text here.
    const auto header = [&](ToneLabel*& heading, QPushButton*& add, QPushButton*& remove,
                            Message add_message, Message remove_message, const char* name) {
        QHBoxLayout* line = bare_row(8);
        heading = new ToneLabel(12, QFont::DemiBold, theme::text, lists);
        add = text_button(
            QString(), [add_message] { return add_message; }, sink, lists);
        add->setObjectName(QStringLiteral("add_%1").arg(QLatin1String(name)));
        remove = text_button(
            QStringLiteral("Remove"), [remove_message] { return remove_message; }, sink, lists);
        remove->setObjectName(QStringLiteral("remove_%1").arg(QLatin1String(name)));
        line->addWidget(heading, 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(add, 0, Qt::AlignVCenter);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        list_column->addLayout(line);
    };
    header(webhooks_heading_, add_webhook_, remove_webhook_, Message::AddWebhookClicked{},
           Message::RemoveWebhookClicked{}, "webhook");
    // scroll_list sets webhook_column_, into which sync later inserts the rows. Both lists have
    // stretch 1 and so share the height equally.
    list_column->addWidget(scroll_list(lists, webhook_column_, 2), 1);
    header(telegram_heading_, add_telegram_, remove_telegram_, Message::AddTelegramClicked{},
           Message::RemoveTelegramClicked{}, "telegram");
    list_column->addWidget(scroll_list(lists, telegram_column_, 2), 1);
    row->addWidget(lists);

    // The switch, the editor and digest, the outbox line.
    auto* right = new QWidget(this);
    QVBoxLayout* right_column = bare_column(right, 8);
    right_column->setContentsMargins(12, 0, 12, 0);
    enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::NotificationsEnabledToggled{on}); }, sink, right);
    enabled_->setObjectName(QStringLiteral("notify_enabled"));
    right_column->addWidget(enabled_);
    QVBoxLayout* body = nullptr;
    // Sets body through its reference; the pointer is null before this call.
    QScrollArea* scroll = scroll_list(right, body, 10);
    QWidget* body_widget = scroll->widget();
    body_widget->setMaximumWidth(560);
    right_column->addWidget(scroll, 1);
    // Copies the pointer, so the lambda must be defined after scroll_list has set it. Each widget
    // goes in before the last item, which makes the order of calls the order on the page: webhook
    // editor, Telegram editor, hint, digest.
    const auto add_body = [body](QWidget* widget) {
        body->insertWidget(body->count() - 1, widget);
    };

    // Makes a field whose input can be found by name, such as "webhook_field_2" for index 2. The
    // field is not placed yet; the caller adds it to a layout.
    const auto field = [&](QWidget* owner, auto make_message, int index, const char* name) {
        auto* input = new LabeledField(make_message, sink, owner);
        input->input()->setObjectName(
            QStringLiteral("%1_field_%2").arg(QLatin1String(name)).arg(index));
        return input;
    };
    webhook_editor_ = new QWidget(body_widget);
    QVBoxLayout* webhook_column = bare_column(webhook_editor_, 8);
    for (std::size_t i = 0; i < webhook_fields_.size(); ++i) {
        // The index is taken as the enum value, and f is captured by value so that each field
        // keeps its own while i runs on.
        const auto f = static_cast<WebhookField>(i);
        webhook_fields_[i] = field(
            webhook_editor_,
            [f](std::string text) {
                return Message(Message::WebhookFieldChanged{f, std::move(text)});
            },
            static_cast<int>(i), "webhook");
    }
    // Index 1 is the HMAC secret, as its placeholder in sync tells; a new order of the enum has to
    // be followed here and in the layout below.
    webhook_fields_[1]->make_secret();
    webhook_column->addWidget(webhook_fields_[0]);
    webhook_column->addWidget(webhook_fields_[1]);
    // Fields 2 and 3 share a line in equal halves.
    QHBoxLayout* webhook_pair = bare_row(8);
    webhook_pair->addWidget(webhook_fields_[2], 1);
    webhook_pair->addWidget(webhook_fields_[3], 1);
    webhook_column->addLayout(webhook_pair);
    webhook_enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::WebhookEnabledToggled{on}); }, sink,
        webhook_editor_);
    webhook_enabled_->setObjectName(QStringLiteral("webhook_enabled"));
    webhook_column->addWidget(webhook_enabled_);
    // Both editors stay in the column all the time; sync shows one at most, and a hidden widget
    // takes no room.
    add_body(webhook_editor_);

    telegram_editor_ = new QWidget(body_widget);
    QVBoxLayout* telegram_column = bare_column(telegram_editor_, 8);
    for (std::size_t i = 0; i < telegram_fields_.size(); ++i) {
        const auto f = static_cast<TelegramField>(i);
        telegram_fields_[i] = field(
            telegram_editor_,
            [f](std::string text) {
                return Message(Message::TelegramFieldChanged{f, std::move(text)});
            },
            static_cast<int>(i), "telegram");
    }
    telegram_fields_[0]->make_secret();
    // Sets two fields side by side at equal width. The line has no parent until addLayout takes
    // it; the digest block uses this too.
    const auto pair = [](LabeledField* a, LabeledField* b) {
        QHBoxLayout* line = bare_row(8);
        line->addWidget(a, 1);
        line->addWidget(b, 1);
        return line;
    };
    telegram_column->addWidget(telegram_fields_[0]);
    telegram_column->addLayout(pair(telegram_fields_[1], telegram_fields_[2]));
    telegram_column->addWidget(telegram_fields_[3]);
    // The places on the page differ from the enum order: 6 stands beside 4, and 5 gets the line
    // below. Names, messages and placeholders still go by the index.
    telegram_column->addLayout(pair(telegram_fields_[4], telegram_fields_[6]));
    telegram_column->addWidget(telegram_fields_[5]);
    telegram_enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::TelegramEnabledToggled{on}); }, sink,
        telegram_editor_);
    telegram_enabled_->setObjectName(QStringLiteral("telegram_enabled"));
    telegram_column->addWidget(telegram_enabled_);
    add_body(telegram_editor_);

    hint_ = new ToneLabel(12, QFont::Normal, theme::text_faint, body_widget);
    hint_->setObjectName(QStringLiteral("channel_hint"));
    // One line in Hungarian is wider than the page: unwrapped, it widened the column and pushed
    // the digest fields past its right edge.
    hint_->setWordWrap(true);
    add_body(hint_);

    auto* digest = new QWidget(body_widget);
    QVBoxLayout* digest_column = bare_column(digest, 6);
    digest_heading_ = new ToneLabel(11, QFont::Normal, theme::text_faint, digest);
    digest_heading_->setWordWrap(true);
    digest_column->addWidget(digest_heading_);
    for (std::size_t i = 0; i < digest_fields_.size(); ++i) {
        const auto f = static_cast<DigestField>(i);
        digest_fields_[i] = field(
            digest,
            [f](std::string text) {
                return Message(Message::DigestFieldChanged{f, std::move(text)});
            },
            static_cast<int>(i), "digest");
    }
    digest_column->addLayout(pair(digest_fields_[0], digest_fields_[1]));
    QHBoxLayout* quiet = bare_row(8);
    // By their placeholders these three are two times of day and a time zone; they share one line,
    // and field 5 follows on its own.
    for (std::size_t i = 2; i <= 4; ++i) {
        quiet->addWidget(digest_fields_[i], 1);
    }
    digest_column->addLayout(quiet);
    digest_column->addWidget(digest_fields_[5]);
    add_body(digest);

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
    // Added to the right column and not to the scrolled body, so the outbox line and Test stay in
    // view while the editor scrolls.
    right_column->addLayout(status_row);
    row->addWidget(right, 1);
}

// Brings every visible part in line with the state and sends no message itself. Rows are resized
// before they are filled, and the selection is resolved to pointers before the editors are. The
// pointers reach into the form and serve only within this call.
void NotificationsView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    const NotifyForm& form = settings.notify;
    const bool busy = settings.busy;

    webhooks_heading_->sync(quillet::tr("Webhooks"));
    telegram_heading_->sync("Telegram");
    const QString add = qstr(quillet::tr("Add"));
    for (QPushButton* button : {add_webhook_, add_telegram_}) {
        // An unchanged label is not set again, which spares the button a new layout on each sync.
        if (button->text() != add) {
            button->setText(add);
        }
        set_enabled(button, !busy);
    }
    // Each list's Remove follows its own selection; Add needs none. While busy, all four are off.
    set_enabled(remove_webhook_, settings.selected_webhook.has_value() && !busy);
    set_enabled(remove_telegram_, settings.selected_telegram.has_value() && !busy);

    // Must come before the loop, which indexes webhook_rows_ by the form's positions. New rows get
    // as parent the widget that the column is laid out in.
    resize_rows(webhook_rows_, webhook_column_, form.webhooks.size(), [this](std::size_t i) {
        return new ChannelListRow(Message::WebhookSelected{i}, sink_,
                                  webhook_column_->parentWidget());
    });
    for (std::size_t i = 0; i < form.webhooks.size(); ++i) {
        const WebhookRow& row = form.webhooks[i];
        webhook_rows_[i]->setObjectName(QStringLiteral("webhook_row_%1").arg(i));
        // The selection is an optional compared with an index: an empty one equals no index, so no
        // row is highlighted then.
        webhook_rows_[i]->sync(
            webhook_title(row),
            subtitle_of(webhook_field_text(row, WebhookField::Events), row.enabled),
            settings.selected_webhook == i);
    }
    // The same steps as for the webhooks, with the index counted within the Telegram list.
    resize_rows(telegram_rows_, telegram_column_, form.telegram.size(), [this](std::size_t i) {
        return new ChannelListRow(Message::TelegramSelected{i}, sink_,
                                  telegram_column_->parentWidget());
    });
    for (std::size_t i = 0; i < form.telegram.size(); ++i) {
        const TelegramRow& row = form.telegram[i];
        const std::string_view chat =
            trim_whitespace(telegram_field_text(row, TelegramField::ChatId));
        telegram_rows_[i]->setObjectName(QStringLiteral("telegram_row_%1").arg(i));
        telegram_rows_[i]->sync(
            chat.empty() ? "(no chat id)" : std::string(chat),
            subtitle_of(telegram_field_text(row, TelegramField::Events), row.enabled),
            settings.selected_telegram == i);
    }

    enabled_->sync(quillet::tr("Notifications enabled"), form.enabled);
    // A selection past the end counts as none: index 2 with two webhooks gives a null pointer
    // instead of a read beyond the list.
    const WebhookRow* webhook =
        settings.selected_webhook && *settings.selected_webhook < form.webhooks.size()
            ? &form.webhooks[*settings.selected_webhook]
            : nullptr;
    // The webhook goes first: a Telegram selection is looked at only when no webhook could be
    // resolved, so with both set the webhook editor shows.
    const TelegramRow* chat = webhook == nullptr && settings.selected_telegram &&
                                      *settings.selected_telegram < form.telegram.size()
                                  ? &form.telegram[*settings.selected_telegram]
                                  : nullptr;
    // Exactly one of the three is visible, as chat is null whenever webhook is not, and the hint
    // needs both to be null.
    set_visible(webhook_editor_, webhook != nullptr);
    set_visible(telegram_editor_, chat != nullptr);
    set_visible(hint_, webhook == nullptr && chat == nullptr);
    hint_->sync(quillet::tr("Select a webhook or a Telegram chat, or add one."));
    if (webhook != nullptr) {
        // One placeholder per field in the order of WebhookField; the loop reads as many as there
        // are fields, so a new field needs an entry here. The fields are synced only while a
        // webhook is shown, and a hidden editor keeps its last texts.
        constexpr const char* kPlaceholders[] = {"https://hooks.example.com/quillet",
                                                 "optional HMAC secret", kEventsPlaceholder,
                                                 "5000"};
        for (std::size_t i = 0; i < webhook_fields_.size(); ++i) {
            const auto f = static_cast<WebhookField>(i);
            webhook_fields_[i]->sync(webhook_field_caption(f), kPlaceholders[i],
                                     webhook_field_text(*webhook, f), "");
        }
        webhook_enabled_->sync(quillet::tr("Channel enabled"), webhook->enabled);
    }
    if (chat != nullptr) {
        // Again one entry per field, here in the order of TelegramField. Of kTelegramApiBase only
        // the pointer is passed on, without a length, so its text must end with a null character.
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

    digest_heading_->sync(quillet::tr("Digest and quiet hours (Telegram only)"));
    constexpr const char* kDigestPlaceholders[] = {
        "10", "30", "23:00", "07:00", "Europe/Budapest", "only this label"};
    // The digest belongs to the form as a whole, so its fields are synced whatever is selected.
    for (std::size_t i = 0; i < digest_fields_.size(); ++i) {
        const auto f = static_cast<DigestField>(i);
        digest_fields_[i]->sync(digest_field_caption(f), kDigestPlaceholders[i],
                                digest_field_text(form, f), "");
    }

    const std::optional<NotifyStatus>& status = settings.notify_status;
    outbox_->sync(status ? "outbox: " + std::to_string(status->pending) + " pending \u00b7 " +
                               std::to_string(status->dead) + " dead \u00b7 " +
                               std::to_string(status->channels) + " channel(s)"
                         : std::string("outbox: -"));
    // Test depends on busy alone, not on a selection or the enabled switch.
    set_enabled(test_, !busy);
}

}  // namespace quillet::view
