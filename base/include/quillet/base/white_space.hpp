// Unicode white space: the one rule for what counts as blank, and trimming and splitting by it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Whether the code point is Unicode white space (the White_Space property).
bool is_white_space(char32_t code_point);

// The text without leading and trailing Unicode white space. Bytes that are not valid UTF-8
// count as non-space.
std::string_view trim_whitespace(std::string_view text);
// The same as an owned text.
std::string trimmed(std::string_view text);
// The pieces of the text between runs of Unicode white space; never an empty piece.
std::vector<std::string> split_whitespace(std::string_view text);

}  // namespace quillet
