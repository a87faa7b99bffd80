// UTF-8 decoding and lossy conversion.
#include "quillet/base/utf8.hpp"

namespace quillet {
namespace {

// Number of bytes that make up the longest prefix of a valid sequence at bytes[i] (at least 1):
// these are replaced by one U+FFFD, the way most decoders do it.
std::size_t ill_formed_length(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    // Leads that can start no valid sequence (80 to C1, F5 to FF) get length 1: the loop below is
    // skipped and the byte is replaced alone.
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 1;
    std::size_t k = 1;
    // Stops at the first byte that cannot continue the sequence, or at the end of the text. E2 82
    // 41 gives 2, so the 41 survives as "A" after one U+FFFD.
    for (; k < length && i + k < bytes.size(); ++k) {
        const auto next = static_cast<std::uint8_t>(bytes[i + k]);
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // Only the second byte has a narrower range, the same as in decode_utf8. ED A0 80 stops at
        // once with 1, and its three bytes become three U+FFFD.
        if (k == 1) {
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        if (next < low || next > high)
            break;
    }
    return k;
}

}  // namespace

// i must be below bytes.size(), since the lead byte is read unchecked. On a return of 0 code_point
// keeps its earlier value, so callers test the length first.
std::size_t decode_utf8(std::string_view bytes, std::size_t i, char32_t& code_point) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    std::uint8_t min_second = 0x80;
    std::uint8_t max_second = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            min_second = 0xA0;  // overlong
        if (lead == 0xED)
            max_second = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            min_second = 0x90;  // overlong
        if (lead == 0xF4)
            max_second = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the loop, which reads the continuation bytes without a bounds check.
    if (i + length > bytes.size()) {
        return 0;  // truncated
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byte(i + k);
        const std::uint8_t low = k == 1 ? min_second : 0x80;
        const std::uint8_t high = k == 1 ? max_second : 0xBF;
        if (next < low || next > high)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    code_point = value;
    return length;
}

// The range is not checked here, and a surrogate would be written as three bytes that decode_utf8
// refuses.
void append_utf8(std::string& out, char32_t code_point) {
    const auto cp = static_cast<std::uint32_t>(code_point);
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 gives C3 (C0 | 3) and A9 (80 | 29).
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    // A first guess only: a single bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    char32_t code_point = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = decode_utf8(bytes, i, code_point);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // At least 1, so the loop moves on even over bad bytes.
            i += ill_formed_length(bytes, i);
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace quillet
