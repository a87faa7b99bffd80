// The painted cell list and the eliding label.
#include "widgets/cell_list.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// Rows of text cells are painted straight onto one scrolling viewport. `set_rows` keeps a row
// count and a callback, and painting, hit testing and the tooltip turn scroll position into row
// indexes through the same pitch and top offset. `placed_row` calls the callback, lays its cells
// out and elides them. Whatever changes the row count, the hint or the viewport height must also
// refresh the scroll range. `set_row_press` adds a transparent child that takes the keyboard
// focus, and it shares the current row with the mouse handler.
constexpr int kHintGapPx = 2;  // between the hint line and the first row

// The cells' x positions and widths across `width`: fixed and fitted cells first, the fill
// cells share what is left.
std::vector<std::pair<int, int>> place_cells(const std::vector<Cell>& cells,
                                             const QFontMetrics& metrics, int width, int spacing) {
    // Say the width is 300 and the spacing 10, with a 50 px cell, a fitted one of 30 and two
    // fills. `used` becomes 30 + 50 + 30 = 110, the fills get 190 / 2 = 95 each, and the cells
    // start at 0, 60, 100 and 205.
    std::vector<int> widths(cells.size(), 0);
    // The empty case is split off because `size() - 1` is unsigned and would wrap.
    int used = cells.empty() ? 0 : spacing * static_cast<int>(cells.size() - 1);
    int fills = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].width > 0) {
            widths[i] = cells[i].width;
        } else if (cells[i].width == kFitWidth) {
            widths[i] = metrics.horizontalAdvance(cells[i].text) + 1;
        } else {
            ++fills;
            continue;
        }
        used += widths[i];
    }
    // When the other cells already overrun the width, the fill cells shrink to 0 and the rest keep
    // their size.
    const int left = std::max(width - used, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].width == kFillWidth) {
            widths[i] = left / std::max(fills, 1);
        }
    }
    std::vector<std::pair<int, int>> placed;
    placed.reserve(cells.size());
    int x = 0;
    for (int w : widths) {
        placed.emplace_back(x, w);
        x += w + spacing;
    }
    return placed;
}

}  // namespace

// The keys of a list whose rows are pressed: a stop over its view that marks the current row.
class RowKeys final : public QWidget {
  public:
    // A child of the list, laid exactly over the viewport, so that the viewport coordinates from
    // `row_rect` can be used here unchanged.
    explicit RowKeys(CellList* list) : QWidget(list), list_(list) {
        setObjectName(QStringLiteral("row_keys"));
        // Clicks fall through to the viewport below; without this the overlay would keep them from
        // `mousePressEvent`.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
        setGeometry(list->viewport()->geometry());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus() || list_->count_ == 0) {
            return;
        }
        QPainter painter(this);
        const Palette p = theme::palette();
        const QColor colour = focus_colour_over(
            p, {drawn_fill(list_), to_qcolor(p.surface), to_qcolor(p.surface_raised)});
        // `set_rows` with keep_scroll leaves `current_` alone, so it can lie past a shortened
        // list: 9 with 4 rows left marks row 3. The empty list has returned above, so the
        // subtraction cannot wrap.
        const QRect row = list_->row_rect(std::min(list_->current_, list_->count_ - 1));
        // A row only partly in view fails this test too.
        if (rect().contains(row)) {
            paint_focus_ring(painter, row.adjusted(-2, -1, 2, 1), colour);
        } else {
            // The current row is scrolled away: the list as a whole holds the keys.
            paint_focus_ring(painter, rect(), colour);
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const std::size_t count = list_->count_;
        // An ignored key goes on to the parent widget, so key combinations stay available there.
        if (count == 0 || event->modifiers() != Qt::NoModifier) {
            event->ignore();
            return;
        }
        const std::size_t at = std::min(list_->current_, count - 1);
        // One row less than fits, so that a row of the old page stays in view, and never less than
        // 1: a 300 px viewport with a pitch of 24 gives 12 - 1 = 11.
        const std::size_t page = static_cast<std::size_t>(
            std::max(list_->viewport()->height() / std::max(list_->row_pitch(), 1) - 1, 1));
        const bool shown = rect().contains(list_->row_rect(at));
        std::size_t to = at;
        switch (event->key()) {
            case Qt::Key_Up:
                to = at == 0 ? 0 : at - 1;
                break;
            case Qt::Key_Down:
                to = std::min(at + 1, count - 1);
                break;
            case Qt::Key_PageUp:
                // Compared before subtracting because the indexes are unsigned: from row 5 with a
                // page of 11 this goes to 0.
                to = at > page ? at - page : 0;
                break;
            case Qt::Key_PageDown:
                to = std::min(at + page, count - 1);
                break;
            case Qt::Key_Home:
                to = 0;
                break;
            case Qt::Key_End:
                to = count - 1;
                break;
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A row out of view is only brought back; one in view is pressed.
                if (shown && !event->isAutoRepeat() && list_->press_) {
                    list_->press_(at);
                }
                break;
            default:
                event->ignore();
                return;
        }
        // For a press `to` is still `at`, so this only stores the clamped index, and `scroll_to`
        // does nothing when the row is already whole in view. The explicit update is needed
        // because a move without scrolling emits no `valueChanged`.
        list_->current_ = to;
        list_->scroll_to(to);
        update();
    }

