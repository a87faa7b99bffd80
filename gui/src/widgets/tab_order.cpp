// The Tab stops of a dialog in drawn order, and moving the focus along them.
#include "widgets/tab_order.hpp"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "widgets/builders.hpp"
#include "widgets/scrolled_focus.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

void drawn_order(QWidget* widget, std::vector<QWidget*>& out);

void walk_layout(QLayout* layout, std::vector<QWidget*>& done, std::vector<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            done.push_back(w);
            drawn_order(w, out);
        } else if (QLayout* inner = item->layout()) {
            walk_layout(inner, done, out);
        }
    }
}

// The widget and everything under it in the order it is drawn.
void drawn_order(QWidget* widget, std::vector<QWidget*>& out) {
    out.push_back(widget);
    if (auto* list = qobject_cast<VirtualRowList*>(widget)) {
        for (QWidget* row : list->shown_rows()) {
            drawn_order(row, out);
        }
        return;
    }
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (QWidget* content = scroll->widget()) {
            drawn_order(content, out);
        }
        return;
    }
    std::vector<QWidget*> done;
    if (QLayout* layout = widget->layout()) {
        walk_layout(layout, done, out);
    }
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w != nullptr && !w->isWindow() &&
            std::find(done.begin(), done.end(), w) == done.end()) {
            drawn_order(w, out);
        }
    }
}

bool tabbable(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible() && w->isEnabled() &&
           !w->focusProxy() && !w->inherits("QAbstractScrollArea");
}

// One stop: a control, or a row list (held by the row Tab would enter it on).
struct Stop {
    QWidget* widget = nullptr;
    VirtualRowList* list = nullptr;
    std::size_t first = 0;  // where the stop starts in the drawn order
};

}  // namespace

VirtualRowList* row_list_of(const QWidget* widget) {
    if (widget == nullptr || !row_index(widget)) {
        return nullptr;
    }
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* list = qobject_cast<VirtualRowList*>(w)) {
            return list;
        }
    }
    return nullptr;
}

void reveal(QWidget* widget) {
    if (VirtualRowList* list = row_list_of(widget)) {
        list->scroll_to(*row_index(widget));
    }
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll_into_view(scroll, widget);
        }
    }
}

bool move_tab_focus(QWidget* root, bool next) {
    return move_tab_focus(root, next, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool move_tab_focus(QWidget* root, bool next, Qt::FocusReason reason) {
    QWidget* focused = QApplication::focusWidget();
    // A scroll area that holds the focus for a control out of view: Tab goes on from it.
    if (QWidget* held = scrolled_focus_of(focused)) {
        focused = held;
    }
    std::vector<QWidget*> order;
    drawn_order(root, order);
    std::vector<Stop> stops;
    std::vector<Stop> last;
    // Where the focus is in the drawn order (a list that holds the focus itself stands where its
    // rows do).
    std::size_t focus_at = order.size();
    VirtualRowList* focused_list = qobject_cast<VirtualRowList*>(focused);
    if (focused_list == nullptr) {
        focused_list = row_list_of(focused);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        QWidget* w = order[i];
        if (w == focused) {
            focus_at = i;
        }
        if (w == root || !tabbable(w)) {
            continue;
        }
        if (VirtualRowList* list = row_list_of(w)) {
            const auto stop = std::find_if(stops.begin(), stops.end(),
                                           [list](const Stop& s) { return s.list == list; });
            if (stop == stops.end()) {
                stops.push_back(Stop{w, list, i});
                continue;
            }
            const auto rank = [focused](const QWidget* row) {
                return row == focused ? 0 : is_entry_row(row) ? 1 : 2;
            };
            if (rank(w) < rank(stop->widget)) {
                stop->widget = w;
            }
            continue;
        }
        (is_tab_last(w) ? last : stops).push_back(Stop{w, nullptr, i});
    }
    stops.insert(stops.end(), last.begin(), last.end());
    if (stops.empty()) {
        return false;
    }
    auto at = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) {
        return s.widget == focused || (focused_list != nullptr && s.list == focused_list);
    });
    Stop target;
    if (at != stops.end()) {
        if (next) {
            target = std::next(at) == stops.end() ? stops.front() : *std::next(at);
        } else {
            target = at == stops.begin() ? stops.back() : *std::prev(at);
        }
    } else if (focus_at < order.size()) {
        // The focus is on something that is no stop (a list's part, a label): the stop after it
        // in the drawn order, or the one before it.
        const auto after = std::find_if(stops.begin(), stops.end(),
                                        [&](const Stop& s) { return s.first > focus_at; });
        if (next) {
            target = after == stops.end() ? stops.front() : *after;
        } else {
            target = after == stops.begin() ? stops.back() : *std::prev(after);
        }
    } else {
        target = next ? stops.front() : stops.back();
    }
    if (target.list != nullptr && target.list->entry_row() && target.widget != focused &&
        !is_entry_row(target.widget)) {
        // Entering a list: on its chosen row, wherever the list was scrolled to.
        if (QWidget* entry = target.list->focus_entry()) {
            reveal(entry);
            return true;
        }
    }
    target.widget->setFocus(reason);
    reveal(target.widget);
    return true;
}

}  // namespace quillet::view
