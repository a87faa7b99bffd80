// The settings lists' scrolling column that builds widgets only for the rows in view.
#include "view/settings/row_list_view.hpp"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace quillet::view {
namespace {

// Takes a widget out at once and deletes it later: it may hold the button being clicked.
void discard(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

RowListView::RowListView(Make make, int spacing_px, QWidget* parent)
    : QAbstractScrollArea(parent), make_(std::move(make)), spacing_(spacing_px) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void RowListView::set_rows(std::size_t count, Fill fill) {
    const bool resized = count != count_;
    count_ = count;
    fill_ = std::move(fill);
    if (row_height_ == 0 && count_ > 0) {
        measure_row_height();
    }
    if (resized) {
        update_scroll_range();
        if (max_height_) {
            updateGeometry();
        }
    }
    place_rows(true);
}

void RowListView::fit_height_to_rows(int max_height_px) {
    max_height_ = max_height_px;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void RowListView::scroll_to(std::size_t index) {
    if (index >= count_ || row_height_ == 0) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const long long top = static_cast<long long>(index) * row_pitch();
    const long long bottom = top + row_height_;
    if (top < bar->value()) {
        bar->setValue(static_cast<int>(top));
    } else if (bottom > bar->value() + viewport()->height()) {
        bar->setValue(static_cast<int>(bottom - viewport()->height()));
    }
}

QSize RowListView::sizeHint() const {
    if (!max_height_) {
        return QAbstractScrollArea::sizeHint();
    }
    return {QAbstractScrollArea::sizeHint().width(), std::min(content_height(), *max_height_)};
}

QSize RowListView::minimumSizeHint() const {
    return max_height_ ? QSize(0, sizeHint().height()) : QSize(0, 0);
}

void RowListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
    place_rows(false);
}

void RowListView::scrollContentsBy(int, int) {
    place_rows(false);
}

void RowListView::measure_row_height() {
    // Every row has the same parts in the same fonts: the first one built gives the height.
    QWidget* probe = make_(viewport());
    fill_(probe, 0);
    row_height_ = std::max({probe->sizeHint().height(), probe->minimumHeight(), 1});
    pool_.push_back({probe, 0});
}

int RowListView::content_height() const {
    if (count_ == 0) {
        return 0;
    }
    const long long height = static_cast<long long>(count_) * row_pitch() - spacing_;
    return static_cast<int>(std::min<long long>(height, 1 << 30));
}

void RowListView::update_scroll_range() {
    QScrollBar* bar = verticalScrollBar();
    const int view = viewport()->height();
    bar->setRange(0, std::max(content_height() - view, 0));
    bar->setPageStep(std::max(view, 1));
    bar->setSingleStep(std::max(row_pitch() / 2, 1));
}

std::size_t RowListView::widgets_needed() const {
    if (count_ == 0 || row_height_ == 0) {
        return 0;
    }
    // Rows start every pitch pixels, so a viewport of h pixels cuts into at most h / pitch + 2.
    const auto fits = static_cast<std::size_t>(viewport()->height() / row_pitch()) + 2;
    return std::min(count_, fits);
}

void RowListView::place_rows(bool refill) {
    // A new pool size maps rows to other widgets; each still knows the row it shows, so only
    // those given another row are filled again.
    const std::size_t needed = widgets_needed();
    while (pool_.size() > needed) {
        discard(pool_.back().widget);
        pool_.pop_back();
    }
    while (pool_.size() < needed) {
        pool_.push_back({make_(viewport()), std::nullopt});
    }
    if (pool_.empty()) {
        return;
    }
    const int scroll = verticalScrollBar()->value();
    const std::size_t first = static_cast<std::size_t>(scroll / row_pitch());
    const std::size_t end = std::min(count_, first + pool_.size());
    const int width = viewport()->width();
    std::vector<bool> used(pool_.size(), false);
    for (std::size_t index = first; index < end; ++index) {
        Slot& slot = pool_[index % pool_.size()];
        used[index % pool_.size()] = true;
        if (slot.shown != index) {
            // Focus stays with the row it was given in, not with the widget that shows another.
            if (QWidget* focus = QApplication::focusWidget();
                focus != nullptr && slot.widget->isAncestorOf(focus)) {
                focus->clearFocus();
            }
        }
        if (refill || slot.shown != index) {
            fill_(slot.widget, index);
            slot.shown = index;
        }
        const QRect place(0, static_cast<int>(index) * row_pitch() - scroll, width, row_height_);
        if (slot.widget->geometry() != place) {
            slot.widget->setGeometry(place);
        }
        if (slot.widget->isHidden()) {
            slot.widget->show();
        }
    }
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        if (!used[i] && !pool_[i].widget->isHidden()) {
            pool_[i].widget->hide();
        }
    }
}

}  // namespace quillet::view