  private:
    CellList* list_;
};

CellList::CellList(int text_size_px, int cell_spacing_px, int row_padding_px, int row_spacing_px,
                   QWidget* parent)
    : QAbstractScrollArea(parent),
      font_(text_font(text_size_px)),
      hint_font_(text_font(text_size_px)),
      cell_spacing_(cell_spacing_px),
      row_padding_(row_padding_px),
      row_spacing_(row_spacing_px) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // The list itself takes no focus; the `RowKeys` child is the Tab stop.
    setFocusPolicy(Qt::NoFocus);
}

// The source is kept and called on later paints and tooltips, so whatever it refers to must live
// until it is replaced, and it must answer for each index below `count`. With keep_scroll the
// scroll bar still clamps its old value to the new range.
void CellList::set_rows(std::size_t count, RowSource source, bool keep_scroll) {
    count_ = count;
    source_ = std::move(source);
    update_scroll_range();
    if (!keep_scroll) {
        verticalScrollBar()->setValue(0);
        current_ = 0;
    }
    if (keys_ != nullptr) {
        keys_->update();
    }
    viewport()->update();
}

void CellList::set_hint(const QString& text, int size_px, const Colour& colour) {
    if (text == hint_ && colour == hint_colour_ && hint_font_.pixelSize() == size_px) {
        return;
    }
    hint_ = text;
    hint_font_ = text_font(size_px);
    hint_colour_ = colour;
    update_scroll_range();
    viewport()->update();
}

int CellList::row_pitch() const {
    return QFontMetrics(font_).height() + 2 * row_padding_ + row_spacing_;
}

int CellList::hint_height() const {
    return hint_.isEmpty() ? 0 : QFontMetrics(hint_font_).height() + kHintGapPx;
}

int CellList::content_top() const {
    return hint_height();
}

void CellList::update_scroll_range() {
    // The last row has no gap below it, hence the one spacing taken off: 10 rows at a pitch of 26
    // with 2 px spacing and no hint make 258, and a 100 px viewport leaves a range of 158. The sum
    // is 64-bit so that a large count does not overflow before it is clamped to the scroll bar's
    // int.
    const long long content =
        content_top() + static_cast<long long>(count_) * row_pitch() - row_spacing_;
    const long long range = std::max<long long>(content - viewport()->height(), 0);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<long long>(range, INT32_MAX)));
    bar->setSingleStep(row_pitch());
    bar->setPageStep(std::max(viewport()->height(), 1));
}

std::optional<std::size_t> CellList::row_at(QPoint point) const {
    const long long y =
        static_cast<long long>(point.y()) + verticalScrollBar()->value() - content_top();
    // Points on the hint are turned away here, since division rounds toward zero and would give
    // row 0 for a small negative y.
    if (y < 0) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(y / row_pitch());
    // The gap under a row belongs to no row: with a pitch of 26 and 2 px spacing, y = 49 is in row
    // 1 and y = 50 is in none.
    if (index >= count_ || y % row_pitch() >= row_pitch() - row_spacing_) {
        return std::nullopt;
    }
    return index;
}

QRect CellList::row_rect(std::size_t index) const {
    const long long top =
        content_top() + static_cast<long long>(index) * row_pitch() - verticalScrollBar()->value();
    return QRect(0, static_cast<int>(top), viewport()->width(), row_pitch() - row_spacing_);
}

