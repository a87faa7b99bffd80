// Registration of the compiled-in fonts and the fonts the views draw with.
#include "widgets/fonts.hpp"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

namespace quillet::view {

bool install_fonts() {
    static const char* const kResources[] = {
        ":/fonts/IBMPlexSans-Regular.ttf",
        ":/fonts/IBMPlexSans-Medium.ttf",
        ":/fonts/IBMPlexSans-SemiBold.ttf",
        ":/fonts/fa-solid-900.ttf",
    };
    bool all = true;
    for (const char* resource : kResources) {
        // The fonts are stored uncompressed in the program: they are registered from its pages
        // as they are, without a copy on the heap.
        const QResource font(QString::fromLatin1(resource));
        if (!font.isValid() || font.compressionAlgorithm() != QResource::NoCompression ||
            QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char*>(font.data()), static_cast<qsizetype>(font.size()))) <
                0) {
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
