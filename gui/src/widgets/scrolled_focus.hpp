// A scroll area whose focused control scrolls out of view holds the keyboard focus for it.
//
// Policy: no key acts on a control the user cannot see. When a wheel or the scroll bar moves the
// focused control of a scroll area out of view (wholly or in part), the scroll area takes the
// focus, draws the mark around its view and remembers the control; Enter or Space then only
// scrolls the control back into view and gives it the focus again, and a scroll that brings it
// back in view does the same. Tab goes on from the control as if it had kept the focus.
#pragma once

class QScrollArea;
class QWidget;

namespace quillet::view {

// Makes the scroll area hold a scrolled-away focus (once per scroll area; again does nothing).
void hold_scrolled_focus(QScrollArea* scroll);

// The control a scroll area holds the focus for while it is out of view; null for any other
// widget, or when the control is gone.
QWidget* scrolled_focus_of(const QWidget* widget);

// Scrolls the scroll area so that its view shows as much of the widget (of its content) as it
// can, with a margin; a scroll on the way never takes the widget's focus.
void scroll_into_view(QScrollArea* scroll, QWidget* widget);

// The mark of a list or scroll area that holds the focus itself, drawn over its view; hidden
// until shown.
QWidget* make_held_focus_ring(QWidget* holder);

}  // namespace quillet::view
