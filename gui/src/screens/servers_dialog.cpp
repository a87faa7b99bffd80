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
#include "widgets/scrolled_focus.hpp"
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

// Two absent statuses are equal, and one absent against one present is a difference. The last test
// reads a and b only once both are known to be present. The four values compared are the ones a
// row prints in its detail text, so two statuses that would print the same numbers count as equal.
bool same_status(const std::optional<DaemonStatus>& a, const std::optional<DaemonStatus>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->torrent_count == b->torrent_count && a->download_rate == b->download_rate &&
                  a->upload_rate == b->upload_rate && a->free_space_bytes == b->free_space_bytes);
}

}  // namespace

// Tells whether the rows would be drawn from the same input as last time. The sizes are compared
// before the loop, because the loop indexes both lists with one counter. Rows are matched by
// position, so the same servers in another order are a difference.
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

// Lays out the widgets of one row but leaves its texts and state colours empty: sync() fills them,
// so a new row must be synced before it is seen. The messages of the three buttons are built here
// from the server's name and are not replaced later. A row therefore serves one server name for
// its whole life, and a changed name needs a new row.
ServerRowView::ServerRowView(const ServerRow& row, const Sink& sink, QWidget* parent)
    : QFrame(parent), name_(row.name) {
    set_role(this, "server_card");
    setObjectName(QStringLiteral("server_row"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(9, 7, 9, 7);
    line->setSpacing(8);

    glyph_ = icon_label(0xF252, 12, this);
    line->addWidget(glyph_);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    name_label_ = new ElidedLabel(this);
    name_label_->setObjectName(QStringLiteral("server_name"));
    name_label_->setFont(text_font(13, QFont::Medium));
    name_label_->setMaximumWidth(kServerNameMaxWidthPx);
    url_ = text_label(QString(), 11, QFont::Normal, this);
    url_->setObjectName(QStringLiteral("server_url"));
    // Long URLs and error texts are clipped by the row rather than widening the dialog.
    url_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(name_label_);
    first->addWidget(url_, 1);
    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    word_ = text_label(QString(), 11, QFont::Normal, this);
    word_->setObjectName(QStringLiteral("state_word"));
    // A daemon's error text, elided at the row's width; its tooltip shows it whole.
    detail_ = new ElidedLabel(11, QFont::Normal, this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    second->addWidget(word_);
    second->addWidget(detail_, 1);
    texts->addLayout(first);
    texts->addLayout(second);
    line->addLayout(texts, 1);

    connect_ = small_button(0xF04B, Message::ConnectServerClicked{row.name}, sink);
    edit_ = small_button(0xF304, Message::EditServerClicked{row.name}, sink);
    delete_ = small_button(0xF2ED, Message::DeleteServerClicked{row.name}, sink);
    set_deletes_row(delete_.button);
    for (const SmallButton* button : {&connect_, &edit_, &delete_}) {
        line->addWidget(button->button);
    }
}

// The click handler holds its own sink and message, and passes the message on without moving it,
// so the button can be pressed again and again. With the button as the connection's context
// object, the connection ends when the button is destroyed.
ServerRowView::SmallButton ServerRowView::small_button(char32_t code_point, Message message,
                                                       const Sink& sink) {
    // The compact button of a list entry: glyph and label, both muted.
    SmallButton made;
    made.button = new QPushButton(this);
    set_role(made.button, "close_button");
    // Tab reaches the button, but a mouse click on it does not take the keyboard focus.
    made.button->setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(made.button);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(5);
    made.glyph = icon_label(code_point, 10, made.button);
    made.label = text_label(QString(), 11, QFont::Normal, made.button);
    for (QLabel* part : {made.glyph, made.label}) {
        // The glyph and the label lie over the button's face; mouse events go through them to the
        // button, which then handles hover and press over its whole area.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(part);
    }
    QObject::connect(made.button, &QPushButton::clicked, made.button,
                     [sink, message = std::move(message)] { sink(message); });
    return made;
}

// The object name is the label in lower case, such as "reconnect" or "edit".
// ServersDialog::rebuild_rows() finds buttons by these names, "edit" among them, so changing or
// translating a label passed in here would break that lookup.
void ServerRowView::sync_button(const SmallButton& button, const QString& label, bool busy) {
    const QString name = label.toLower();
    if (button.button->objectName() != name) {
        button.button->setObjectName(name);
    }
    set_text(button.label, label);
    set_busy(button.button, true, busy);
    for (QLabel* part : {button.glyph, button.label}) {
        set_text_colour(part, busy ? disabled_text_colour() : theme::text_muted());
    }
    if (QLayout* row = button.button->layout()) {
        // A push button takes its size hint from its own text, which is empty here, so the size
        // has to come from the layout inside it. It is measured after the label is set, since
        // "Reconnect" is wider than "Connect". A glyph 10 wide and a label 40 wide give 8 + 10 + 5
        // + 40 + 8 = 71 pixels.
        const QSize fits = row->sizeHint();
        if (button.button->minimumSize() != fits) {
            button.button->setMinimumSize(fits);
        }
    }
}

void ServerRowView::sync(const ServerRow& row, bool active, bool testing) {
    set_selected(this, active);
    // These starting values describe a server with neither an answer nor an error yet. A status
    // replaces them, and an error does so only when there is no status, so a row holding both
    // shows as available.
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
    set_text(glyph_, glyph(code_point));
    set_text_colour(glyph_, state_colour);
    name_label_->set_full_text(qstr(row.name));
    set_text_colour(name_label_, theme::text());
    set_text(url_, qstr(row.server));
    set_text_colour(url_, theme::text_faint());
    set_text(word_, state_word);
    set_text_colour(word_, state_colour);
    detail_->set_full_text(detail);
    set_text_colour(detail_, theme::text_muted());
    // A test on its way may connect the window itself; another connection waits for it.
    sync_button(connect_, active ? QStringLiteral("Reconnect") : QStringLiteral("Connect"),
                testing);
    // Edit and Delete stay usable during a test. The focus handling in rebuild_rows() relies on
    // this for Edit, which it falls back to when the button it wanted is disabled.
    sync_button(edit_, QStringLiteral("Edit"), false);
    sync_button(delete_, QStringLiteral("Delete"), false);
}

// Builds the fixed parts: the empty list, the editor card and the status row. No server rows are
// made here; the first sync() adds them. User input leaves through the sink as messages, and what
// the widgets show comes back through sync().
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
    // The stretch keeps a short list at the top. It stays the last item of this layout for good,
    // so the number of rows is count() - 1, and loops over the rows stop before it because it has
    // no widget.
    rows_->addStretch(1);
    scroll->setWidget(list);
    // A row's button scrolled out of view is held by the list, never pressed unseen.
    hold_scrolled_focus(scroll);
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
        // textEdited reports the user's edits but not text set from code, so a text written by
        // sync() does not come back as a ServerFieldChanged message.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, field](const QString& text) {
            sink_(Message::ServerFieldChanged{field, text.toStdString()});
        });
        return edit;
    };
    name_ = input("Name", ServerField::Name);
    server_ = input("Server URL", ServerField::Server);
    ca_ = input("CA certificate (PEM path)", ServerField::Ca);
    token_ = input("API token", ServerField::Token);
    // The echo mode masks the token on the screen; the hints on the next line ask input methods to
    // treat it as hidden text and to keep it out of word prediction.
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
        // The buddy ties the caption to its input, so that assistive tools can name the field by
        // it.
        caption->setBuddy(edit);
        // sync() fills these captions by the same index, in the order name, server URL, CA
        // certificate, token. The values of ServerField have to run from 0 to 3 in that order, or
        // a caption would stand over the wrong input.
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
    // A single ampersand in a button's text marks a shortcut letter; the doubled one is drawn as
    // one "&".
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
    // A new list of servers rebuilds the rows under the keyboard: the focus comes back to the
    // same button of the same server. When that server is gone (its Delete was pressed), the focus
    // goes to the Edit of the server now in its place, never to that server's Delete: Delete
    // asks nothing, so a second Enter must not delete the next server.
    struct Focused {
        int at = 0;
        std::string name;
        QString button;
    };
    // Stays empty when the keyboard is outside the list, for instance in the editor card; the
    // rebuild then leaves the focus alone. It must be recorded before the old rows are hidden,
    // because hiding a focused widget takes its focus away.
    std::optional<Focused> focused;
    for (int i = 0; i + 1 < rows_->count(); ++i) {
        auto* row = static_cast<ServerRowView*>(rows_->itemAt(i)->widget());
        if (QWidget* f = QApplication::focusWidget(); row && f && row->isAncestorOf(f)) {
            focused = Focused{i, row->name(), f->objectName()};
        }
    }
    // Takes the first item until only the stretch is left.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // deleteLater() destroys the row only once control is back in the event loop, so a row
            // whose own button led here is not destroyed during its click. Hiding it keeps it off
            // the screen until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting the item does not delete the
        // widget it held.
        delete item;
    }
    for (std::size_t i = 0; i < app.server_rows.size(); ++i) {
        // The row is made without a parent; inserting it into the layout gives it to the list
        // widget, which then owns it. Index i puts it after the earlier rows and before the
        // stretch.
        auto* view = new ServerRowView(app.server_rows[i], sink_);
        rows_->insertWidget(static_cast<int>(i), view);
    }
    // Fills the new rows and gives their buttons the object names that the search further down
    // needs.
    sync_rows(app);
    // Rows added to a parent already on the screen start out hidden, and a hidden widget cannot
    // take the focus at once, so they are shown before setFocus().
    for (int i = 0; i + 1 < rows_->count(); ++i) {
        rows_->itemAt(i)->widget()->show();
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
    // With no server left in the list, the keyboard goes to the name input of the editor card.
    QWidget* target = name_;
    if (same != nullptr) {
        // The button can be missing under its old name, as when "connect" has become "reconnect",
        // or be disabled by a running test. Either way Edit of the same server gets the focus.
        auto* button = same->findChild<QPushButton*>(focused->button);
        target = button && button->isEnabled()
                     ? button
                     : same->findChild<QPushButton*>(QStringLiteral("edit"));
    } else if (rows > 0) {
        // With three servers and the last one (index 2) gone, min(2, 1) picks index 1, the new
        // last row. With the first one gone, min(0, 1) picks index 0, the server that moved up.
        target = rows_->itemAt(std::min(focused->at, rows - 1))
                     ->widget()
                     ->findChild<QPushButton*>(QStringLiteral("edit"));
    }
    if (target != nullptr) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

// Expects the layout to hold one row per entry of server_rows, in the same order. Both callers see
// to that: rebuild_rows() has just inserted them, and sync() comes here directly only when the
// names match position by position.
void ServersDialog::sync_rows(const App& app) {
    for (std::size_t i = 0; i < app.server_rows.size(); ++i) {
        const ServerRow& row = app.server_rows[i];
        // Current is the server the window is on, not merely the one saved as active.
        const bool active = app.connection_profile == row.name;
        static_cast<ServerRowView*>(rows_->itemAt(static_cast<int>(i))->widget())
            ->sync(row, active, app.server_test_in_flight);
    }
}

// Updates the rows only when what they were last drawn from has changed. If the servers are the
// same, the existing row widgets are updated in place, which keeps the keyboard focus in them;
// otherwise they are replaced. The palette is part of the comparison because the rows' colours are
// set in code.
void ServersDialog::sync(const App& app) {
    Built now{app.server_rows, app.connection_profile, app.server_test_in_flight, theme::palette()};
    if (!built_ || !(*built_ == now)) {
        // Only the names and their order count here. A new status or error keeps the rows, while a
        // server added, removed, renamed or moved rebuilds them.
        const auto same_servers = [&] {
            if (!built_ || built_->rows.size() != now.rows.size()) {
                return false;
            }
            for (std::size_t i = 0; i < now.rows.size(); ++i) {
                if (built_->rows[i].name != now.rows[i].name) {
                    return false;
                }
            }
            return true;
        };
        if (same_servers()) {
            sync_rows(app);
        } else {
            rebuild_rows(app);
        }
        // Stored last, because same_servers() and rebuild_rows() belong to the change from the old
        // list to the new one, and now is empty of use after the move.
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
    // The form is not part of Built, so the inputs are set at each sync. What stands in them is
    // decided by server_form, not by the widgets.
    set_text(name_, app.server_form.name);
    set_text(server_, app.server_form.server);
    set_text(ca_, app.server_form.ca);
    set_text(token_, app.server_form.token);
    status_->set_full_text(qstr(app.server_status));
    set_text_colour(status_, app.server_status_failed ? theme::danger() : theme::text_faint());
    set_busy(test_, true, app.server_test_in_flight);
    set_text_colour(card_title_, theme::text());
}

QWidget* ServersDialog::first_field() const {
    return name_;
}

}  // namespace quillet::view
