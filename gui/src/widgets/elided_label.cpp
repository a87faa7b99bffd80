// The one-line eliding label.
#include "widgets/elided_label.hpp"

#include <QPainter>
#include <QStringList>
#include <QStyle>

#include <algorithm>

#include "widgets/fonts.hpp"

namespace quillet::view {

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
    if (text == full_ && head_.isEmpty() && tail_.isEmpty()) {
        return;
    }
    head_.clear();
    middle_.clear();
    tail_.clear();
    full_ = text;
    setText(one_line(text));
}

void ElidedLabel::set_full_text(const QString& head, const QString& middle, const QString& tail) {
    const QString whole = head + middle + tail;
    if (whole == full_ && head == head_ && tail == tail_) {
        return;
    }
    head_ = one_line(head);
    middle_ = one_line(middle);
    tail_ = one_line(tail);
    full_ = whole;
    setText(head_ + middle_ + tail_);
}

void ElidedLabel::set_elide_mode(Qt::TextElideMode mode) {
    if (mode_ != mode) {
        mode_ = mode;
        update();
    }
}

QString ElidedLabel::shown_text() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    if (head_.isEmpty() && tail_.isEmpty()) {
        return metrics.elidedText(text(), mode_, width);
    }
    if (metrics.horizontalAdvance(text()) <= width) {
        return text();
    }
    const int room = width - metrics.horizontalAdvance(head_) - metrics.horizontalAdvance(tail_);
    const QString middle = metrics.elidedText(middle_, Qt::ElideRight, std::max(room, 0));
    const QString line = head_ + (middle.isEmpty() ? QStringLiteral("…") : middle) + tail_;
    // Narrower still, the head gives way too; the tail stays to the last.
    return metrics.horizontalAdvance(line) <= width
               ? line
               : metrics.elidedText(line, Qt::ElideLeft, width);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QString readable_tip(const QString& text) {
    constexpr qsizetype kLineChars = 100;
    QStringList lines;
    for (const QString& part : text.split(QLatin1Char('\n'))) {
        qsizetype at = 0;
        do {
            qsizetype end = std::min(at + kLineChars, part.size());
            if (end < part.size() && part[end].isLowSurrogate()) {
                --end;  // a character made of two code units stays whole
            }
            lines.push_back(one_line(part.mid(at, end - at)).toHtmlEscaped());
            at = end;
        } while (at < part.size());
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    const QString shown = shown_text();
    // A text cut short can still be read whole: it is the tooltip while it does not fit.
    const QString tip =
        shown == text() ? QString() : readable_tip(full_.isEmpty() ? text() : full_);
    if (toolTip() != tip) {
        setToolTip(tip);
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

}  // namespace quillet::view
