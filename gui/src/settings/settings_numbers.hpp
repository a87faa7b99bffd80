// The number and list helpers that several settings sections share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/result.hpp"

namespace quillet {

inline constexpr std::uint64_t kMaxU64 = 18446744073709551615ull;
inline constexpr std::uint64_t kMaxU32 = 4294967295ull;
inline constexpr std::uint64_t kMaxPort = 65535;

// A form text as a whole number: trimmed of white space, empty is 0, one leading "+" allowed,
// then ASCII digits only. "{label} must be a whole number" for anything else (a value beyond 64
// bits included), "{label} is too large" above `maximum`.
Result<std::uint64_t> parse_number_field(std::string_view text, std::string_view label,
                                         std::uint64_t maximum);

// One optional "+" and then only ASCII digits whose value fits 64 bits (no trimming), else
// nothing.
std::optional<std::uint64_t> unsigned_digits(std::string_view text);

// The pieces between separators, each trimmed of white space, empty pieces dropped.
std::vector<std::string> split_trimmed_items(std::string_view text, char separator);

}  // namespace quillet
