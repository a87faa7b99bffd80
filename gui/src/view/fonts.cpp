// Registration of the compiled-in fonts and the fonts the views draw with.
#include "view/fonts.hpp"

#include <QFontDatabase>

namespace quillet::view {

// Registers the fonts held in the Qt resources and builds fonts by family, pixel size and weight.
// install_fonts has to run before text_font and icon_font are drawn with, since Qt substitutes
// another font for a family it does not know; mono_font starts from the system's fixed font
// instead.
bool install_fonts() {
    static const char* const kResources[] = {
        ":/fonts/IBMPlexSans-Regular.woff2",
        ":/fonts/IBMPlexSans-Medium.woff2",
        ":/fonts/IBMPlexSans-SemiBold.woff2",
        ":/fonts/fa-solid-900.ttf",
    };
    bool all = true;
    for (const char* resource : kResources) {
        // A result below 0 means failure; the loop goes on, so one bad font does not keep out the
        // rest.
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(resource)) < 0) {
            all = false;
        }
    }
    return all;
}

QFont text_font(int size_px, QFont::Weight weight) {
    QFont font(kTextFamily);
    font.setPixelSize(size_px);
    font.setWeight(weight);
    return font;
}

QFont icon_font(int size_px) {
    QFont font(kIconFamily);
    font.setPixelSize(size_px);
    font.setWeight(QFont::Black);
    // A glyph this font lacks is not borrowed from another.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QFont mono_font(int size_px) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(size_px);
    font.setWeight(QFont::Normal);
    return font;
}

QString glyph(char32_t code_point) {
    return QString::fromUcs4(&code_point, 1);
}

}  // namespace quillet::view
