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

namespace {

// No character takes more than four bytes, and none gives fewer than one unit: a text of more than
// four bytes a unit has more units than that, and a cut this many bytes in holds them.
constexpr std::size_t bytes_for(qsizetype units) {
    return static_cast<std::size_t>(units) * 4 + 4;
}

bool continues(std::string_view text, std::size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Where to cut the text near `at` so that no character is split: before a byte that starts one.
std::size_t start_of_character(std::string_view text, std::size_t at) {
    const std::size_t lowest = at >= 4 ? at - 4 : 0;
    while (at > lowest && continues(text, at)) {
        --at;
    }
    return at;
}

// shown_single_line, and whether the text is longer than the part shown.
QString shown_line(std::string_view text, bool& capped) {
    constexpr std::size_t kEndBytes = bytes_for(kLaidOutLineUnits / 2);
    if (text.size() <= 2 * kEndBytes) {
        const QString line = single_line_text(text);
        capped = line.size() > kLaidOutLineUnits;
        return shown_part(line);
    }
    capped = true;
    std::size_t tail = text.size() - kEndBytes;
    while (tail < text.size() - kEndBytes + 4 && continues(text, tail)) {
        ++tail;
    }
    return shown_part(single_line_text(text.substr(0, start_of_character(text, kEndBytes))) +
                      single_line_text(text.substr(tail)));
}

}  // namespace

QString shown_single_line(std::string_view text) {
    bool capped = false;
    return shown_line(text, capped);
}

QString utf8_head(std::string_view text, qsizetype units, bool& more) {
    const std::size_t bytes = bytes_for(units);
    QString head;
    if (text.size() <= bytes) {
        head = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        more = head.size() > units;
    } else {
        const std::size_t cut = start_of_character(text, bytes);
        head = QString::fromUtf8(text.data(), static_cast<qsizetype>(cut));
        more = true;
    }
    if (head.size() > units) {
        qsizetype end = units;
        if (head[end].isLowSurrogate()) {
            --end;  // a character made of two code units stays whole
        }
        head.truncate(end);
    }
    return head;
}

void ElidedLabel::clear_parts() {
    elided_width_ = -1;
    head_.clear();
    middle_.clear();
    tail_.clear();
    full_head_ = 0;
    full_tail_ = 0;
    tip_.clear();
}

void ElidedLabel::set_utf8_text(std::string_view text) {
    if (from_utf8_ && text == utf8_) {
        return;
    }
    clear_parts();
    full_.clear();
    utf8_.assign(text);
    from_utf8_ = true;
    setText(shown_line(text, capped_));
}

QString ElidedLabel::full_text() const {
    return from_utf8_ ? single_line_text(utf8_) : full_;
}

void ElidedLabel::set_full_text(const QString& text) {
    if (!from_utf8_ && text == full_ && full_head_ == 0 && full_tail_ == 0) {
        return;
    }
    clear_parts();
    utf8_.clear();
    from_utf8_ = false;
    full_ = text;
    capped_ = text.size() > kLaidOutLineUnits;
    setText(one_line(shown_part(text)));
}

void ElidedLabel::set_full_text(const QString& head, const QString& middle, const QString& tail) {
    QString whole = head + middle + tail;
    if (!from_utf8_ && whole == full_ && full_head_ == head.size() && full_tail_ == tail.size()) {
        return;
    }
    utf8_.clear();
    from_utf8_ = false;
    tip_.clear();
    elided_width_ = -1;
    head_ = one_line(shown_part(head));
    middle_ = one_line(shown_part(middle));
    tail_ = one_line(shown_part(tail));
    full_ = std::move(whole);
    full_head_ = head.size();
    full_tail_ = tail.size();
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
    // Eliding lays the text out: it is done again only when the text, the width, the font or
    // the mode changed, not at every paint.
    const int width = contentsRect().width();
    if (elided_width_ != width || elided_mode_ != mode_ || elided_text_ != text() ||
        elided_font_ != font()) {
        elided_ = elide(width);
        elided_width_ = width;
        elided_mode_ = mode_;
        elided_text_ = text();
        elided_font_ = font();
    }
    return elided_;
}

QString ElidedLabel::elide(int width) const {
    const QFontMetrics metrics = fontMetrics();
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

QSize ElidedLabel::sizeHint() const {
    if (!capped_) {
        return QLabel::sizeHint();
    }
    // A text longer than any line is wider than any screen: its width is reckoned without laying
    // it out, and its height is that of any one line, measured as the label measures its text.
    const QFontMetrics metrics = fontMetrics();
    const int flags = static_cast<int>(alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const int line =
        metrics.boundingRect(QRect(0, 0, 2000, 2000), flags, QStringLiteral("x")).height();
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    return {static_cast<int>(std::min<qsizetype>(metrics.averageCharWidth() * text().size(),
                                                 QWIDGETSIZE_MAX / 2)) +
                extra + margins.left() + margins.right(),
            line + extra + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, capped_ ? sizeHint().height() : QLabel::minimumSizeHint().height()};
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
        // A tooltip shows less than a line lays out, so the part shown of a daemon's text holds
        // all that its tooltip shows.
        tip_ = readable_tip(from_utf8_ || full_.isEmpty() ? text() : full_);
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
