// Display forms of sizes, rates, remaining times and shortened texts.
#include "format/format.hpp"

#include <cstdio>

namespace quillet {
namespace {

// Turns byte counts, rates, seconds and long texts into short display forms. The size and rate
// functions choose the unit by comparing integers and then divide as doubles for one_decimal,
// while format_eta divides in whole numbers. truncate_chars steps through the text by
// sequence_length, so its cut falls between characters. No state is kept between calls.
constexpr double kKib = 1024.0;
constexpr double kMib = 1024.0 * 1024.0;
constexpr double kGib = 1024.0 * 1024.0 * 1024.0;

// Length in bytes of the UTF-8 sequence that starts with lead, 1 for a stray byte.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
    } else if (lead >= 0xE0) {
        // Bytes from 0xF8 up also land here and count as one byte.
        length = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    if (at + length > text.size()) {
        return 1;
    }
    // A lead byte without its continuation bytes counts alone, and the bytes after it are then
    // looked at afresh.
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

}  // namespace

std::string one_decimal(double value) {
    char buffer[64];
    const int written = std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return std::string(buffer, written > 0 ? static_cast<std::size_t>(written) : 0);
}

std::string format_bytes(std::uint64_t bytes) {
    const auto v = static_cast<double>(bytes);
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    // The unit is chosen before rounding, so 1048575 bytes show as "1024.0 KiB", not "1.0 MiB".
    if (bytes < 1024ull * 1024) {
        return one_decimal(v / kKib) + " KiB";
    }
    if (bytes < 1024ull * 1024 * 1024) {
        return one_decimal(v / kMib) + " MiB";
    }
    return one_decimal(v / kGib) + " GiB";
}

std::string format_size(std::uint64_t bytes) {
    return format_bytes(bytes);
}

std::string format_rate(std::uint64_t bytes_per_second) {
    const auto v = static_cast<double>(bytes_per_second);
    if (bytes_per_second < 1024) {
        return std::to_string(bytes_per_second) + " B/s";
    }
    if (bytes_per_second < 1024ull * 1024) {
        return one_decimal(v / kKib) + " KiB/s";
    }
    // Larger rates stay in this unit: 2 GiB a second shows as "2048.0 MiB/s".
    return one_decimal(v / kMib) + " MiB/s";
}

std::string format_eta(std::uint32_t seconds) {
    if (seconds == 0) {
        return "-";
    }
    if (seconds < 60) {
        return std::to_string(seconds) + "s";
    }
    if (seconds < 3600) {
        // The rest is dropped: 119 seconds give "1m".
        return std::to_string(seconds / 60) + "m";
    }
    if (seconds < 86400) {
        return std::to_string(seconds / 3600) + "h";
    }
    return std::to_string(seconds / 86400) + "d";
}

std::string truncate_chars(std::string_view text, std::size_t n) {
    // Keeps n - 1 below from wrapping; 0 then acts as 1, and a text of two or more characters
    // becomes "…" alone.
    if (n == 0) {
        n = 1;
    }
    // Find where the (n - 1)-th character ends and whether more than n characters follow.
    std::size_t at = 0;
    std::size_t count = 0;
    std::size_t cut = 0;
    while (at < text.size()) {
        // With n = 3, "abcd" sets cut to 2 and, with "d" still left at count 3, returns "ab…";
        // "abc" ends the loop first and comes back whole.
        if (count == n - 1) {
            cut = at;
        }
        if (count == n) {
            return std::string(text.substr(0, cut)) + "…";
        }
        at += sequence_length(text, at);
        ++count;
    }
    return std::string(text);
}

std::string short_save_path(std::string_view path) {
    // A path of slashes alone becomes empty here and is returned as an empty text.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto last_slash = path.rfind('/');
    if (last_slash == std::string_view::npos) {
        return std::string(path);
    }
    const std::string_view last = path.substr(last_slash + 1);
    const std::string_view before = path.substr(0, last_slash);
    const auto prev_slash = before.rfind('/');
    const std::string_view previous =
        prev_slash == std::string_view::npos ? before : before.substr(prev_slash + 1);
    // Happens for "/movies" and also for "a//movies", where the component between the slashes is
    // empty; both give "movies".
    if (previous.empty()) {
        return std::string(last);
    }
    return std::string(previous) + "/" + std::string(last);
}

}  // namespace quillet
