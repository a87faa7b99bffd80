// The row list: measuring its kinds of rows, placing the pool over the rows in view.
#include "widgets/virtual_row_list.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "widgets/builders.hpp"
#include "widgets/scrolled_focus.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// The height a column layout would give the widget: what it asks for, within its bounds.
int laid_out_height(const QWidget* widget) {
    const int minimum = widget->minimumHeight() > 0
                            ? widget->minimumHeight()
                            : std::max(widget->minimumSizeHint().height(), 0);
    return std::min(std::max(widget->sizeHint().height(), minimum), widget->maximumHeight());
}

}  // namespace

VirtualRowList::VirtualRowList(MakeRow make, BindRow bind, int spacing_px, QWidget* parent)
    : QAbstractScrollArea(parent),
      make_(std::move(make)),
      bind_(std::move(bind)),
      spacing_(spacing_px) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rows take the focus; a click beside them leaves it where it is.
    setFocusPolicy(Qt::NoFocus);
    // The rows stand on the surface of whatever holds the list.
    viewport()->setAutoFillBackground(false);
    trim_timer_.setSingleShot(true);
    trim_timer_.setInterval(kTrimDelayMs);
    connect(&trim_timer_, &QTimer::timeout, this, [this] { trim(); });
    ring_ = make_held_focus_ring(this);
}

std::size_t VirtualRowList::pool_size() const {
    if (count_ == 0) {
        return 0;
    }
    int shortest = INT_MAX;
    for (const int height : kind_heights_) {
        if (height > 0) {
            shortest = std::min(shortest, height);
        }
    }
    const long long pitch = std::max<long long>(
        static_cast<long long>(shortest == INT_MAX ? 1 : shortest) + spacing_, 1);
    const long long view = std::max(viewport()->height(), 1);
    const long long rows = (view + pitch - 1) / pitch + 1;
    return static_cast<std::size_t>(std::min<long long>(rows, static_cast<long long>(count_)));
}

void VirtualRowList::set_rows(std::size_t count) {
    note_focus();
    count_ = count;
    measure();
    update_range();
    place(true);
}

void VirtualRowList::set_rows(std::size_t count, BindRow bind) {
    bind_ = std::move(bind);
    set_rows(count);
}

void VirtualRowList::set_fit_height(int max_px) {
    fit_max_ = max_px;
    update_range();
}

QWidget* VirtualRowList::widget_of(std::size_t index) const {
    for (const Slot& slot : slots_) {
        if (slot.index == index) {
            return slot.widget;
        }
    }
    return nullptr;
}

void VirtualRowList::scroll_to(std::size_t index) {
    if (index >= count_) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const long long top = top_of(index);
    const long long bottom = top + height_of(index);
    if (top < bar->value()) {
        bar->setValue(static_cast<int>(std::min<long long>(top, INT_MAX)));
    } else if (bottom > bar->value() + viewport()->height()) {
        bar->setValue(
            static_cast<int>(std::min<long long>(bottom - viewport()->height(), INT_MAX)));
    }
}

std::vector<QWidget*> VirtualRowList::shown_rows() const {
    std::vector<const Slot*> shown;
    for (const Slot& slot : slots_) {
        if (slot.index) {
            shown.push_back(&slot);
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const Slot* a, const Slot* b) { return *a->index < *b->index; });
    std::vector<QWidget*> widgets;
    widgets.reserve(shown.size());
    for (const Slot* slot : shown) {
        widgets.push_back(slot->widget);
    }
    return widgets;
}

QWidget* VirtualRowList::focus_entry() {
    if (count_ == 0) {
        return nullptr;
    }
    std::size_t row = 0;
    if (entry_ && *entry_ < count_) {
        row = *entry_;
    } else {
        // The first row in view, when a widget shows it.
        const std::vector<QWidget*> shown = shown_rows();
        const auto first = std::find_if(slots_.begin(), slots_.end(), [&shown](const Slot& slot) {
            return !shown.empty() && slot.widget == shown.front() && slot.index.has_value();
        });
        if (first == slots_.end()) {
            return nullptr;
        }
        row = *first->index;
    }
    scroll_to(row);
    QWidget* widget = widget_of(row);
    if (widget != nullptr) {
        widget->setFocus(Qt::TabFocusReason);
    }
    return widget;
}

void VirtualRowList::scrollContentsBy(int, int) {
    place(false);
}

