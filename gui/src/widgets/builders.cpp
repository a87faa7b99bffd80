// Small view builders shared by the window's parts.
#include "widgets/builders.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {

// Creates the small widgets the window's parts share, and the setters that keep them in step with
// the state. The setters compare first, so frequent syncs cause few layouts and repaints. Button
// builders connect a press to a message for the sink. Marks such as busy, row index or default
// button are dynamic properties of the widget, so code holding a plain QWidget pointer can read
// them. LabeledValueRow and PopupItem create their children once and refresh them through sync().
// Text from the core is UTF-8 and passes through qstr(), which goes by length and needs no
// terminator.
QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Other modifiers are dropped: Shift with Alt gives 0x4, Shift with Ctrl gives 0x4 | 0x20 = 0x24.
std::uint32_t modifier_bits(Qt::KeyboardModifiers modifiers) {
    std::uint32_t bits = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        bits |= kShiftModifier;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        bits |= kCtrlModifier;
    }
    return bits;
}

void set_text(QLabel* label, const QString& text) {
    // An eliding label keeps the whole text and lays out only what it can show.
    if (auto* elided = qobject_cast<ElidedLabel*>(label)) {
        elided->set_full_text(text);
        return;
    }
    if (label->text() != text) {
        label->setText(text);
    }
}

void set_text(QLineEdit* input, const std::string& text) {
    const QString value = qstr(text);
    if (input->text() != value) {
        // setText() emits textChanged; blocking the input's signals until the end of this scope
        // keeps text from the state from looking like a change made in the field. The comparison
        // above matters as well, since setText() moves the cursor to the end.
        const QSignalBlocker block(input);
        input->setText(value);
    }
}

// Sets three palette roles so that one call suits labels (WindowText), buttons (ButtonText) and
// inputs (Text). The widget's other colours stay, as its own palette is copied and changed.
void set_text_colour(QWidget* widget, const Colour& colour) {
    const QColor wanted = to_qcolor(colour);
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == wanted &&
        palette.color(QPalette::ButtonText) == wanted) {
        return;
    }
    palette.setColor(QPalette::WindowText, wanted);
    palette.setColor(QPalette::ButtonText, wanted);
    palette.setColor(QPalette::Text, wanted);
    widget->setPalette(palette);
}

void set_enabled(QWidget* widget, bool enabled) {
    if (widget->isEnabled() != enabled) {
        widget->setEnabled(enabled);
    }
}

namespace {

// Eats the presses of a busy button before the button sees them, so it shows no press either.
class BusyPresses final : public QObject {
  public:
    // Returning true ends the event before the button sees it. Of the keys only those that press a
    // button are taken, so Tab still moves the focus away from a busy button.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease:
            case QEvent::Shortcut:
                return true;
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                       key == Qt::Key_Select;
            }
            default:
                return false;
        }
    }
};

// One filter can serve all buttons because it keeps no state; it is created on first use.
BusyPresses& busy_presses() {
    static BusyPresses filter;
    return filter;
}

}  // namespace

