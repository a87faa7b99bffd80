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