void VirtualRowList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Around the rows, beside the scroll bar (which stands above it).
    ring_->setGeometry(viewport()->geometry());
    ring_->raise();
    ring_->show();
}

void VirtualRowList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    ring_->hide();
}

void VirtualRowList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (hasFocus() && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // No row is chosen by this: the focus goes back onto its row, in view.
        if (held_ && *held_ < count_) {
            scroll_to(*held_);
            return_focus();
        } else {
            focus_entry();
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void VirtualRowList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ring_->setGeometry(viewport()->geometry());
    update_range();
    place(false);
}

void VirtualRowList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        update_range();
        place(true);
    }
}

void VirtualRowList::measure() {
    std::fill(kind_heights_.begin(), kind_heights_.end(), 0);
    // Widgets of rows the list no longer has are free, so that a list that shrinks measures on
    // one of them rather than making another.
    for (Slot& slot : slots_) {
        if (slot.index && *slot.index >= count_) {
            release(slot);
        }
    }
    const auto measure_kind = [this](std::size_t index, int kind) {
        if (kind < 0) {
            return;
        }
        const auto at = static_cast<std::size_t>(kind);
        if (at >= kind_heights_.size()) {
            kind_heights_.resize(at + 1, 0);
        }
        if (kind_heights_[at] > 0) {
            return;
        }
        // Measured on a row of that kind in view when there is one, so that no widget is made
        // only to be measured.
        for (const Slot& slot : slots_) {
            if (slot.index && *slot.index < count_ && kind_of(*slot.index) == kind) {
                index = *slot.index;
                break;
            }
        }
        QWidget* widget = widget_of(index);
        if (widget == nullptr) {
            Slot& slot = free_slot();
            slot.index = index;
            widget = slot.widget;
        }
        bind_(widget, index);
        kind_heights_[at] = std::max(laid_out_height(widget), 1);
    };
    tops_.clear();
    if (!kind_) {
        if (count_ > 0) {
            measure_kind(0, 0);
        }
        return;
    }
    tops_.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        measure_kind(i, kind_of(i));
    }
    long long top = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        tops_.push_back(top);
        top += height_of(i) + spacing_;
    }
}

int VirtualRowList::height_of(std::size_t index) const {
    const int kind = kind_of(index);
    return kind >= 0 && static_cast<std::size_t>(kind) < kind_heights_.size()
               ? std::max(kind_heights_[static_cast<std::size_t>(kind)], 1)
               : 1;
}

long long VirtualRowList::top_of(std::size_t index) const {
    if (!tops_.empty()) {
        return tops_[std::min(index, tops_.size() - 1)];
    }
    return static_cast<long long>(index) * (height_of(0) + spacing_);
}

long long VirtualRowList::content_height() const {
    if (count_ == 0) {
        return 0;
    }
    return top_of(count_ - 1) + height_of(count_ - 1);
}

std::size_t VirtualRowList::row_at_or_after(long long y) const {
    if (count_ == 0 || y <= 0) {
        return 0;
    }
    if (tops_.empty()) {
        const long long pitch = height_of(0) + spacing_;
        return std::min(static_cast<std::size_t>(y / pitch), count_);
    }
    // The last row that starts at or above y; it reaches y unless y falls in the gap after it.
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - tops_.begin() - 1, 0));
}

void VirtualRowList::update_range() {
    const long long content = content_height();
    if (fit_max_ > 0) {
        const int height = static_cast<int>(std::min<long long>(content, fit_max_));
        if (height != this->height() || minimumHeight() != height) {
            setFixedHeight(height);
        }
    }
    const long long range = std::max<long long>(content - viewport()->height(), 0);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<long long>(range, INT_MAX)));
    bar->setPageStep(std::max(viewport()->height(), 1));
    bar->setSingleStep(count_ > 0 ? height_of(0) + spacing_ : 20);
}

void VirtualRowList::release(Slot& slot) {
    slot.index.reset();
    // A parked widget is no row the keyboard steps to.
    slot.widget->setProperty("row_index", QVariant());
    slot.widget->setProperty("row_entry", QVariant());
}

void VirtualRowList::note_focus() {
    if (focus_mark_) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !viewport()->isAncestorOf(focus)) {
        return;
    }
    for (const Slot& slot : slots_) {
        if (focus != slot.widget && !slot.widget->isAncestorOf(focus)) {
            continue;
        }
        FocusMark mark;
        mark.slot_widget = slot.widget;
        mark.index = slot.index;
        mark.centre_y = slot.widget->geometry().center().y();
        mark.on_row = focus == slot.widget;
        mark.deleting = deletes_row(focus);
        mark.count = count_;
        focus_mark_ = mark;
        return;
    }
}

