// The modal dialog frame, the dialog layer and the certificate card.
#include "screens/dialogs.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "quillet/i18n/i18n.hpp"
#include "screens/servers_dialog.hpp"
#include "screens/settings/settings_page.hpp"
#include "screens/torrent_dialogs.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// Builds the modal dialogs, places them over the window, and fills the card that asks whether to
// trust a server certificate. DialogLayer::sync takes the state in: it gets or builds the frame of
// the open kind, restyles it, updates its content, moves it inside the window, shows it and, on
// opening, sets the keyboard focus. Input leaves as messages through the sink, and the effect
// comes back with a later sync. A frame is built the first time its kind opens and is kept after
// closing, so a content pointer is null until frame_for has run for that kind. The certificate
// card is not part of the layer and has its own sync.
constexpr float kBackdropAlpha = 0.45f;
constexpr int kCardWidthPx = 760;

// Each dialog's fixed frame.
Size dialog_size(DialogKind kind) {
    // A new kind needs a size here, or its frame is built with the 0 by 0 of the last return.
    switch (kind) {
        case DialogKind::Servers:
            return {880, 620};
        case DialogKind::Settings:
            return {900, 640};
        case DialogKind::AddTorrent:
            return {620, 470};
        case DialogKind::RemoveTorrents:
            return {480, 260};
        case DialogKind::SetLabel:
            return {420, 420};
        case DialogKind::RenameFile:
            return {560, 480};
    }
    return {0, 0};
}

// The title bar: a press starts the drag (the update step moves the dialog from pointer events).
class TitleBar final : public QFrame {
  public:
    TitleBar(const Sink& sink, QWidget* parent) : QFrame(parent), sink_(sink) {
        set_role(this, "dialog_title");
        setCursor(Qt::OpenHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The parent is the ModalFrame, so the message carries the whole dialog's size and not
            // the bar's: 880 by 620 for Servers. That is the size dialog_position needs to keep a
            // dragged dialog inside the window.
            const QWidget* frame = parentWidget();
            sink_(Message::DialogDragStarted{
                Size{static_cast<float>(frame->width()), static_cast<float>(frame->height())}});
        }
        // Accepted for the other buttons too. An ignored press would travel up the parents to the
        // DialogLayer, which sends Message::Ignore.
        event->accept();
    }

  private:
    // A copy, since the bar outlives the constructor call that received the reference.
    Sink sink_;
};

}  // namespace

// Translates on each call and caches nothing, so ModalFrame::sync_title can follow a language
// switch in a frame that was built earlier.
QString dialog_title(DialogKind kind) {
    switch (kind) {
        case DialogKind::Servers:
            return qstr(quillet::tr("Servers"));
        case DialogKind::Settings:
            return qstr(quillet::tr("Settings"));
        case DialogKind::AddTorrent:
            return qstr(quillet::tr("Add torrent"));
        case DialogKind::RemoveTorrents:
            return qstr(quillet::tr("Remove torrents"));
        case DialogKind::SetLabel:
            return qstr(quillet::tr("Set label"));
        case DialogKind::RenameFile:
            return qstr(quillet::tr("Rename file"));
    }
    return {};
}

// Half the free space centres the dialog, then the offset is added and the sum clamped to 0..free.
// With a window of 1000 x 700 and a dialog of 880 x 620 the free space is 120 x 80: a zero offset
// gives (60, 40), and an offset of (100, -50) gives (120, 0). A dialog larger than the window has
// no free space, so it sits at 0 and runs over the right or bottom edge.
Point dialog_position(Size window, Size dialog, Point offset) {
    const float free_x = std::max(window.width - dialog.width, 0.0f);
    const float free_y = std::max(window.height - dialog.height, 0.0f);
    return {std::min(std::max(free_x / 2 + offset.x, 0.0f), free_x),
            std::min(std::max(free_y / 2 + offset.y, 0.0f), free_y)};
}

// Cuts the text at its colons and joins the pieces again with a line break in place of the middle
// colon: "AA:BB:CC:DD" has four pieces, half is 2, and the result is "AA:BB", a line break,
// "CC:DD". A SHA-256 fingerprint of 32 pieces becomes two lines of 16. The pieces are views into
// the caller's text, so nothing is copied until the result is put together.
std::string split_fingerprint(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        // Without a further colon the rest of the text is the last piece. An empty text therefore
        // gives one empty piece, and a trailing colon adds an empty piece that counts towards the
        // even number.
        const std::size_t colon = text.find(':', start);
        pieces.push_back(
            text.substr(start, colon == std::string_view::npos ? text.npos : colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    if (pieces.size() < 2 || pieces.size() % 2 != 0) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size() + 1);
    const std::size_t half = pieces.size() / 2;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Tested before the colon case, because the middle piece also has i > 0 and would
        // otherwise get a colon. With at least two pieces half is 1 or more, so the result does
        // not begin with a line break.
        if (i == half) {
            result += '\n';
        } else if (i > 0) {
            result += ':';
        }
        result += pieces[i];
    }
    return result;
}