// Busy counts only while enabled: with `enabled` false and `busy` true the button is simply
// disabled, and an earlier busy state ends, with its filter and signal block removed.
void set_busy(QPushButton* button, bool enabled, bool busy) {
    set_enabled(button, enabled);
    const bool now = enabled && busy;
    // Acting only on a change keeps installing and removing the filter in pairs and spares the
    // re-polish below.
    if (is_busy(button) == now) {
        return;
    }
    button->setProperty("busy", now);
    if (now) {
        // Raises the button before the filter goes in; a release that comes later is eaten and
        // could no longer do it.
        button->setDown(false);
        button->installEventFilter(&busy_presses());
    } else {
        button->removeEventFilter(&busy_presses());
    }
    // Every path to its clicked() handlers (a press, click() from the default-button Enter)
    // ends at its signals; no handler runs while the call is on its way.
    button->blockSignals(now);
    // A style sheet evaluates property selectors when the widget is polished, so changing "busy"
    // alone would leave the old look.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// A property that was never set reads as an invalid QVariant, whose toBool() is false, so widgets
// that never met set_busy() are not busy. The other flag readers here rest on the same rule.
bool is_busy(const QWidget* widget) {
    return widget->property("busy").toBool();
}

void set_visible(QWidget* widget, bool visible) {
    // Asks whether the widget would show once its parent does. isVisible() is false for everything
    // on a hidden page, so it would report a difference on each sync there.
    if (widget->isVisibleTo(widget->parentWidget()) != visible) {
        widget->setVisible(visible);
    }
}

QLabel* text_label(const QString& text, int size_px, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(text_font(size_px, weight));
    return label;
}

QScrollArea* vertical_scroll_area(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // The content follows the viewport's width; with the horizontal bar off, long rows have to
    // elide or clip.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

QLabel* icon_label(char32_t code_point, int size_px, QWidget* parent) {
    auto* label = new QLabel(glyph(code_point), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(icon_font(size_px));
    return label;
}

QPushButton* text_button(const QString& label, std::function<Message()> make_message,
                         const Sink& sink, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFont(text_font(kDefaultTextSizePx));
    button->setCursor(Qt::ArrowCursor);
    // Tab gives it the focus, and a click does (the window's click policy, window_input.cpp);
    // disabled or hidden with the focus (as Preview is while it runs), it hands the focus on
    // without selecting the next field's text.
    button->setFocusPolicy(Qt::TabFocus);
    // The connection holds copies of the sink and the message builder, so the caller's need not
    // outlive this call. The builder runs at the press, so a message can take values current at
    // that moment.
    QObject::connect(button, &QPushButton::clicked, button,
                     [sink, make = std::move(make_message)] { sink(make()); });
    return button;
}

void set_default_button(QPushButton* button, bool is_default) {
    button->setProperty("dialog_default", is_default);
}

bool is_default_button(const QWidget* widget) {
    return widget->property("dialog_default").toBool();
}

void set_row_index(QWidget* row, std::size_t index, bool entry) {
    // Stored as qulonglong, a type QVariant knows on every platform, and read back the same way in
    // row_index().
    row->setProperty("row_index", QVariant::fromValue<qulonglong>(index));
    row->setProperty("row_entry", entry);
}

std::optional<std::size_t> row_index(const QWidget* row) {
    const QVariant value = row->property("row_index");
    // No property is not the same as index 0: this is how entry_row_in() tells rows from the other
    // widgets in a list.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value.toULongLong());
}

bool is_entry_row(const QWidget* row) {
    return row->property("row_entry").toBool();
}

// Looks through all descendants, so rows may lie inside inner containers, and the search order
// does not matter: an entry row beats a plain one, and among equals the lower index wins. Of rows
// 0, 1 and 2 with 2 as the entry, the result is 2; with 2 hidden, it is 0.
QWidget* entry_row_in(const QWidget* list) {
    QWidget* best = nullptr;
    for (QWidget* row : list->findChildren<QWidget*>()) {
        // isVisibleTo() goes by hidden widgets up to the window, not by the scroll position, so a
        // row scrolled out of sight still qualifies.
        if (!row_index(row) || !row->isVisibleTo(list->window())) {
            continue;
        }
        if (best == nullptr || (is_entry_row(row) && !is_entry_row(best)) ||
            (is_entry_row(row) == is_entry_row(best) && *row_index(row) < *row_index(best))) {
            best = row;
        }
    }
    return best;
}

void set_deletes_row(QWidget* control) {
    control->setProperty("deletes_row", true);
}

bool deletes_row(const QWidget* widget) {
    // Null is accepted here and means no, unlike in the other flag readers.
    return widget != nullptr && widget->property("deletes_row").toBool();
}

void pass_focus_after_press(QPushButton* button, QWidget* list) {
    set_deletes_row(button);
    // Handlers run in the order they were connected, so for a button from text_button() the
    // message goes out before the focus moves. With `list` as the context, the connection ends
    // when the list is destroyed.
    QObject::connect(button, &QPushButton::clicked, list, [button, list] {
        if (button->hasFocus()) {
            QWidget* row = entry_row_in(list);
            (row != nullptr ? row : list)->setFocus(Qt::OtherFocusReason);
        }
    });
}

void set_tab_last(QWidget* widget) {
    widget->setProperty("tab_last", true);
}

bool is_tab_last(const QWidget* widget) {
    return widget->property("tab_last").toBool();
}

QPushButton* icon_button(char32_t code_point, const QString& tooltip,
                         std::function<Message()> make_message, const Sink& sink, QWidget* parent) {
    auto* button = new QPushButton(glyph(code_point), parent);
    set_role(button, "toolbar_button");
    button->setFont(icon_font(13));
    button->setToolTip(tooltip);
    button->setFocusPolicy(Qt::TabFocus);
    QObject::connect(button, &QPushButton::clicked, button,
                     [sink, make = std::move(make_message)] { sink(make()); });
    return button;
}

QHBoxLayout* bare_row(int spacing) {
    return bare_row(nullptr, spacing);
}

// With a null host the layout has no parent yet, and the caller must add it to another layout.
QHBoxLayout* bare_row(QWidget* host, int spacing) {
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QVBoxLayout* bare_column(QWidget* host, int spacing) {
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The stretch in front takes the spare width. The buttons need no parent beforehand: they get one
// when the row is added to a widget's layout.
QHBoxLayout* button_row(std::initializer_list<QWidget*> buttons) {
    QHBoxLayout* row = bare_row(8);
    row->addStretch(1);
    for (QWidget* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

QScrollArea* scroll_list(QWidget* parent, QVBoxLayout*& column, int spacing) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addStretch(1);
    // Handed over last, because QScrollArea expects the content's layout to exist by then.
    scroll->setWidget(list);
    return scroll;
}

// fitted_ is null for Fill and otherwise the same widget as value_, so colours and layout go
// through value_ while the text setters test fitted_ to choose the way in.
LabeledValueRow::LabeledValueRow(const QString& caption, ValueWidth width, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    caption_ = text_label(caption, 11, QFont::Normal, this);
    caption_->setFixedWidth(84);
    if (width != ValueWidth::Fill) {
        fitted_ = new ElidedLabel(12, QFont::Normal, this);
        if (width == ValueWidth::Fit) {
            fitted_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        } else if (width == ValueWidth::Whole) {
            fitted_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        } else {
            // Path is what remains here: it keeps the ElidedLabel's own size policy and changes
            // only where the text is cut.
            fitted_->set_elide_mode(Qt::ElideMiddle);
        }
        value_ = fitted_;
    } else {
        value_ = text_label(QString(), 12, QFont::Normal, this);
        value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Ignored keeps the text's length out of the row's width, so a long value is clipped
        // instead of widening the window.
        value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    value_->setObjectName(QStringLiteral("value"));
    row->addWidget(caption_);
    row->addWidget(value_, 1);
}

void LabeledValueRow::sync(const QString& value, const Colour& caption_colour) {
    if (fitted_ != nullptr) {
        fitted_->set_full_text(value);
    } else {
        set_text(value_, value);
    }
    set_text_colour(caption_, caption_colour);
    // Colours are set on each sync, so a change of palette reaches rows whose text stayed the
    // same.
    set_text_colour(value_, theme::text());
}

// A fitted label gets the raw bytes and leaves the conversion to itself; a Fill label has no such
// path, so its text is converted in full here.
void LabeledValueRow::sync_utf8(std::string_view value, const Colour& caption_colour) {
    if (fitted_ != nullptr) {
        fitted_->set_utf8_text(value);
        set_text_colour(caption_, caption_colour);
        set_text_colour(value_, theme::text());
        return;
    }
    sync(single_line_text(value), caption_colour);
}

void LabeledValueRow::sync_caption(const QString& caption) {
    set_text(caption_, caption);
}

void LabeledValueRow::sync(const QString& caption, const QString& value,
                           const Colour& caption_colour) {
    sync_caption(caption);
    sync(value, caption_colour);
}

PopupFrame::PopupFrame(int width, QWidget* parent) : QFrame(parent) {
    set_role(this, "popup");
    setFixedWidth(width);
    entries_ = new QVBoxLayout(this);
    // The style's 1-pixel border lies inside the padding of 4, as the core's hit test counts it.
    entries_->setContentsMargins(3, 3, 3, 3);
    entries_->setSpacing(0);
}

// The button's own text stays empty; glyph and text are child labels, which gives each its own
// font and colour.
PopupItem::PopupItem(int row_height, QWidget* parent) : QPushButton(parent) {
    set_role(this, "menu_item");
    setFixedHeight(row_height);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    glyph_ = new QLabel(this);
    glyph_->setFont(icon_font(11));
    glyph_->setFixedWidth(16);
    // Lets hover and presses on the label through to the button beneath it; the text below needs
    // the same.
    glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The menu's width is fixed: a text too long for it is elided, never cut.
    text_ = new ElidedLabel(12, QFont::Normal, this);
    text_->setObjectName(QStringLiteral("popup_item_text"));
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph_);
    row->addWidget(text_, 1);
}

void PopupItem::sync(char32_t code_point, const QString& text) {
    // Code point 0 means no glyph. The label keeps its width of 16, so texts line up with those of
    // entries that have one.
    set_text(glyph_, code_point ? glyph(code_point) : QString());
    text_->set_full_text(text);
    set_text_colour(glyph_, theme::text_faint());
    set_text_colour(text_, theme::text());
}

}  // namespace quillet::view
