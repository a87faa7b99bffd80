// Decoding of one UTF-8 sequence, shared by the environment reading and the JSON encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet::telemetry {

// The code point of the sequence at `i`, moving `i` past it; nothing (and `i` unchanged) when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF
// included).
inline std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80             ? 1
                               : (c & 0xe0) == 0xc0 ? 2
                               : (c & 0xf0) == 0xe0 ? 3
                               : (c & 0xf8) == 0xf0 ? 4
                                                    : 0;
    if (length == 0 || i + length > text.size()) {
        return std::nullopt;
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    static constexpr unsigned char kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    char32_t code = c & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xc0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3f);
    }
    if (code < kMin[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return std::nullopt;
    }
    i += length;
    return code;
}

}  // namespace quillet::telemetry
