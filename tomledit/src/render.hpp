// Values written in the style of the token they replace.
#pragma once

#include <string>
#include <string_view>

#include "quillet/tomledit/document.hpp"

namespace quillet::tomledit {

// `value` as TOML source text for the place of `old_token`: a string keeps the old string's
// kind (literal, multi-line, basic) where its text can be written that way; an array of strings
// with as many elements as an old array of strings has each element replaced in place, so its
// layout and comments stay; everything else is written plainly. Line ends inside multi-line
// strings are written as `newline`.
std::string render_like(std::string_view old_token, const TomlValue& value,
                        std::string_view newline);

}  // namespace quillet::tomledit
