// Small UTF-8 helpers shared by the translation layer and the client configuration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/utf8.hpp"  // is_valid_utf8, lossy_utf8

namespace quillet {

// The text without leading and trailing Unicode white space. Bytes that are not valid UTF-8
// count as non-space.
std::string_view trim_whitespace(std::string_view text);
// The pieces of the text between runs of Unicode white space; never an empty piece.
std::vector<std::string> split_whitespace(std::string_view text);

}  // namespace quillet
