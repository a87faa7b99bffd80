// Holding a scroll area's focus for a control scrolled out of view, and the mark it draws.
#include "widgets/scrolled_focus.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

constexpr int kRevealMarginPx = 8;

class HeldFocusRing final : public QWidget {
  public:
    explicit HeldFocusRing(QWidget* holder) : QWidget(holder) {
        setObjectName(QStringLiteral("list_focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette p = theme::palette();
        paint_focus_ring(painter, rect(),
                         focus_colour_over(p, {drawn_fill(parentWidget()), to_qcolor(p.surface),
                                               to_qcolor(p.surface_raised)}));
    }
};

class ScrolledFocus final : public QObject {
  public:
    explicit ScrolledFocus(QScrollArea* scroll)
        : QObject(scroll), scroll_(scroll), ring_(make_held_focus_ring(scroll)) {
        setObjectName(QStringLiteral("scrolled_focus"));
        for (QScrollBar* bar : {scroll->verticalScrollBar(), scroll->horizontalScrollBar()}) {
            connect(bar, &QScrollBar::valueChanged, this, [this] { follow(); });
        }
        scroll->installEventFilter(this);
    }

    QWidget* held() const { return held_; }

    // Moving a control into view is no scroll away from it: the focus is looked at once the
    // view stands where it goes.
    void bring_into_view(QWidget* widget) {
        QWidget* content = scroll_->widget();
        if (content == nullptr || !content->isAncestorOf(widget)) {
            return;
        }
        revealing_ = true;
        const QRect wanted =
            QRect(widget->mapTo(content, QPoint(0, 0)), widget->size())
                .adjusted(-kRevealMarginPx, -kRevealMarginPx, kRevealMarginPx, kRevealMarginPx);
        const QSize view = scroll_->viewport()->size();
        const auto fit = [](QScrollBar* bar, int from, int to, int shown) {
            const int start = bar->value();
            if (to - from > shown) {
                bar->setValue(from);
            } else if (to > start + shown) {
                bar->setValue(to - shown);
            } else if (from < start) {
                bar->setValue(from);
            }
        };
        fit(scroll_->horizontalScrollBar(), wanted.left(), wanted.right() + 1, view.width());
        fit(scroll_->verticalScrollBar(), wanted.top(), wanted.bottom() + 1, view.height());
        revealing_ = false;
        follow();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                const int k = key->key();
                if (scroll_->hasFocus() && key->modifiers() == Qt::NoModifier &&
                    (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
                    bring_back();
                    return true;
                }
                return false;
            }
            case QEvent::FocusIn:
                // Also when a scroll area around this one gives it back its held focus.
                if (held_) {
                    ring_->setGeometry(scroll_->viewport()->geometry());
                    ring_->raise();
                    ring_->show();
                }
                return false;
            case QEvent::FocusOut:
                // The held control is kept: a scroll area around this one may hold this one,
                // and gives it back.
                ring_->hide();
                return false;
            case QEvent::Resize:
                ring_->setGeometry(scroll_->viewport()->geometry());
                return false;
            default:
                return false;
        }
    }

  private:
    // As much of it in view as the view can show (all of it, unless it is larger).
    bool in_view(const QWidget* widget) const {
        QWidget* view = scroll_->viewport();
        const QRect at(widget->mapTo(view, QPoint(0, 0)), widget->size());
        const QRect seen = at.intersected(view->rect());
        return seen.width() == std::min(at.width(), view->width()) &&
               seen.height() == std::min(at.height(), view->height());
    }

    // After a scroll: a focused control out of view leaves the focus with the scroll area; the
    // held one back in view takes it again.
    void follow() {
        if (revealing_) {
            return;
        }
        QWidget* content = scroll_->widget();
        QWidget* focus = QApplication::focusWidget();
        if (content == nullptr || focus == nullptr) {
            return;
        }
        if (focus == scroll_) {
            if (held_ && held_->isVisible() && in_view(held_)) {
                QWidget* back = held_;
                held_.clear();
                back->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
        if (!content->isAncestorOf(focus) || in_view(focus)) {
            return;
        }
        held_ = focus;
        scroll_->setFocus(Qt::OtherFocusReason);
    }

    void bring_back() {
        if (!held_ || !held_->isVisible() || !held_->isEnabled()) {
            return;
        }
        bring_into_view(held_);
        // Brought as far into view as the view allows (a scroll on the way may have done it).
        if (QApplication::focusWidget() == scroll_ && held_) {
            QWidget* back = held_;
            held_.clear();
            back->setFocus(Qt::OtherFocusReason);
        }
    }

    QScrollArea* scroll_;
    QWidget* ring_;
    QPointer<QWidget> held_;
    bool revealing_ = false;
};

ScrolledFocus* keeper_of(const QWidget* widget) {
    // Only a ScrolledFocus is given that name.
    QObject* found = widget == nullptr
                         ? nullptr
                         : widget->findChild<QObject*>(QStringLiteral("scrolled_focus"),
                                                       Qt::FindDirectChildrenOnly);
    return static_cast<ScrolledFocus*>(found);
}

}  // namespace

void hold_scrolled_focus(QScrollArea* scroll) {
    if (keeper_of(scroll) == nullptr) {
        new ScrolledFocus(scroll);
    }
}

QWidget* scrolled_focus_of(const QWidget* widget) {
    if (!widget || !widget->inherits("QScrollArea")) {
        return nullptr;
    }
    const ScrolledFocus* keeper = keeper_of(widget);
    return keeper != nullptr && widget->hasFocus() ? keeper->held() : nullptr;
}

void scroll_into_view(QScrollArea* scroll, QWidget* widget) {
    hold_scrolled_focus(scroll);
    keeper_of(scroll)->bring_into_view(widget);
}

QWidget* make_held_focus_ring(QWidget* holder) {
    return new HeldFocusRing(holder);
}

}  // namespace quillet::view
