// The one-line eliding label.
#include "view/elided_label.hpp"

#include <QPainter>
#include <QStyle>

#include "view/fonts.hpp"

namespace quillet::view {

// Cleans text for display on one line and draws it cut to the width at hand. ElidedLabel keeps the
// given text in full_, passes one_line's result to QLabel and elides only while painting, so a
// resize needs no new text. Both cleaners swap characters one for one, which keeps the length:
// single_line marks every layout control with U+FFFD, while one_line first turns line breaks, tabs
// and the like into spaces.
bool is_layout_control(QChar c) {
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

QString single_line(QString text) {
    for (QChar& c : text) {
        if (is_layout_control(c)) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}

QString single_line_text(std::string_view text) {
    return single_line(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString one_line(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        } else if (is_layout_control(c)) {
            // Left for this branch are the controls 0x80 to 0x9F and the direction controls; the
            // latter could reorder the text around them.
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return line;
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ElidedLabel::ElidedLabel(int size_px, QFont::Weight weight, QWidget* parent) : ElidedLabel(parent) {
    setFont(text_font(size_px, weight));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::set_full_text(const QString& text) {
    // Compared with the uncleaned text: text() holds one_line's result, which differs once a line
    // break was replaced.
    if (text == full_) {
        return;
    }
    full_ = text;
    setText(one_line(text));
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Width 0 lets a layout shrink the label below its text.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

}  // namespace quillet::view
