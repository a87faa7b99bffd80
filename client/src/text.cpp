// Lossy UTF-8 conversion for paths shown inside error texts.
#include "text.hpp"

namespace quillet::client_detail {

std::string lossy_utf8(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    // Only a first guess at the size: a bad single byte grows to the three bytes of the
    // replacement.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        // Bounds for the second byte only. The lead bytes 0xE0 and 0xF0 raise the lower one to
        // shut out overlong forms; 0xED lowers the upper one against surrogates, and 0xF4 against
        // values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        }
        // Take the longest valid prefix; an invalid one becomes a single replacement character.
        std::size_t good = len ? 1 : 0;
        while (good > 0 && good < len && i + good < s.size()) {
            const auto c = static_cast<unsigned char>(s[i + good]);
            const unsigned char l = good == 1 ? lo : 0x80;
            const unsigned char h = good == 1 ? hi : 0xBF;
            if (c < l || c > h)
                break;
            ++good;
        }
        if (len > 0 && good == len) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            // Skips just the valid prefix, so the byte that broke the sequence is read afresh:
            // 0xE2 0x82 'A' gives one replacement and then 'A'. Moving at least one byte keeps the
            // loop from standing still on a bad lead byte.
            i += good > 0 ? good : 1;
        }
    }
    return out;
}

}  // namespace quillet::client_detail
