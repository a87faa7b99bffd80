// Display forms of the daemon's numbers: byte sizes, rates, remaining time, texts cut to a width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// "{} B" below 1024, else one decimal with " KiB", " MiB" or " GiB" (powers of 1024).
std::string format_bytes(std::uint64_t bytes);
// The table's SIZE cells; the same rule as format_bytes.
std::string format_size(std::uint64_t bytes);
// "{} B/s" below 1024, else one decimal with " KiB/s" or " MiB/s" (there is no larger unit).
std::string format_rate(std::uint64_t bytes_per_second);
// "-" for 0 (no estimate), else the largest of "{}s", "{}m", "{}h", "{}d" that fits, truncated.
std::string format_eta(std::uint32_t seconds);

// The text unchanged when it has at most n characters (Unicode scalar values), otherwise its
// first n - 1 characters and "…". Invalid UTF-8 bytes count as one character each and are kept.
std::string truncate_chars(std::string_view text, std::size_t n);

// The last two components of a save path ("downloads/movies" for "/data/downloads/movies/"),
// or the last one alone when there is no non-empty component before it.
std::string short_save_path(std::string_view path);

// The value with exactly one decimal, the nearest one (an exact half goes to the even digit).
std::string one_decimal(double value);

}  // namespace quillet
