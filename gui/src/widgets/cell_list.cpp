// The painted cell list and the eliding label.
#include "widgets/cell_list.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

constexpr int kHintGapPx = 2;  // between the hint line and the first row

// The cells' x positions and widths across `width`: fixed and fitted cells first, the fill
// cells share what is left.
std::vector<std::pair<int, int>> place_cells(const std::vector<Cell>& cells,
                                             const QFontMetrics& metrics, int width, int spacing) {
    std::vector<int> widths(cells.size(), 0);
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
    setFocusPolicy(Qt::NoFocus);
}

void CellList::set_rows(std::size_t count, RowSource source, bool keep_scroll) {
    count_ = count;
    source_ = std::move(source);
    update_scroll_range();
    if (!keep_scroll) {
        verticalScrollBar()->setValue(0);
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
    if (y < 0) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(y / row_pitch());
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
    scratch_.clear();
    source_(index, scratch_);
    for (Cell& cell : scratch_) {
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
        source_(*index, scratch_);
        for (std::size_t i = 0; i < placed.size() && i < scratch_.size(); ++i) {
            if (placed[i].rect.left() <= at.x() && at.x() <= placed[i].rect.right() &&
                placed[i].text != scratch_[i].text) {
                tip = readable_tip(scratch_[i].text);
            }
        }
    }
    if (tip.isEmpty()) {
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
        press_(*index);
    }
}

void CellList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
}

void CellList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        viewport()->update();
    }
}

}  // namespace quillet::view
