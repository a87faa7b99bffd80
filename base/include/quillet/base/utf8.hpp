// UTF-8 shared by every library: validation, decoding, encoding and lossy conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillet {

// Length of the well-formed sequence at bytes[i] with its code point, or 0 when the bytes there
// are ill-formed (overlong forms, surrogates, values past U+10FFFF, truncated sequences).
std::size_t decode_utf8(std::string_view bytes, std::size_t i, char32_t& code_point);

// Appends the UTF-8 form of a code point (at most U+10FFFF) to out.
void append_utf8(std::string& out, char32_t code_point);

// The bytes as text, each ill-formed sequence replaced by one U+FFFD (the longest prefix of a
// valid sequence counts as one); for showing paths and other outside bytes in messages.
std::string lossy_utf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8. Inline: received texts are checked on the hot path.
inline bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // Most texts are ASCII: take eight bytes at a time while no high bit is set.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t need;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= need)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i <= need; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += need + 1;
    }
    return true;
}

}  // namespace quillet