// Builds the title bar and an empty content column. The frame knows nothing of what it holds;
// DialogLayer::frame_for adds the widget of the kind through content().
ModalFrame::ModalFrame(DialogKind kind, const Sink& sink, QWidget* parent)
    : QFrame(parent), kind_(kind) {
    set_role(this, "dialog_box");
    const Size size = dialog_size(kind);
    setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* bar = new TitleBar(sink, this);
    title_bar_ = bar;
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(12, 8, 12, 8);
    title_ = text_label(dialog_title(kind), 15, QFont::DemiBold, bar);
    // Presses on the title text go straight to the bar below, so the text is part of the drag
    // handle.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* close = new QPushButton(glyph(0xF00D), bar);
    set_role(close, "close_button");
    close->setFont(icon_font(12));
    // A child widget inherits its parent's cursor, so without this the button would show the bar's
    // open hand.
    close->setCursor(Qt::ArrowCursor);
    // Keeps the button out of the Tab order and leaves the focus in the dialog's content when it
    // is clicked. It also means press_default does not meet it as the focused button.
    close->setFocusPolicy(Qt::NoFocus);
    close->setObjectName(QStringLiteral("dialog_close"));
    // The lambda holds its own copy of the sink, because it runs on clicks long after the
    // constructor's reference may be gone.
    QObject::connect(close, &QPushButton::clicked, close, [sink] { sink(Message::CloseDialog{}); });
    bar_row->addWidget(title_);
    bar_row->addStretch(1);
    bar_row->addWidget(close);
    column->addWidget(bar);

    auto* content_area = new QWidget(this);
    content_ = new QVBoxLayout(content_area);
    content_->setContentsMargins(14, 14, 14, 14);
    content_->setSpacing(10);
    // The stretch gives the content all the height the title bar leaves in the fixed frame.
    column->addWidget(content_area, 1);
}

void ModalFrame::sync_title() {
    set_text(title_, dialog_title(kind_));
}

