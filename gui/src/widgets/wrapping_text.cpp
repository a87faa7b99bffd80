// The wrapping, scrolling text of outside texts.
#include "widgets/wrapping_text.hpp"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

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

namespace {

// The text as it is shown: line breaks stay; the other layout controls cannot reorder what is
// around them.
QString shown_text(QStringView text) {
    QString shown = text.toString();
    for (QChar& c : shown) {
        if (c != QLatin1Char('\n') && is_layout_control(c)) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return shown;
}

}  // namespace

void WrappingText::set_full_text(const QString& text) {
    if (!from_utf8_ && text == full_) {
        return;
    }
    full_ = text;
    prefix_.clear();
    utf8_.clear();
    from_utf8_ = false;
    empty_ = text.isEmpty();
    // Laying a text out costs in its length: a longer one is shown as far as the cap, and the
    // whole of it is what a copy of everything takes.
    qsizetype shown = std::min(text.size(), kShownUnits);
    if (shown < text.size() && text[shown].isLowSurrogate()) {
        --shown;  // a character made of two code units stays whole
    }
    show(QStringView(text).first(shown).toString(), shown < text.size());
}

void WrappingText::set_utf8_text(const QString& prefix, std::string_view text) {
    if (from_utf8_ && text == utf8_ && prefix == prefix_) {
        return;
    }
    full_.clear();
    prefix_ = prefix;
    utf8_.assign(text);
    from_utf8_ = true;
    empty_ = prefix.isEmpty() && text.empty();
    bool more = false;
    const QString head = utf8_head(text, std::max<qsizetype>(kShownUnits - prefix.size(), 0), more);
    show(prefix + head, more);
}

void WrappingText::show(QString shown, bool cut) {
    cut_ = cut;
    setPlainText(cut ? shown_text(shown) + QStringLiteral("…") : shown_text(shown));
    fit_height();
}

QString WrappingText::full_text() const {
    return from_utf8_
               ? prefix_ + QString::fromUtf8(utf8_.data(), static_cast<qsizetype>(utf8_.size()))
               : full_;
}

QMimeData* WrappingText::createMimeDataFromSelection() const {
    const QTextCursor selected = textCursor();
    if (cut_ && selected.selectionStart() == 0 &&
        selected.selectionEnd() >= document()->characterCount() - 1) {
        auto* data = new QMimeData();
        data->setText(shown_text(full_text()));
        return data;
    }
    return QTextEdit::createMimeDataFromSelection();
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
    text->documentLayout()->documentSize();  // the layout is done by here
    // As many whole lines as fit in max_lines_; the last one shown ends at the bottom edge.
    int lines = 0;
    qreal bottom = 0;
    for (QTextBlock block = text->begin(); block.isValid() && lines < max_lines_;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount() && lines < max_lines_; ++i, ++lines) {
            const QTextLine line = layout->lineAt(i);
            bottom = layout->position().y() + line.y() + line.height();
        }
    }
    verticalScrollBar()->setSingleStep(fontMetrics().lineSpacing());
    const int wanted = empty_ ? 0 : static_cast<int>(std::ceil(bottom)) + 2 * frameWidth();
    if (wanted != height_) {
        height_ = wanted;
        setFixedHeight(wanted);
    }
}

}  // namespace quillet::view
