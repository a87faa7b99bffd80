// The widget styles of the window: one style sheet and one QPalette built from the current palette.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "theme/palette.hpp"

class QWidget;

namespace quillet::view {

QColor to_qcolor(const Colour& colour);
// a + (b - a) * t per channel, alpha included.
Colour mix(const Colour& a, const Colour& b, float t);

// The contrast ratio of two opaque colours as the web's accessibility guidelines define it, from
// 1 (the same luminance) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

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

// Installs qt_palette and style_sheet of the current palette on the application, unless that
// palette is installed already; the first time on an application also the window's own style
// (Fusion with check boxes drawn from the palette).
void apply_theme();

}  // namespace quillet::view
