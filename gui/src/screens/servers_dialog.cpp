// The Servers dialog's list of saved servers, the editor card and the status row.
#include "screens/servers_dialog.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

#include "format/format.hpp"
#include "quillet/i18n/i18n.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// A long server name is elided at this width, so the URL beside it keeps its room.
constexpr int kServerNameMaxWidthPx = 260;

// The glyph and label of a disabled compact button: the faint text colour drawn halfway to the
// background, so that a button that does nothing looks so in both themes.
Colour disabled_text_colour() {
    return mix(theme::text_faint(), theme::background(), 0.5f);
}

// The compact button of a list entry: glyph and label, both muted.
QPushButton* small_icon_button(char32_t code_point, const QString& label, Message message,
                               const Sink& sink, QWidget* parent, bool enabled = true) {
    auto* button = new QPushButton(parent);
    button->setEnabled(enabled);
    set_role(button, "close_button");
    button->setFocusPolicy(Qt::TabFocus);
    button->setObjectName(label.toLower());
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(5);
    auto* icon = icon_label(code_point, 10, button);
    auto* text = text_label(label, 11, QFont::Normal, button);
    for (QLabel* part : {icon, text}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        set_text_colour(part, enabled ? theme::text_muted() : disabled_text_colour());
        row->addWidget(part);
    }
    button->setMinimumSize(row->sizeHint());
    QObject::connect(button, &QPushButton::clicked, button,
                     [sink, message = std::move(message)] { sink(message); });
    return button;
}

bool same_status(const std::optional<DaemonStatus>& a, const std::optional<DaemonStatus>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->torrent_count == b->torrent_count && a->download_rate == b->download_rate &&
                  a->upload_rate == b->upload_rate && a->free_space_bytes == b->free_space_bytes);
}

}  // namespace

bool ServersDialog::Built::operator==(const Built& other) const {
    if (active != other.active || testing != other.testing || !(palette == other.palette) ||
        rows.size() != other.rows.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ServerRow& a = rows[i];
        const ServerRow& b = other.rows[i];
        if (a.name != b.name || a.server != b.server || a.error != b.error ||
            !same_status(a.status, b.status)) {
            return false;
        }
    }
    return true;
}