DialogLayer::DialogLayer(const Sink& sink, QWidget* parent) : QWidget(parent), sink_(sink) {
    // The layer gets no background of its own, so the window stays visible through the translucent
    // black that paintEvent lays over it.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

// The kind's numeric value is the index into frames_, so it must stay within 0 to 5. The local is
// a reference to the array slot: assigning it stores the frame, and later calls return the same
// one. The layer is the parent of each frame and deletes it.
ModalFrame* DialogLayer::frame_for(DialogKind kind) {
    ModalFrame*& frame = frames_[static_cast<int>(kind)];
    if (!frame) {
        frame = new ModalFrame(kind, sink_, this);
        // Each case sets the pointer that sync and first_field dereference for that kind without a
        // null check, so a new kind needs a case in all three switches.
        switch (kind) {
            case DialogKind::Servers:
                servers_ = new ServersDialog(sink_, frame);
                frame->content()->addWidget(servers_);
                // Enter in the server editor tests and saves what was typed.
                if (auto* test =
                        servers_->findChild<QPushButton*>(QStringLiteral("test_and_save"))) {
                    set_default_button(test);
                }
                break;
            case DialogKind::AddTorrent:
                add_ = new AddTorrentDialog(sink_, frame);
                frame->content()->addWidget(add_);
                break;
            case DialogKind::RemoveTorrents:
                remove_ = new RemoveTorrentsDialog(sink_, frame);
                frame->content()->addWidget(remove_);
                break;
            case DialogKind::SetLabel:
                set_label_ = new SetLabelDialog(sink_, frame);
                frame->content()->addWidget(set_label_);
                break;
            case DialogKind::RenameFile:
                rename_ = new RenameFileDialog(sink_, frame);
                frame->content()->addWidget(rename_);
                break;
            case DialogKind::Settings:
                settings_ = new SettingsPage(sink_, frame);
                frame->content()->addWidget(settings_);
                break;
        }
    }
    return frame;
}

void DialogLayer::sync(const App& app) {
    // Closing hides the layer and keeps the frame and shown_, so the next opening reuses the built
    // widgets.
    if (!app.dialog) {
        if (isVisible()) {
            hide();
        }
        return;
    }
    ModalFrame* frame = frame_for(*app.dialog);
    // A dialog hidden during a theme change takes the new look as it is shown. Settings first
    // lets go of its hidden tabs' bodies, which take the look as they are built again.
    if (*app.dialog == DialogKind::Settings && settings_ != nullptr && !has_current_look(frame)) {
        settings_->release_hidden_bodies(app.settings.section);
    }
    restyle(frame);
    // Worked out before the lines below change shown_ and the visibility. It is true when the
    // layer was hidden or another dialog takes over, and false on the syncs in between, so those
    // do not pull the focus out of the field the user is typing in.
    const bool opening = !isVisible() || shown_ != frame || !frame->isVisible();
    if (shown_ != frame) {
        if (shown_) {
            // The frames are siblings in the layer, so the old one would stay on screen beside or
            // behind the new one.
            shown_->hide();
        }
        shown_ = frame;
    }
    frame->sync_title();
    switch (*app.dialog) {
        case DialogKind::Servers:
            servers_->sync(app);
            break;
        case DialogKind::AddTorrent:
            add_->sync(app);
            break;
        case DialogKind::RemoveTorrents:
            remove_->sync(app);
            break;
        case DialogKind::SetLabel:
            set_label_->sync(app);
            break;
        case DialogKind::RenameFile:
            rename_->sync(app);
            break;
        case DialogKind::Settings:
            settings_->sync(app);
            break;
    }
    // The position is worked out again on each sync from the layer's present size, so a dialog
    // stays inside a window that has become smaller.
    const Size window{static_cast<float>(width()), static_cast<float>(height())};
    const Size drawn{static_cast<float>(frame->width()), static_cast<float>(frame->height())};
    const Point at = dialog_position(window, drawn, app.dialog_offset);
    // The values are zero or more, so the cast rounds down: 60.5 becomes 60.
    const QPoint position(static_cast<int>(at.x), static_cast<int>(at.y));
    if (frame->pos() != position) {
        frame->move(position);
    }
    if (!frame->isVisible()) {
        frame->show();
    }
    // The frame is marked as shown first, so the dialog and its backdrop appear together. Raising
    // puts the layer above the window's other children.
    if (!isVisible()) {
        show();
        raise();
    }
    if (opening) {
        // The keyboard starts in the dialog: on its first field, or on the safe answer of a
        // question.
        if (QWidget* first = first_field(*app.dialog); first && first->isVisible()) {
            first->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Valid only for a kind whose frame exists. The call in sync comes after frame_for, which ensures
// that.
QWidget* DialogLayer::first_field(DialogKind kind) const {
    switch (kind) {
        case DialogKind::Servers:
            return servers_->first_field();
        case DialogKind::AddTorrent:
            return add_->first_field();
        case DialogKind::RemoveTorrents:
            return remove_->first_field();
        case DialogKind::SetLabel:
            return set_label_->first_field();
        case DialogKind::RenameFile:
            return rename_->first_field();
        case DialogKind::Settings:
            return settings_->first_field();
    }
    return nullptr;
}

// shown_ still points to the last frame after a close, so the visibility decides and not the
// pointer alone.
QWidget* DialogLayer::shown_frame() const {
    return isVisible() && shown_ && shown_->isVisible() ? shown_ : nullptr;
}

bool DialogLayer::press_default() {
    QWidget* frame = shown_frame();
    if (!frame) {
        return false;
    }
    const auto pressable = [](QPushButton* button) {
        return button && button->isVisible() && button->isEnabled();
    };
    // A focused button outside the dialog's frame does not count, and one that cannot be pressed
    // falls through to the search for the default button.
    if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        focused && frame->isAncestorOf(focused) && pressable(focused)) {
        focused->click();
        return true;
    }
    // The search covers all levels below the frame and takes the first match. A default button
    // that is hidden or disabled is passed over.
    for (QPushButton* button : frame->findChildren<QPushButton*>()) {
        if (is_default_button(button) && pressable(button)) {
            button->click();
            return true;
        }
    }
    return false;
}

// Also gets presses on parts of a dialog that do not handle them, because Qt hands an ignored
// press to the parent widget. Accepting it here keeps it from the main window.
void DialogLayer::mousePressEvent(QMouseEvent* event) {
    sink_(Message::Ignore{});
    event->accept();
}

void DialogLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, kBackdropAlpha));
}

