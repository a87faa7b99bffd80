// Small UTF-8 helpers shared by the translation layer and the client configuration.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as text, each ill-formed sequence replaced by U+FFFD; for showing paths in messages.
std::string lossy_utf8(std::string_view bytes);

// The text without leading and trailing Unicode white space. Bytes that are not valid UTF-8
// count as non-space.
std::string_view trim_whitespace(std::string_view text);

}  // namespace quillet
