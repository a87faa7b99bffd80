// Where Tab goes inside a dialog or a card: its controls in the order they are drawn.
//
// Policy: the order is the layouts' order (each layout's items in turn, a scroll area's content,
// a row list's rows in row order), not the order the widgets were made in, so rows made when a
// list first shows, or rebuilt after an answer, take their place in the order. The rows of one
// list that marks them (set_row_index) are one stop: Tab enters the list on the focused row, else
// its entry row (the chosen one, scrolled into view wherever it is), else its first row in view,
// and the arrow keys move within it. A list that holds the focus itself is the stop of its rows.
#pragma once

#include <QWidget>

namespace quillet::view {

class VirtualRowList;

// The list a row widget shows a row of, or null for any other widget.
VirtualRowList* row_list_of(const QWidget* widget);

// Moves the focus to the next (or previous) stop under `root` from the focused widget, and
// brings it into view; false when `root` has no stop. The focus arrives for Tab (an input
// selects its text) unless another reason is given.
bool move_tab_focus(QWidget* root, bool next);
bool move_tab_focus(QWidget* root, bool next, Qt::FocusReason reason);

// Brings the focused widget into view: its row in a row list, its place in the scroll areas
// around it.
void reveal(QWidget* widget);

}  // namespace quillet::view