// Creates the labels without text. The wording depends on the state and the language, so sync
// fills it in before the card is of use.
CertificateCard::CertificateCard(const Sink& sink, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QWidget(this);
    card_ = card;
    card->setFixedWidth(kCardWidthPx);
    outer->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    title_ = text_label(QString(), 22, QFont::Normal, card);
    explanation_ = text_label(QString(), kDefaultTextSizePx, QFont::Normal, card);
    explanation_->setWordWrap(true);
    server_caption_ = text_label(QString(), 12, QFont::Normal, card);
    server_ = text_label(QString(), kDefaultTextSizePx, QFont::Normal, card);
    server_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    presented_caption_ = text_label(QString(), 12, QFont::Normal, card);
    presented_ = new QLabel(card);
    // QLabel's default format guesses from the content and may render a text as markup. Plain text
    // shows the characters as they are.
    presented_->setTextFormat(Qt::PlainText);
    presented_->setFont(mono_font(12));
    presented_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    presented_->setObjectName(QStringLiteral("presented_fingerprint"));

    // Caption and value share one widget, so sync hides or shows both with one call.
    pinned_block_ = new QWidget(card);
    auto* pinned_column = new QVBoxLayout(pinned_block_);
    pinned_column->setContentsMargins(0, 0, 0, 0);
    pinned_column->setSpacing(4);
    pinned_caption_ = text_label(QString(), 12, QFont::Normal, pinned_block_);
    pinned_ = new QLabel(pinned_block_);
    pinned_->setTextFormat(Qt::PlainText);
    pinned_->setFont(mono_font(12));
    pinned_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pinned_->setObjectName(QStringLiteral("pinned_fingerprint"));
    pinned_column->addWidget(pinned_caption_);
    pinned_column->addWidget(pinned_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* trust = text_button(
        QStringLiteral("Trust and connect"), [] { return Message(Message::TrustCertificate{}); },
        sink, card);
    trust->setObjectName(QStringLiteral("trust"));
    auto* cancel = text_button(
        QString(), [] { return Message(Message::RejectCertificate{}); }, sink, card);
    cancel->setObjectName(QStringLiteral("reject"));
    cancel_ = cancel;
    buttons->addWidget(trust);
    buttons->addWidget(cancel);
    buttons->addStretch(1);

    // The order of this list is the order on the card from top to bottom. The casts give the list
    // one element type.
    for (QWidget* widget : {static_cast<QWidget*>(title_), static_cast<QWidget*>(explanation_),
                            static_cast<QWidget*>(server_caption_), static_cast<QWidget*>(server_),
                            static_cast<QWidget*>(presented_caption_),
                            static_cast<QWidget*>(presented_), pinned_block_}) {
        column->addWidget(widget);
    }
    column->addLayout(buttons);
}

// The cast holds only while cancel_ points to a push button, as the constructor sets it.
QPushButton* CertificateCard::safe_button() const {
    return static_cast<QPushButton*>(cancel_);
}

// The card's width is fixed and does not follow the layout by itself: a width of 600 gives 600,
// 1200 gives 760, and 0 gives 1.
void CertificateCard::resizeEvent(QResizeEvent* event) {
    // As wide as the window allows, at most 760 pixels.
    card_->setFixedWidth(std::min(kCardWidthPx, std::max(width(), 1)));
    QWidget::resizeEvent(event);
}

void CertificateCard::sync(const PendingCertificate& pending) {
    // A previous fingerprint is the one sign of a changed certificate. It picks the title and the
    // explanation and decides whether the pinned block is shown.
    const bool changed = pending.previous_fingerprint.has_value();
    set_text(title_, changed ? QStringLiteral("Server certificate changed")
                             : QStringLiteral("New server certificate"));
    QString explanation =
        changed ? QStringLiteral(
                      "The fingerprint differs from the pinned value. Only trust "
                      "it if you rotated the daemon certificate.")
                : QStringLiteral("Verify this fingerprint out-of-band before trusting the daemon.");
    if (!pending.ca_note.empty()) {
        // A file of several certificates: the one shown is the only one trusted.
        explanation += QLatin1Char('\n') + shown_single_line(pending.ca_note);
    }
    set_text(explanation_, explanation);
    set_text(server_caption_, qstr(quillet::tr("Server")));
    set_text(server_, qstr(pending.target.server));
    set_text(presented_caption_, qstr(quillet::tr("Presented SHA-256 fingerprint")));
    set_text(presented_, qstr(split_fingerprint(pending.fingerprint)));
    set_visible(pinned_block_, changed);
    set_text(pinned_caption_, qstr(quillet::tr("Pinned fingerprint")));
    // The optional is dereferenced only when it has a value. Otherwise the label is emptied, so no
    // pin of an earlier certificate stays in it.
    set_text(pinned_, changed ? qstr(split_fingerprint(*pending.previous_fingerprint)) : QString());
    if (auto* cancel = static_cast<QPushButton*>(cancel_);
        cancel->text() != qstr(quillet::tr("Cancel"))) {
        cancel->setText(qstr(quillet::tr("Cancel")));
    }
    // Set on each sync, so the labels follow a theme change while the card is open.
    const Colour text = theme::text();
    for (QLabel* label : {title_, explanation_, server_caption_, server_, presented_caption_,
                          presented_, pinned_caption_, pinned_}) {
        set_text_colour(label, text);
    }
}

}  // namespace quillet::view
