// Small helpers for writing protobuf bytes by hand in tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace quillet::testing {

// "08 AC 02" -> the three bytes.
inline std::string hex(std::string_view text) {
    std::string out;
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            continue;
        }
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

// The bytes as "08 AC 02", for readable failures.
inline std::string to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

inline std::string varint(std::uint64_t v) {
    std::string out;
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
    return out;
}

inline std::string key(std::uint32_t field, int wire) {
    return varint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(wire));
}

// A varint field.
inline std::string vf(std::uint32_t field, std::uint64_t value) {
    return key(field, 0) + varint(value);
}

// A length-delimited field.
inline std::string ld(std::uint32_t field, std::string_view content) {
    return key(field, 2) + varint(content.size()) + std::string(content);
}

}  // namespace quillet::testing
