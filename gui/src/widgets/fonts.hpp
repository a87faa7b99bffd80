// The compiled-in fonts: their families and their registration with the toolkit.
#pragma once

#include <QFont>
#include <QString>

namespace quillet::view {

inline const QString kTextFamily = QStringLiteral("IBM Plex Sans");
inline const QString kIconFamily = QStringLiteral("Font Awesome 6 Free");
constexpr int kDefaultTextSizePx = 16;

// Registers IBM Plex Sans Regular, Medium and SemiBold and Font Awesome 6 Free Solid from the
// program's resources, in that order. Returns false when one of them could not be loaded (the
// toolkit then falls back to its own families).
bool install_fonts();

// A text font of the given pixel size and weight.
QFont text_font(int size_px, QFont::Weight weight = QFont::Normal);
// The icon font at the given pixel size (its solid face).
QFont icon_font(int size_px);
// The generic monospace family at the given pixel size.
QFont mono_font(int size_px);
// The glyph of the icon font at a code point, as a one-character text.
QString glyph(char32_t code_point);

}  // namespace quillet::view