ServerRowView::ServerRowView(const ServerRow& row, std::size_t index, bool active, bool testing,
                             const Sink& sink, QWidget* parent)
    : QFrame(parent), name_(row.name) {
    set_role(this, "server_card");
    set_selected(this, active);
    setObjectName(QStringLiteral("server_row"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(9, 7, 9, 7);
    line->setSpacing(8);

    char32_t code_point = 0xF252;
    Colour state_colour = theme::warning();
    QString state_word = QStringLiteral("checking");
    QString detail = QStringLiteral("querying the daemon…");
    if (row.status) {
        code_point = 0xF058;
        state_colour = theme::success();
        state_word = QStringLiteral("available");
        const DaemonStatus& s = *row.status;
        detail = qstr(tr_fmt("{} torrents · ↓ {} · ↑ {} · {} free",
                             {std::to_string(s.torrent_count), format_rate(s.download_rate),
                              format_rate(s.upload_rate), format_bytes(s.free_space_bytes)}));
    } else if (row.error) {
        code_point = 0xF071;
        state_colour = theme::danger();
        state_word = QStringLiteral("error");
        detail = qstr(*row.error);
    }

    glyph_ = icon_label(code_point, 12, this);
    set_text_colour(glyph_, state_colour);
    line->addWidget(glyph_);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    auto* name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("server_name"));
    name->setFont(text_font(13, QFont::Medium));
    name->setMaximumWidth(kServerNameMaxWidthPx);
    name->set_full_text(qstr(row.name));
    set_text_colour(name, theme::text());
    auto* url = text_label(qstr(row.server), 11, QFont::Normal, this);
    url->setObjectName(QStringLiteral("server_url"));
    set_text_colour(url, theme::text_faint());
    // Long URLs and error texts are clipped by the row rather than widening the dialog.
    url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(name);
    first->addWidget(url, 1);
    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    auto* word = text_label(state_word, 11, QFont::Normal, this);
    word->setObjectName(QStringLiteral("state_word"));
    set_text_colour(word, state_colour);
    // A daemon's error text, elided at the row's width; its tooltip shows it whole.
    auto* detail_label = new ElidedLabel(11, QFont::Normal, this);
    detail_label->set_full_text(detail);
    detail_label->setObjectName(QStringLiteral("detail"));
    set_text_colour(detail_label, theme::text_muted());
    detail_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    second->addWidget(word);
    second->addWidget(detail_label, 1);
    texts->addLayout(first);
    texts->addLayout(second);
    line->addLayout(texts, 1);

    // A test on its way may connect the window itself; another connection waits for it.
    line->addWidget(
        small_icon_button(0xF04B, active ? QStringLiteral("Reconnect") : QStringLiteral("Connect"),
                          Message::ConnectServerClicked{row.name}, sink, this, !testing));
    line->addWidget(small_icon_button(0xF304, QStringLiteral("Edit"),
                                      Message::EditServerClicked{index}, sink, this));
    QPushButton* remove = small_icon_button(0xF2ED, QStringLiteral("Delete"),
                                            Message::DeleteServerClicked{row.name}, sink, this);
    set_deletes_row(remove);
    line->addWidget(remove);
}

ServersDialog::ServersDialog(const Sink& sink, QWidget* parent) : QWidget(parent), sink_(sink) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("server_list"));
    list->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    rows_->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* card = new QFrame(this);
    set_role(card, "card");
    auto* card_column = new QVBoxLayout(card);
    card_column->setContentsMargins(10, 10, 10, 10);
    card_column->setSpacing(8);
    card_title_ = text_label(QString(), 13, QFont::DemiBold, card);
    card_column->addWidget(card_title_);

    const auto input = [this, card](const char* placeholder, ServerField field) {
        auto* edit = new QLineEdit(card);
        edit->setPlaceholderText(QString::fromUtf8(placeholder));
        edit->setFont(text_font(kDefaultTextSizePx));
        edit->setObjectName(QStringLiteral("server_field_%1").arg(static_cast<int>(field)));
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, field](const QString& text) {
            sink_(Message::ServerFieldChanged{field, text.toStdString()});
        });
        return edit;
    };
    name_ = input("Name", ServerField::Name);
    server_ = input("Server URL", ServerField::Server);
    ca_ = input("CA certificate (PEM path)", ServerField::Ca);
    token_ = input("API token", ServerField::Token);
    token_->setEchoMode(QLineEdit::Password);
    token_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    name_->setFixedWidth(220);
    token_->setFixedWidth(220);

    // Each input with its caption above it: the placeholders are gone once a field has a text.
    const auto captioned = [this, card](QLineEdit* edit, ServerField field) {
        auto* column = new QVBoxLayout();
        column->setSpacing(3);
        auto* caption = text_label(QString(), 11, QFont::Normal, card);
        caption->setObjectName(QStringLiteral("server_caption_%1").arg(static_cast<int>(field)));
        caption->setBuddy(edit);
        captions_[static_cast<int>(field)] = caption;
        column->addWidget(caption);
        column->addWidget(edit);
        return column;
    };
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    first->addLayout(captioned(name_, ServerField::Name));
    first->addLayout(captioned(server_, ServerField::Server), 1);
    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    second->addLayout(captioned(ca_, ServerField::Ca), 1);
    second->addLayout(captioned(token_, ServerField::Token));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    test_ = text_button(
        QStringLiteral("Test && save"), [] { return Message(Message::TestAndSaveClicked{}); },
        sink_, card);
    test_->setObjectName(QStringLiteral("test_and_save"));
    auto* fresh = text_button(
        QStringLiteral("New"), [] { return Message(Message::NewServerClicked{}); }, sink_, card);
    fresh->setObjectName(QStringLiteral("new_server"));
    auto* refresh = text_button(
        QStringLiteral("Refresh"), [] { return Message(Message::OpenServers{}); }, sink_, card);
    refresh->setObjectName(QStringLiteral("refresh_servers"));
    buttons->addWidget(test_);
    buttons->addWidget(fresh);
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    card_column->addLayout(first);
    card_column->addLayout(second);
    card_column->addLayout(buttons);
    column->addWidget(card);

    auto* status_row = new QHBoxLayout();
    status_row->setSpacing(8);
    status_ = new ElidedLabel(11, QFont::Normal, this);
    status_->setObjectName(QStringLiteral("server_status"));
    auto* close = text_button(
        QStringLiteral("Close"), [] { return Message(Message::CloseDialog{}); }, sink_, this);
    close->setObjectName(QStringLiteral("close_servers"));
    status_row->addWidget(status_, 1);
    status_row->addWidget(close);
    column->addLayout(status_row);
}

