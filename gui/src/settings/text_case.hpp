// Case-insensitive comparison of names typed in the settings forms.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// The text with every code point lower-cased by the C library's Unicode tables (code point by
// code point); bytes that are not valid UTF-8 are kept as they are.
std::string lower_case(std::string_view text);

}  // namespace quillet
