// Reading the settings forms' texts: whole numbers with a maximum and comma-separated lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/result.hpp"

namespace quillet {

// The trimmed text as a whole number: empty is 0, one leading "+" is allowed, then ASCII digits
// only. Otherwise "{label} must be a whole number" (a value past the 64-bit range included);
// above maximum, "{label} is too large".
Result<std::uint64_t> parse_number_field(std::string_view text, std::string_view label,
                                         std::uint64_t maximum);

// The pieces between separators, each trimmed of white space, empty pieces dropped, in order.
std::vector<std::string> split_trimmed_items(std::string_view text, char separator);

}  // namespace quillet