std::vector<CellList::PlacedCell> CellList::placed_row(std::size_t index) const {
    std::vector<PlacedCell> placed;
    if (index >= count_ || !source_) {
        return placed;
    }
    // The buffer is a member so that its storage is reused from row to row; each call overwrites
    // it.
    scratch_.clear();
    source_(index, scratch_);
    for (Cell& cell : scratch_) {
        // Shortened before measuring, so a huge text is never laid out whole. `scratch_` then no
        // longer holds the full text.
        if (cell.text.size() > kLaidOutLineUnits) {
            cell.text = shown_part(cell.text);
        }
    }
    const QFontMetrics metrics(font_);
    const QRect row = row_rect(index);
    const auto spans = place_cells(scratch_, metrics, row.width(), cell_spacing_);
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
        const auto [x, width] = spans[i];
        placed.push_back(PlacedCell{metrics.elidedText(scratch_[i].text, Qt::ElideRight, width),
                                    scratch_[i].colour,
                                    QRect(x, row.top() + row_padding_, width, metrics.height())});
    }
    return placed;
}

void CellList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int scroll = verticalScrollBar()->value();
    if (!hint_.isEmpty() && scroll < hint_height()) {
        painter.setFont(hint_font_);
        painter.setPen(to_qcolor(hint_colour_));
        painter.drawText(
            QRect(0, -scroll, viewport()->width(), hint_height() - kHintGapPx),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(hint_font_).elidedText(hint_, Qt::ElideRight, viewport()->width()));
    }
    if (count_ == 0) {
        return;
    }
    painter.setFont(font_);
    // The first row that can be in view: with a 20 px hint, a pitch of 26 and a scroll of 72 this
    // is 52, so row 2, whose top is at 0. While the hint is still in view the difference may be
    // negative, and painting starts at row 0.
    const long long first_y = std::max<long long>(scroll - content_top(), 0);
    const auto first = static_cast<std::size_t>(first_y / row_pitch());
    for (std::size_t index = first; index < count_; ++index) {
        if (row_rect(index).top() >= viewport()->height()) {
            break;
        }
        for (const PlacedCell& cell : placed_row(index)) {
            painter.setPen(to_qcolor(cell.colour));
            painter.drawText(cell.rect, Qt::AlignLeft | Qt::AlignVCenter, cell.text);
        }
    }
}

void CellList::set_row_press(std::function<void(std::size_t)> press) {
    press_ = std::move(press);
    // The overlay is made once; later calls only swap the handler. A set `press_` therefore
    // implies a non-null `keys_`, which `mousePressEvent` relies on.
    if (keys_ == nullptr) {
        keys_ = new RowKeys(this);
        // The ring is drawn at the row's place on screen, so it has to be repainted on each
        // scroll.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, keys_,
                [keys = keys_] { keys->update(); });
    }
}

void CellList::scroll_to(std::size_t index) {
    const QRect row = row_rect(index);
    QScrollBar* bar = verticalScrollBar();
    if (row.top() < 0) {
        bar->setValue(bar->value() + row.top());
    } else if (row.bottom() >= viewport()->height()) {
        // `bottom()` is the last pixel inside the row, hence the + 1: a 24 px row at 90 in a 100
        // px viewport ends at 113, scrolls by 14 and then ends at 99.
        bar->setValue(bar->value() + row.bottom() - viewport()->height() + 1);
    }
}

bool CellList::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QAbstractScrollArea::viewportEvent(event);
    }
    // A text cut at its cell can be read whole in the tooltip over it.
    const QPoint at = static_cast<QHelpEvent*>(event)->pos();
    QString tip;
    if (const auto index = row_at(at)) {
        const std::vector<PlacedCell> placed = placed_row(*index);
        scratch_.clear();
        // Asked again because `placed_row` may have left shortened texts in `scratch_`, and the
        // tooltip needs the source's own.
        source_(*index, scratch_);
        for (std::size_t i = 0; i < placed.size() && i < scratch_.size(); ++i) {
            if (placed[i].rect.left() <= at.x() && at.x() <= placed[i].rect.right() &&
                placed[i].text != scratch_[i].text) {
                tip = readable_tip(scratch_[i].text);
            }
        }
    }
    if (tip.isEmpty()) {
        // Takes away a tip still showing from another cell.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, viewport());
    }
    return true;
}

void CellList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_) {
        return;
    }
    if (const auto index = row_at(event->position().toPoint())) {
        // Set before the handler runs, so the handler sees the pressed row as current, and a
        // `set_rows` made from it has the last word.
        current_ = *index;
        keys_->update();
        press_(*index);
    }
}

void CellList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (keys_ != nullptr) {
        // The overlay is in no layout, so it has to follow the viewport by hand.
        keys_->setGeometry(viewport()->geometry());
    }
    update_scroll_range();
}

void CellList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // A repaint is enough for the rows, as the source is asked for their colours again; the
        // hint keeps the colour last given to `set_hint`.
        viewport()->update();
    }
}

}  // namespace quillet::view
