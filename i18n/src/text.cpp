// UTF-8 validation, lossy conversion and white-space trimming.
#include "quillet/i18n/text.hpp"

#include <cstdint>

namespace quillet {
namespace {

// Length of the well-formed sequence starting at bytes[i] and its code point, or 0 when the
// bytes there are ill-formed.
std::size_t decode_one(std::string_view bytes, std::size_t i, char32_t& code_point) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // Only the second byte ever has a narrower range, and only after the leads E0, ED, F0 and F4;
    // later bytes take 80 to BF.
    std::uint8_t min_second = 0x80;
    std::uint8_t max_second = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms; they end in the last
    // branch with stray continuation bytes and F5 to FF.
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
    // Checked before the loop, so that byte(i + k) never reads past the end.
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
    // Written on success only; after a return of 0 the caller's code_point still holds its earlier
    // value.
    code_point = value;
    return length;
}

// Number of bytes that make up the longest prefix of a valid sequence at bytes[i] (at least 1):
// these are replaced by one U+FFFD, the way most decoders do it.
std::size_t ill_formed_length(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 1;
    // Starting at 1 guarantees that the caller moves on. E2 82 41 gives 2 and leaves the 41 to be
    // read as a letter; E0 80 gives 1, so the 80 gets a replacement of its own.
    std::size_t k = 1;
    for (; k < length && i + k < bytes.size(); ++k) {
        const auto next = static_cast<std::uint8_t>(bytes[i + k]);
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // These bounds must match those in decode_one, or the two would disagree on where a bad
        // sequence ends.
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

// Zero-width characters such as U+200B and U+FEFF are not in the set, so trimming keeps them.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    char32_t code_point = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = decode_one(bytes, i, code_point);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    // A first guess only: one bad byte grows to three in the output.
    out.reserve(bytes.size());
    char32_t code_point = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = decode_one(bytes, i, code_point);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i += ill_formed_length(bytes, i);
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string_view trim_whitespace(std::string_view text) {
    char32_t code_point = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = decode_one(text, begin, code_point);
        // An ill-formed byte stops the trimming here, as a visible character would.
        if (length == 0 || !is_white_space(code_point))
            break;
        begin += length;
    }
    // Walk forward from begin and remember where the last non-space character ends.
    std::size_t end = begin;
    // Sequences are decoded from their lead byte, hence no walk back from the end. For "  a b "
    // begin is 2 and end moves to 3, then 5, which keeps the inner space.
    for (std::size_t i = begin; i < text.size();) {
        std::size_t length = decode_one(text, i, code_point);
        const bool space = length != 0 && is_white_space(code_point);
        // Stepping one byte keeps the loop moving over ill-formed input.
        if (length == 0)
            length = 1;
        i += length;
        if (!space)
            end = i;
    }
    // For blank or empty text begin has reached the size and end equals it, so the view is empty.
    // The result points into the caller's bytes.
    return text.substr(begin, end - begin);
}

}  // namespace quillet