void ServersDialog::rebuild_rows(const App& app) {
    // A probe's answer rebuilds the rows under the keyboard: the focus comes back to the same
    // button of the same server. When that server is gone (its Delete was pressed), the focus
    // goes to the Edit of the server now in its place, never to that server's Delete: Delete
    // asks nothing, so a second Enter must not delete the next server.
    struct Focused {
        int at = 0;
        std::string name;
        QString button;
    };
    std::optional<Focused> focused;
    for (int i = 0; i + 1 < rows_->count(); ++i) {
        auto* row = static_cast<ServerRowView*>(rows_->itemAt(i)->widget());
        if (QWidget* f = QApplication::focusWidget(); row && f && row->isAncestorOf(f)) {
            focused = Focused{i, row->name(), f->objectName()};
        }
    }
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (std::size_t i = 0; i < app.server_rows.size(); ++i) {
        const ServerRow& row = app.server_rows[i];
        // Current is the server the window is on, not merely the one saved as active.
        const bool active = app.connection_profile == row.name;
        auto* view = new ServerRowView(row, i, active, app.server_test_in_flight, sink_);
        rows_->insertWidget(static_cast<int>(i), view);
        view->show();
    }
    if (!focused) {
        return;
    }
    const int rows = rows_->count() - 1;
    QWidget* same = nullptr;
    for (int i = 0; i < rows; ++i) {
        auto* row = static_cast<ServerRowView*>(rows_->itemAt(i)->widget());
        if (row->name() == focused->name) {
            same = row;
        }
    }
    QWidget* target = name_;
    if (same != nullptr) {
        auto* button = same->findChild<QPushButton*>(focused->button);
        target = button && button->isEnabled()
                     ? button
                     : same->findChild<QPushButton*>(QStringLiteral("edit"));
    } else if (rows > 0) {
        target = rows_->itemAt(std::min(focused->at, rows - 1))
                     ->widget()
                     ->findChild<QPushButton*>(QStringLiteral("edit"));
    }
    if (target != nullptr) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void ServersDialog::sync(const App& app) {
    Built now{app.server_rows, app.connection_profile, app.server_test_in_flight, theme::palette()};
    if (!built_ || !(*built_ == now)) {
        rebuild_rows(app);
        built_ = std::move(now);
    }
    set_text(card_title_, qstr(quillet::tr("Add / edit server")));
    const std::string_view captions[] = {quillet::tr("Name"), quillet::tr("Server URL"),
                                         quillet::tr("CA certificate (PEM path)"),
                                         quillet::tr("API token")};
    for (int field = 0; field < 4; ++field) {
        set_text(captions_[field], qstr(captions[field]));
        set_text_colour(captions_[field], theme::text_muted());
    }
    set_text(name_, app.server_form.name);
    set_text(server_, app.server_form.server);
    set_text(ca_, app.server_form.ca);
    set_text(token_, app.server_form.token);
    status_->set_full_text(qstr(app.server_status));
    set_text_colour(status_, app.server_status_failed ? theme::danger() : theme::text_faint());
    test_->setEnabled(!app.server_test_in_flight);
    set_text_colour(card_title_, theme::text());
}

QWidget* ServersDialog::first_field() const {
    return name_;
}

}  // namespace quillet::view
