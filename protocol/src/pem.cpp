// A small reader of the PEM textual encoding (RFC 7468), lax about white space and line ends.
#include "pem.hpp"

#include <array>
#include <cstdint>

namespace quillet::pem {
namespace {

constexpr std::string_view kBeginPrefix = "-----BEGIN";
constexpr std::string_view kEndPrefix = "-----END";
constexpr std::string_view kDashes = "-----";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_space(char c) {
    return is_blank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits off one line (without its LF, CRLF or CR end).
std::string_view take_line(std::string_view& rest) {
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r')
        ++end;
    std::string_view line = rest.substr(0, end);
    if (end < rest.size()) {
        end += (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? 2 : 1;
    }
    rest.remove_prefix(end);
    return line;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// labelchar is any printable ASCII but "-"; single blanks or hyphens may join label characters.
bool is_valid_label(std::string_view label) {
    char previous = ' ';
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        const bool joiner = c == ' ' || c == '-';
        if (joiner) {
            if (i == 0 || previous == ' ' || previous == '-')
                return false;
        } else if (c < 0x21 || c > 0x7E) {
            return false;
        }
        previous = c;
    }
    return label.empty() || (label.back() != ' ' && label.back() != '-');
}

// The label of a "-----BEGIN label-----" or "-----END label-----" line, or none.
std::optional<std::string_view> boundary_label(std::string_view line, std::string_view prefix) {
    line = trim_blanks(line);
    if (!line.starts_with(prefix) || !line.ends_with(kDashes))
        return std::nullopt;
    if (line.size() < prefix.size() + kDashes.size())
        return std::nullopt;
    std::string_view label =
        line.substr(prefix.size(), line.size() - prefix.size() - kDashes.size());
    if (label.empty())
        return label;
    if (label.front() != ' ')
        return std::nullopt;
    label.remove_prefix(1);
    if (!is_valid_label(label))
        return std::nullopt;
    return label;
}

constexpr std::array<std::int8_t, 256> make_base64_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr auto kBase64 = make_base64_table();

// Standard base64 with padding; white space anywhere is ignored.
std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int count = 0;
    int padding = 0;
    for (char c : text) {
        if (is_space(c))
            continue;
        if (c == '=') {
            // Padding may only finish the last group: "xx==" or "xxx=".
            if (count + padding < 2)
                return std::nullopt;
            ++padding;
            if (count + padding > 4)
                return std::nullopt;
            continue;
        }
        if (padding > 0)
            return std::nullopt;
        const std::int8_t v = kBase64[static_cast<unsigned char>(c)];
        if (v < 0)
            return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>(group >> 16));
            out.push_back(static_cast<char>(group >> 8));
            out.push_back(static_cast<char>(group));
            group = 0;
            count = 0;
        }
    }
    if (padding > 0) {
        if (count + padding != 4)
            return std::nullopt;
        if (count == 2) {
            out.push_back(static_cast<char>(group >> 4));
        } else {
            out.push_back(static_cast<char>(group >> 10));
            out.push_back(static_cast<char>(group >> 2));
        }
    } else if (count != 0) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

Result<std::optional<Section>> Reader::next() {
    while (!rest_.empty()) {
        const std::string_view line = take_line(rest_);
        if (!trim_blanks(line).starts_with(kBeginPrefix))
            continue;
        const auto label = boundary_label(line, kBeginPrefix);
        if (!label)
            return fail("malformed PEM begin line");

        const char* content_start = rest_.data();
        while (true) {
            if (rest_.empty()) {
                return fail("missing PEM end line for section " + std::string(*label));
            }
            const char* line_start = rest_.data();
            const std::string_view content_line = take_line(rest_);
            if (!trim_blanks(content_line).starts_with(kEndPrefix))
                continue;
            const auto end_label = boundary_label(content_line, kEndPrefix);
            if (!end_label || *end_label != *label) {
                return fail("PEM end line does not match the begin line of section " +
                            std::string(*label));
            }
            const std::string_view content(content_start,
                                           static_cast<std::size_t>(line_start - content_start));
            auto der = decode_base64(content);
            if (!der)
                return fail("invalid base64 in PEM section " + std::string(*label));
            return std::optional<Section>(Section{std::string(*label), std::move(*der)});
        }
    }
    return std::optional<Section>();
}

}  // namespace quillet::pem
