// Small widgets of the settings tabs: captions, labelled text fields, check boxes and the
// choice buttons.
#include "screens/settings/settings_widgets.hpp"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {

// Supplies widgets that are constructed once and afterwards brought up to date by their sync
// methods. User input goes the other way: a signal handler builds a Message or takes the one it
// was given and passes it to the sink. The handlers listen to textEdited and clicked, which Qt
// does not emit when setText or setChecked changes a value, so a sync does not send messages back.
// Colours are read from the theme during a sync, so a new palette shows only after the next one.
QString css_colour(const Colour& colour) {
    // The HexArgb form keeps the alpha, written first as style sheets expect it: opaque red
    // becomes #ffff0000.
    return to_qcolor(colour).name(QColor::HexArgb);
}

void set_style_sheet(QWidget* widget, const QString& sheet) {
    // Qt parses the sheet and restyles the widget on every set, even with the same text, so the
    // comparison keeps repeated syncs cheap.
    if (widget->styleSheet() != sheet) {
        widget->setStyleSheet(sheet);
    }
}

ToneLabel::ToneLabel(int size_px, QFont::Weight weight, Colour (*colour)(), QWidget* parent)
    : QLabel(parent), colour_(colour) {
    // With the default format QLabel would render a text that looks like HTML as rich text.
    setTextFormat(Qt::PlainText);
    setFont(text_font(size_px, weight));
}

void ToneLabel::sync(std::string_view text) {
    set_text(this, qstr(text));
    set_text_colour(this, colour_());
}

LabeledField::LabeledField(std::function<Message(std::string)> edited, const Sink& sink,
                           QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    caption_ = text_label(QString(), 11, QFont::Normal, this);
    // A long caption (some translations are) wraps rather than widening its row.
    caption_->setWordWrap(true);
    marker_ = text_label(QString(), 10, QFont::Normal, this);
    head->addWidget(caption_, 1);
    head->addWidget(marker_);
    column->addLayout(head);
    input_ = new QLineEdit(this);
    input_->setFont(text_font(12));
    input_->setTextMargins(8, 4, 8, 4);
    column->addWidget(input_);
    QObject::connect(input_, &QLineEdit::textEdited, input_,
                     [sink, edited = std::move(edited)](const QString& text) {
                         sink(edited(text.toStdString()));
                     });
}

void LabeledField::make_secret() {
    // Password echo is what makes QLineEdit refuse to copy or cut the text.
    input_->setEchoMode(QLineEdit::Password);
    input_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    input_->setDragEnabled(false);
    input_->setContextMenuPolicy(Qt::NoContextMenu);
}

void LabeledField::sync(std::string_view caption, std::string_view placeholder,
                        const std::string& value, std::string_view marker) {
    set_text(caption_, qstr(caption));
    set_text_colour(caption_, theme::text_faint());
    set_text(marker_, qstr(marker));
    set_text_colour(marker_, theme::warning());
    const QString hint = qstr(placeholder);
    if (input_->placeholderText() != hint) {
        input_->setPlaceholderText(hint);
    }
    set_text(input_, value);
}

SyncedCheckBox::SyncedCheckBox(int box_px, std::function<Message(bool)> toggled, const Sink& sink,
                               QWidget* parent)
    : QCheckBox(parent), box_px_(box_px) {
    setFont(text_font(12));
    QObject::connect(
        this, &QCheckBox::clicked, this,
        [sink, toggled = std::move(toggled)](bool checked) { sink(toggled(checked)); });
}

void SyncedCheckBox::sync(std::string_view label, bool checked) {
    const QString text = qstr(label);
    if (this->text() != text) {
        setText(text);
    }
    // Qt has already flipped the box when a click is reported; if the state did not follow, this
    // puts the box back.
    if (isChecked() != checked) {
        // setChecked emits toggled, so the blocker keeps listeners from taking a synced value for
        // a user's choice.
        const QSignalBlocker block(this);
        setChecked(checked);
    }
    set_style_sheet(this,
                    QStringLiteral("QCheckBox::indicator{width:%1px;height:%1px;}").arg(box_px_));
}

ChoiceButton::ChoiceButton(Message message, const Sink& sink, QWidget* parent)
    : QPushButton(parent) {
    // Stems on whole pixels: the chosen button's label on the accent reads at the contrast its
    // colour was chosen for, not at what smoothing leaves of it.
    QFont font = text_font(12);
    font.setHintingPreference(QFont::PreferFullHinting);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    // A mouse click leaves the keyboard focus where it was; Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
    ring_outside(this);
    QObject::connect(this, &QPushButton::clicked, this,
                     [sink, message = std::move(message)] { sink(message); });
}

void ChoiceButton::sync(const QString& label, bool chosen) {
    if (text() != label) {
        setText(label);
    }
    const QString background = css_colour(chosen ? theme::accent() : theme::surface_raised());
    const QString foreground =
        chosen ? text_on_fill(theme::palette(), to_qcolor(theme::accent())).name(QColor::HexRgb)
               : css_colour(theme::text());
    // Margin and padding together stay 6 pixels vertically and 14 horizontally whatever the ring's
    // width: a ring of 2 would give margin 2 and padding 4 and 12. The ring must not be wider than
    // 6, or the padding turns negative.
    set_style_sheet(this, QStringLiteral("QPushButton,QPushButton:hover,QPushButton:pressed{"
                                         "background:%1;color:%2;border:1px solid %3;"
                                         "border-radius:6px;margin:%4px;padding:%5px %6px;}")
                              .arg(background, foreground, css_colour(theme::border()))
                              .arg(kFocusRingPx)
                              .arg(6 - kFocusRingPx)
                              .arg(14 - kFocusRingPx));
}

// The indices are not checked, so each must be below fields.size(). For the lines {0} and {1, 2},
// field 0 takes the full width and fields 1 and 2 get half each below it.
void add_field_lines(QVBoxLayout* column, std::span<LabeledField* const> fields,
                     std::initializer_list<std::initializer_list<int>> lines) {
    for (const std::initializer_list<int>& line : lines) {
        if (line.size() == 1) {
            column->addWidget(fields[static_cast<std::size_t>(*line.begin())]);
            continue;
        }
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        for (const int index : line) {
            row->addWidget(fields[static_cast<std::size_t>(index)], 1);
        }
        column->addLayout(row);
    }
}

}  // namespace quillet::view
