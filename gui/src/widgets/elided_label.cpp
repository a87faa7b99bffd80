// The one-line eliding label.
#include "widgets/elided_label.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "widgets/fonts.hpp"

namespace quillet::view {

bool is_layout_control(QChar c) {
    // The control characters are U+0000-U+001F and U+007F-U+009F; comparing the code itself
    // spares a look-up per character of a long text.
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E ||
           u == 0x200F || u == 0x061C;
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

QString shown_part(const QString& text) {
    if (text.size() <= kLaidOutLineUnits) {
        return text;
    }
    qsizetype head = kLaidOutLineUnits / 2;
    qsizetype tail = kLaidOutLineUnits / 2;
    if (text[head].isLowSurrogate()) {
        --head;  // a character made of two code units stays whole
    }
    if (text[text.size() - tail].isLowSurrogate()) {
        --tail;
    }
    return text.left(head) + QStringLiteral("…") + text.right(tail);
}

QString shown_single_line(std::string_view text) {
    // No character takes more than four bytes, so a text longer than this has more units than
    // shown_part keeps, and an end of this many bytes holds more than half of them.
    constexpr std::size_t kEndBytes = kLaidOutLineUnits / 2 * 4 + 4;
    if (text.size() <= 2 * kEndBytes) {
        return shown_part(single_line_text(text));
    }
    const auto continues = [&](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    // Each end is cut before a byte that starts a character, so no character is split.
    std::size_t head = kEndBytes;
    while (head > kEndBytes - 4 && continues(head)) {
        --head;
    }
    std::size_t tail = text.size() - kEndBytes;
    while (tail < text.size() - kEndBytes + 4 && continues(tail)) {
        ++tail;
    }
    return shown_part(single_line_text(text.substr(0, head)) + single_line_text(text.substr(tail)));
}

void ElidedLabel::set_full_text(const QString& text) {
    if (text == full_ && full_head_ == 0 && full_tail_ == 0) {
        return;
    }
    head_.clear();
    middle_.clear();
    tail_.clear();
    full_head_ = 0;
    full_tail_ = 0;
    full_ = text;
    tip_.clear();
    capped_ = text.size() > kLaidOutLineUnits;
    setText(one_line(shown_part(text)));
}

void ElidedLabel::set_full_text(const QString& head, const QString& middle, const QString& tail) {
    QString whole = head + middle + tail;
    if (whole == full_ && full_head_ == head.size() && full_tail_ == tail.size()) {
        return;
    }
    head_ = one_line(shown_part(head));
    middle_ = one_line(shown_part(middle));
    tail_ = one_line(shown_part(tail));
    full_ = std::move(whole);
    full_head_ = head.size();
    full_tail_ = tail.size();
    tip_.clear();
    capped_ = head.size() > kLaidOutLineUnits || middle.size() > kLaidOutLineUnits ||
              tail.size() > kLaidOutLineUnits;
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
    constexpr qsizetype kMostLines = 8;
    // Only what the lines can hold is looked at, whatever the text's length.
    const QString head = text.left(kMostLines * (kLineChars + 1));
    QStringList lines;
    for (const QString& part : head.split(QLatin1Char('\n'))) {
        qsizetype at = 0;
        do {
            qsizetype end = std::min(at + kLineChars, part.size());
            if (end < part.size() && part[end].isLowSurrogate()) {
                --end;  // a character made of two code units stays whole
            }
            lines.push_back(one_line(part.mid(at, end - at)));
            at = end;
        } while (at < part.size() && lines.size() <= kMostLines);
        if (lines.size() > kMostLines) {
            break;
        }
    }
    if (lines.size() > kMostLines || head.size() < text.size()) {
        lines.resize(kMostLines);
        lines.back().append(QStringLiteral("…"));
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The tooltip's frame and margins take a little of the screen's width.
    const int most_px =
        screen != nullptr ? std::max(screen->availableGeometry().width() - 40, 100) : 1000;
    const QFontMetrics metrics(QToolTip::font());
    for (QString& line : lines) {
        if (metrics.horizontalAdvance(line) > most_px) {
            line = metrics.elidedText(line, Qt::ElideRight, most_px);
        }
        line = line.toHtmlEscaped();
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

QString ElidedLabel::cut_tip() const {
    if (!capped_ && shown_text() == text()) {
        return {};
    }
    if (tip_.isEmpty()) {
        tip_ = readable_tip(full_.isEmpty() ? text() : full_);
    }
    return tip_;
}

bool show_cut_tip(const ElidedLabel* label, QEvent* event, QWidget* over) {
    // A row gets events while it is still being built, before its label is there.
    if (event->type() != QEvent::ToolTip || label == nullptr) {
        return false;
    }
    const QString tip = label->cut_tip();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, over);
    }
    return true;
}

bool ElidedLabel::event(QEvent* event) {
    // A tooltip set on the label from outside is its own.
    if (toolTip().isEmpty() && show_cut_tip(this, event, this)) {
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

}  // namespace quillet::view
