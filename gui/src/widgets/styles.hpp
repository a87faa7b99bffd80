// The widget styles of the window: one style sheet and one QPalette built from the current palette.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <initializer_list>
#include <utility>

#include "theme/palette.hpp"

class QPainter;
class QRect;
class QWidget;

namespace quillet::view {

QColor to_qcolor(const Colour& colour);
// a + (b - a) * t per channel, alpha included.
Colour mix(const Colour& a, const Colour& b, float t);

// The contrast ratio of two opaque colours as the web's accessibility guidelines define it, from
// 1 (the same luminance) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

// The colour a focus mark drawn on that fill takes: the accent where it stands out (3:1), else
// whichever of the text and background colours stands out more.
QColor focus_colour(const Palette& palette, const QColor& fill);
// The accent where it stands out from every one of those fills, else the text colour.
QColor focus_colour(const Palette& palette, std::initializer_list<Colour> fills);
// The colour of a focus mark drawn over all of those colours: the accent where it stands out
// (3:1) from each of them, else the text or the background colour where that does, else the grey
// that stands out most from the one it stands out least from.
QColor focus_colour_over(const Palette& palette, std::initializer_list<QColor> under);
// The colour of text on that fill (the accent, on the chosen buttons): the palette's background
// where it reads at 4.5:1, else its text colour where that does, else black or white, whichever
// reads better (one of them always does).
QColor text_on_fill(const Palette& palette, const QColor& fill);
// The focused input's border and text selection, and the selected text on it.
std::pair<QColor, QColor> selection_colours(const Palette& palette);
// What the widget is filled with as drawn: its style sheet's background, or its nearest
// filled ancestor's.
QColor drawn_fill(const QWidget* widget);

// The keyboard focus mark: a ring two pixels wide just inside `rect`, square, corners included,
// each of its pixels wholly in the colour (never smoothed into what lies below, the rounded
// corners of an outline included); with two colours, its outer pixel row in the first and its
// inner one in the second.
void paint_focus_ring(QPainter& painter, const QRect& rect, const QColor& colour);
void paint_focus_ring(QPainter& painter, const QRect& rect, const QColor& outer,
                      const QColor& inner);

// The width of a focus ring, and of the margin a button filled with a colour of its own keeps
// around its face (in its style sheet, the button's size and layout unchanged). Its ring is
// drawn on that margin, over nothing but what the button stands on: over a rounded outline's
// smoothed corners, a blend of the face and what lies around, no colour stands out from both.
inline constexpr int kFocusRingPx = 2;
// Marks the button as one whose ring lies on its margin.
void ring_outside(QWidget* button);

// The toolkit palette: window and base from background, text from text, highlight from accent.
QPalette qt_palette(const Palette& palette);

// The whole style sheet of the application. Widgets pick a named style through the dynamic
// property "role" (the style's name without the "_style" suffix, as "toolbar_button") and, for the
// styles that carry a captured flag, the property "selected".
QString style_sheet(const Palette& palette);

// Sets the style name of a widget.
void set_role(QWidget* widget, const char* role);
// Sets the captured flag of a widget's style, re-polishing it only when the flag changed.
void set_selected(QWidget* widget, bool selected);

// Installs qt_palette of the current palette on the application, unless it is installed
// already; the first time on an application also the window's own style (Fusion with check boxes
// drawn from the palette) and the application's style sheet, style_sheet of that first palette.
// A later palette restyles no widget by itself: restyling every widget of the application, the
// hidden ones included, takes seconds. restyle() gives it to what is shown.
void apply_theme();

// Gives the widget and everything in it the look of the current palette: style_sheet of it as
// the widget's own sheet, or none while it is the application's. Does nothing when the widget has
// it already, so a part is restyled once per change, and a part hidden meanwhile when it is next
// shown.
void restyle(QWidget* root);
// Whether restyle(root) would leave the widget as it is.
bool has_current_look(const QWidget* root);

}  // namespace quillet::view
