// The wrapping, scrolling text of outside texts.
#include "widgets/wrapping_text.hpp"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"

namespace quillet::view {

WrappingText::WrappingText(int size_px, int max_lines, QWidget* parent)
    : QTextEdit(parent), max_lines_(std::max(max_lines, 1)) {
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFont(text_font(size_px, QFont::Normal));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A click gives it the keys (to copy what was selected); Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    document()->setDocumentMargin(0);
    // It sits on the surface around it, as a label does.
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void WrappingText::set_full_text(const QString& text) {
    if (text == full_) {
        return;
    }
    full_ = text;
    // Line breaks of the text stay; the other layout controls cannot reorder what is around them.
    QString shown = text;
    for (QChar& c : shown) {
        if (c != QLatin1Char('\n') && is_layout_control(c)) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    setPlainText(shown);
    fit_height();
}

QSize WrappingText::sizeHint() const {
    return {0, height_};
}

QSize WrappingText::minimumSizeHint() const {
    return {0, height_};
}

void WrappingText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        fit_height();
    }
}

void WrappingText::fit_height() {
    QTextDocument* text = document();
    text->setTextWidth(std::max(viewport()->width(), 1));
    const int lines_px = fontMetrics().lineSpacing() * max_lines_;
    const int text_px =
        static_cast<int>(std::ceil(text->documentLayout()->documentSize().height()));
    const int wanted = full_.isEmpty() ? 0 : std::min(text_px, lines_px) + 2 * frameWidth();
    if (wanted != height_) {
        height_ = wanted;
        setFixedHeight(wanted);
    }
}

}  // namespace quillet::view
