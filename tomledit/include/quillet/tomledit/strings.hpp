// TOML basic strings written from plain text, shared by every writer of TOML in the client.
#pragma once

#include <string>
#include <string_view>

namespace quillet::tomledit {

// A basic string with every character that needs it escaped (quotes included).
std::string render_basic_string(std::string_view text);

}  // namespace quillet::tomledit
