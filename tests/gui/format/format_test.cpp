// Display forms of sizes, rates, remaining times and shortened texts.
#include "format/format.hpp"
#include "format/torrent_state.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quillet {
namespace {

// Pins the exact text shown for numbers, shortened strings and torrent states, with inputs placed
// where the output changes form. The formatting checks compare input with text and need no set-up.
// The state check at the end depends on a language and a palette set through global calls, so it
// sets both first and puts English and the dark palette back when it is done.
TEST(FormatBytes, UnitBoundariesAndRounding) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1280, "1.2 KiB"},  // 1.25 exactly: the half goes to the even digit
        {1344, "1.3 KiB"},
        {1048575, "1024.0 KiB"},
        {1048576, "1.0 MiB"},
        {1073741823, "1024.0 MiB"},
        {1073741824, "1.0 GiB"},
        {std::numeric_limits<std::uint64_t>::max(), "17179869184.0 GiB"},
    };
    // The unit is picked before rounding: 1048575 is still below 1 MiB, so it reads 1024.0 KiB and
    // not 1.0 MiB. GiB is the last unit, so the largest input gives 2^64 / 2^30 = 17179869184.0.
    for (const auto& c : cases) {
        EXPECT_EQ(format_bytes(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
    }
}

TEST(FormatRate, HasNoUnitAboveMebibytes) {
    EXPECT_EQ(format_rate(0), "0 B/s");
    EXPECT_EQ(format_rate(1023), "1023 B/s");
    EXPECT_EQ(format_rate(1024), "1.0 KiB/s");
    EXPECT_EQ(format_rate(1048576), "1.0 MiB/s");
    // 5 GiB is 5 * 1024 = 5120 MiB, and the number simply grows.
    EXPECT_EQ(format_rate(5ull << 30), "5120.0 MiB/s");
    EXPECT_EQ(format_rate(std::numeric_limits<std::uint64_t>::max()), "17592186044416.0 MiB/s");
}

TEST(FormatEta, BoundariesOfEachUnit) {
    const struct {
        std::uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "-"},       {1, "1s"},     {59, "59s"},
        {60, "1m"},     {3599, "59m"}, {3600, "1h"},
        {86399, "23h"}, {86400, "1d"}, {4294967295u, "49710d"},
    };
    // Only the largest unit is shown and the rest is cut off, not rounded: 3599 / 60 = 59.98 gives
    // 59m, and 4294967295 / 86400 = 49710.27 gives 49710d. Zero has its own form, a dash.
    for (const auto& c : cases) {
        EXPECT_EQ(format_eta(c.seconds), c.text) << c.seconds;
    }
}

TEST(TruncateChars, CountsCharactersNotBytes) {
    EXPECT_EQ(truncate_chars("abcdefghij", 10), "abcdefghij");
    // The ellipsis counts towards the limit, so ten letters at limit 9 keep eight.
    EXPECT_EQ(truncate_chars("abcdefghij", 9), "abcdefgh…");
    EXPECT_EQ(truncate_chars("", 4), "");
    EXPECT_EQ(truncate_chars("ab", 1), "…");
    // Multi-byte characters are never split.
    EXPECT_EQ(truncate_chars("árvíztűrő", 9), "árvíztűrő");
    EXPECT_EQ(truncate_chars("árvíztűrő", 5), "árví…");
    EXPECT_EQ(truncate_chars("日本語のテキスト", 4), "日本語…");
    // A stray byte counts as one character and is kept as it is.
    EXPECT_EQ(truncate_chars("a\xff"
                             "bc",
                             4),
              "a\xff"
              "bc");
    // Five characters at limit 4 keep three, the stray byte among them. The literal is split
    // because b and c are hex digits and would be read as part of the escape.
    EXPECT_EQ(truncate_chars("a\xff"
                             "bcd",
                             4),
              "a\xff"
              "b…");
}

TEST(ShortSavePath, KeepsTheLastTwoComponents) {
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"/data/downloads/movies/", "downloads/movies"},
        {"/data/downloads/movies", "downloads/movies"},
        {"/movies", "movies"},
        {"movies", "movies"},
        {"a/b", "a/b"},
        {"//movies", "movies"},
        {"", ""},
        {"///", ""},
    };
    // Empty components are skipped, so trailing or doubled slashes change nothing and slashes
    // alone give an empty text.
    for (const auto& c : cases) {
        EXPECT_EQ(short_save_path(c.path), c.text) << c.path;
    }
}

TEST(TorrentStateLook, NamesAndColoursFollowLanguageAndTheme) {
    set_language(Language::English);
    theme::set_palette(dark_palette());
    const struct {
        std::int32_t state;
        const char* name;
        Colour Palette::*colour;
    } cases[] = {
        {1, "queued", &Palette::warning},      {2, "checking", &Palette::checking},
        {3, "downloading", &Palette::success}, {4, "seeding", &Palette::seeding},
        {5, "paused", &Palette::paused},       {6, "error", &Palette::danger},
        {7, "moving", &Palette::moving},       {0, "unknown", &Palette::text_faint},
        {8, "unknown", &Palette::text_faint},  {-1, "unknown", &Palette::text_faint},
    };
    // Numbers outside 1 to 7, negative ones included, share one fallback name and colour.
    for (const auto& c : cases) {
        EXPECT_EQ(state_name(c.state), c.name) << c.state;
        EXPECT_EQ(state_colour(c.state), dark_palette().*c.colour) << c.state;
    }
    // Nothing is cached: a theme change shows on the next call.
    theme::set_palette(light_palette());
    EXPECT_EQ(state_colour(3), light_palette().success);
    theme::set_palette(dark_palette());
    set_language(Language::Hungarian);
    EXPECT_NE(state_name(3), "downloading");
    set_language(Language::English);
}

}  // namespace
}  // namespace quillet
