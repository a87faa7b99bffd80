// Case-insensitive comparison of names typed in the settings forms.
#include "settings/text_case.hpp"

#include <clocale>
#include <cwctype>

#include <locale.h>

#include "quillet/base/utf8.hpp"

namespace quillet {
namespace {

// The built-in UTF-8 locale, whatever the process's own locale is; null when there is none.
locale_t utf8_locale() {
    static const locale_t locale = [] {
        locale_t found = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return found != locale_t{} ? found : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t{});
    }();
    return locale;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string lower_case(std::string_view text) {
    const locale_t locale = utf8_locale();
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(text, i, c);
        if (length == 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        if (c < 0x80) {
            c = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
        } else if (locale != locale_t{}) {
            c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
        }
        append_utf8(out, c);
        i += length;
    }
    return out;
}

}  // namespace quillet
