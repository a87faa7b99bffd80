// The number and list helpers that several settings sections share.
#include "settings/settings_numbers.hpp"

#include "quillet/base/white_space.hpp"

namespace quillet {

// Turns typed texts into whole numbers and lists of items. A number is trimmed, an empty one is 0,
// and the rest goes to unsigned_digits before the maximum is applied, so a value beyond 64 bits is
// reported as no whole number rather than as too large.
Result<std::uint64_t> parse_number_field(std::string_view text, std::string_view label,
                                         std::uint64_t maximum) {
    const std::string_view digits = trim_whitespace(text);
    if (digits.empty()) {
        return std::uint64_t{0};
    }
    const std::optional<std::uint64_t> value = unsigned_digits(digits);
    if (!value) {
        return fail(std::string(label) + " must be a whole number");
    }
    if (*value > maximum) {
        return fail(std::string(label) + " is too large");
    }
    return *value;
}

std::optional<std::uint64_t> unsigned_digits(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. After
        // 1844674407370955161 a final 5 still fits, but a 6 is refused.
        if (value > (kMaxU64 - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::string> split_trimmed_items(std::string_view text, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. "a, ,b" gives "a" and "b".
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view piece = trim_whitespace(text.substr(start, end - start));
        if (!piece.empty()) {
            items.emplace_back(piece);
        }
        start = end + 1;
    }
    return items;
}

}  // namespace quillet