void VirtualRowList::restore_focus() {
    if (!focus_mark_) {
        return;
    }
    const FocusMark mark = *focus_mark_;
    focus_mark_.reset();
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || (focus != mark.slot_widget && !mark.slot_widget->isAncestorOf(focus))) {
        return;  // the focus went elsewhere meanwhile
    }
    std::optional<std::size_t> now;
    for (const Slot& slot : slots_) {
        if (slot.widget == mark.slot_widget) {
            now = slot.index;
        }
    }
    const bool moved = !now || now != mark.index;
    const bool changed = mark.deleting && count_ != mark.count;
    if (!moved && !changed) {
        return;
    }
    // The list holds the focus for the row that left the view (no other row takes it, so no key
    // acts on a row the user never chose); a row that is gone, or a control that deleted its row,
    // leaves the list holding it for no row.
    held_.reset();
    if (!changed && mark.on_row && mark.index && *mark.index < count_) {
        held_ = mark.index;
    }
    setFocus(Qt::OtherFocusReason);
}

void VirtualRowList::return_focus() {
    if (!held_) {
        return;
    }
    if (*held_ >= count_ || QApplication::focusWidget() != this) {
        held_.reset();
        return;
    }
    if (QWidget* widget = widget_of(*held_); widget != nullptr) {
        held_.reset();
        widget->setFocus(Qt::OtherFocusReason);
    }
}

QRect VirtualRowList::parked_rect(const QWidget* widget) const {
    // Below the viewport, where nothing of it is drawn or reached by the pointer.
    return QRect(0, viewport()->height() + 1, viewport()->width(), std::max(widget->height(), 1));
}

VirtualRowList::Slot& VirtualRowList::free_slot() {
    for (Slot& slot : slots_) {
        if (!slot.index) {
            return slot;
        }
    }
    slots_.push_back(Slot{make_(viewport()), std::nullopt});
    return slots_.back();
}

void VirtualRowList::place(bool rebind) {
    note_focus();
    const long long scroll = verticalScrollBar()->value();
    const long long bottom = scroll + viewport()->height();
    const std::size_t first = row_at_or_after(scroll);
    std::size_t last = first;
    while (last < count_ && top_of(last) < bottom) {
        ++last;
    }
    for (Slot& slot : slots_) {
        if (slot.index && (*slot.index < first || *slot.index >= last)) {
            release(slot);
        }
    }
    const int width = viewport()->width();
    for (std::size_t index = first; index < last; ++index) {
        QWidget* widget = widget_of(index);
        if (widget == nullptr) {
            Slot& slot = free_slot();
            slot.index = index;
            widget = slot.widget;
            bind_(widget, index);
        } else if (rebind) {
            bind_(widget, index);
        }
        const QRect rect(0, static_cast<int>(top_of(index) - scroll), width, height_of(index));
        if (widget->geometry() != rect) {
            widget->setGeometry(rect);
        }
        if (widget->isHidden()) {
            widget->show();
        }
    }
    // Rows leaving the view gave their widgets to the rows that came in; the rest wait parked
    // for the next scroll. More than the pool holds go once the list has stayed smaller.
    for (Slot& slot : slots_) {
        if (slot.index) {
            continue;
        }
        if (const QRect parked = parked_rect(slot.widget); slot.widget->geometry() != parked) {
            slot.widget->setGeometry(parked);
        }
        if (slot.widget->isHidden()) {
            slot.widget->show();
        }
    }
    restore_focus();
    return_focus();
    if (slots_.size() > pool_size()) {
        if (!trim_timer_.isActive()) {
            trim_timer_.start();
        }
    } else {
        trim_timer_.stop();
    }
}

void VirtualRowList::trim() {
    std::size_t spare = slots_.size() > pool_size() ? slots_.size() - pool_size() : 0;
    if (spare == 0) {
        return;
    }
    std::vector<Slot> kept;
    kept.reserve(slots_.size());
    for (Slot& slot : slots_) {
        if (slot.index || spare == 0) {
            kept.push_back(slot);
            continue;
        }
        --spare;
        // A row being clicked is deleted only once its click is over.
        slot.widget->setParent(nullptr);
        slot.widget->deleteLater();
    }
    slots_ = std::move(kept);
}

}  // namespace quillet::view
