// Trimming and splitting UTF-8 texts by Unicode white space.
#include "quillet/base/white_space.hpp"

#include "quillet/base/utf8.hpp"

namespace quillet {

// Both trimming and splitting walk the text with decode_utf8 and ask this one test about each code
// point. A byte that does not decode is stepped over singly as non-space, so bad input is kept
// unchanged and the walk still ends.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The result points into the caller's bytes and must not outlive them; a blank text gives an empty
// view.
std::string_view trim_whitespace(std::string_view text) {
    char32_t code_point = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = decode_utf8(text, begin, code_point);
        if (length == 0 || !is_white_space(code_point))
            break;
        begin += length;
    }
    // Walk forward from begin and remember where the last non-space character ends.
    std::size_t end = begin;
    // For " a b " begin is 1 and end moves to 2, then 4, which keeps the inner space.
    for (std::size_t i = begin; i < text.size();) {
        std::size_t length = decode_utf8(text, i, code_point);
        const bool space = length != 0 && is_white_space(code_point);
        if (length == 0)
            length = 1;
        i += length;
        if (!space)
            end = i;
    }
    return text.substr(begin, end - begin);
}

std::string trimmed(std::string_view text) {
    return std::string(trim_whitespace(text));
}

std::vector<std::string> split_whitespace(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code_point = 0;
        std::size_t length = decode_utf8(text, i, code_point);
        const bool space = length != 0 && is_white_space(code_point);
        if (length == 0)
            length = 1;
        if (space) {
            // Within a run of spaces, or at a leading one, i equals start and no piece is added.
            if (i > start)
                pieces.emplace_back(text.substr(start, i - start));
            start = i + length;
        }
        i += length;
    }
    // The last piece has no space after it to close it.
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

}  // namespace quillet
