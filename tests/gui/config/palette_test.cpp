// The dark and light palettes, the accent colour and the process-wide palette.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "theme/palette.hpp"

namespace quillet {
namespace {

// Checks how a configuration becomes a palette and how the process-wide palette is read. The theme
// text picks the dark or light table, a valid accent replaces one slot of it, and
// theme::set_palette installs the result for the theme:: accessors to read. That installed palette
// is shared by the whole process, so order matters: the first test needs it untouched, and later
// ones install what they need before they read it.
GuiConfig with(std::optional<std::string> theme, std::optional<std::string> accent) {
    GuiConfig config;
    config.theme = std::move(theme);
    config.accent = std::move(accent);
    return config;
}

// Must stay first in this executable: nothing has installed a palette yet.
TEST(CurrentPalette, StartsAsTheDarkTable) {
    EXPECT_EQ(theme::palette(), dark_palette());
    EXPECT_EQ(theme::background(), dark_palette().background);
    EXPECT_FALSE(theme::is_light());
}

// These pairs share a colour but are separate slots, so an accent laid over the accent slot does
// not change seeding.
TEST(Palettes, SharedSlotsStartEqualInBothTables) {
    for (const Palette* table : {&dark_palette(), &light_palette()}) {
        EXPECT_EQ(table->seeding, table->accent);
        EXPECT_EQ(table->paused, table->text_muted);
        EXPECT_EQ(table->active, table->info);
    }
    // The equalities above would hold even if both functions returned the same table; one literal
    // from each guards against that.
    EXPECT_EQ(dark_palette().background, (Colour{0.043f, 0.071f, 0.125f, 1.0f}));
    EXPECT_EQ(light_palette().warning, (Colour{0.518f, 0.345f, 0.0f, 1.0f}));
}

TEST(ParseAccent, AcceptsExactlySevenByteHexColours) {
    // The hex pairs e5, 48 and 4d are 229, 72 and 77, each divided by 255. The comparison is
    // exact, so the parser has to arrive at the same floats.
    const Colour red{229 / 255.0f, 72 / 255.0f, 77 / 255.0f, 1.0f};
    // Surrounding white space is trimmed, including the non-breaking space U+00A0 and the
    // ideographic space U+3000, which an ASCII-only trim would miss.
    for (const char* text : {"#e5484d", "#E5484D", "  #e5484d\n", "\u00A0#e5484D\u3000"}) {
        EXPECT_EQ(parse_accent(text), red) << text;
    }
    EXPECT_EQ(parse_accent("#000000"), (Colour{0, 0, 0, 1}));
    EXPECT_EQ(parse_accent("#ffffff"), (Colour{1, 1, 1, 1}));
    for (const char* text : {"", "#e5484", "#e5484d0", "e5484d", "#e5484g", "#e5\u00e984",
                             "# e5484d", "#e5 484d", "#-5484d", "#+f484d"}) {
        EXPECT_EQ(parse_accent(text), std::nullopt) << text;
    }
}

TEST(PaletteForConfig, PicksTheTableAndLaysTheAccentOverOneSlot) {
    struct Case {
        std::optional<std::string> theme;
        const Palette* table;
    };
    // The theme must be exactly "light"; other spellings, an empty string and no theme all give
    // dark. Unlike the accent, it is neither trimmed nor matched without regard to case.
    const Case cases[] = {
        {"light", &light_palette()},     {"Light", &dark_palette()}, {" light", &dark_palette()},
        {"light ", &dark_palette()},     {"dark", &dark_palette()},  {"", &dark_palette()},
        {std::nullopt, &dark_palette()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(palette_for_config(with(c.theme, std::nullopt)), *c.table)
            << c.theme.value_or("(none)");
        // An accent that does not parse counts as none, so the table comes back unchanged.
        EXPECT_EQ(palette_for_config(with(c.theme, "not a colour")), *c.table);

        Palette expected = *c.table;
        expected.accent = Colour{229 / 255.0f, 72 / 255.0f, 77 / 255.0f, 1.0f};
        const Palette accented = palette_for_config(with(c.theme, " #E5484D "));
        EXPECT_EQ(accented, expected);  // accent_text and seeding keep the table's colours
    }
}

TEST(SetThemeAndAccent, RecordsBothAndClearsAnAbsentAccent) {
    GuiConfig config = with(std::nullopt, "#e5484d");
    set_theme_and_accent(config, "light", "#00ff00");
    EXPECT_EQ(config.theme, "light");
    EXPECT_EQ(config.accent, "#00ff00");

    // An absent accent must erase the stored one; left alone, the green set above would still be
    // laid over the light table.
    set_theme_and_accent(config, "light", std::nullopt);
    EXPECT_EQ(config.accent, std::nullopt);
    EXPECT_EQ(palette_for_config(config), light_palette());
}

TEST(CurrentPalette, AccessorsReadTheirSlotsOfTheInstalledPalette) {
    // A palette whose every slot differs, so an accessor wired to the wrong slot shows.
    Colour Palette::*const all_slots[] = {
        &Palette::background,    &Palette::surface,    &Palette::surface_raised,
        &Palette::border_subtle, &Palette::border,     &Palette::text,
        &Palette::text_muted,    &Palette::text_faint, &Palette::accent,
        &Palette::accent_text,   &Palette::info,       &Palette::selection,
        &Palette::success,       &Palette::seeding,    &Palette::warning,
        &Palette::paused,        &Palette::danger,     &Palette::checking,
        &Palette::moving,        &Palette::active,
    };
    Palette distinct;
    float shade = 0;
    // The shade grows by 0.04 for each of the 20 slots, so red runs from 0.04 to about 0.8 and no
    // two slots are equal.
    for (Colour Palette::*slot : all_slots)
        distinct.*slot = Colour{shade += 0.04f, 0.5f, 0.25f, 1};
    theme::set_palette(distinct);

    // Pairs an accessor with the slot it should read, so one loop can check them all against the
    // installed palette.
    struct Accessor {
        Colour (*read)();
        Colour Palette::*slot;
    };
    const Accessor accessors[] = {
        {theme::background, &Palette::background},
        {theme::surface, &Palette::surface},
        {theme::surface_raised, &Palette::surface_raised},
        {theme::border, &Palette::border},
        {theme::text, &Palette::text},
        {theme::text_muted, &Palette::text_muted},
        {theme::text_faint, &Palette::text_faint},
        {theme::accent, &Palette::accent},
        {theme::accent_text, &Palette::accent_text},
        {theme::info, &Palette::info},
        {theme::success, &Palette::success},
        {theme::warning, &Palette::warning},
        {theme::danger, &Palette::danger},
        {theme::active, &Palette::active},
    };
    for (const Accessor& a : accessors)
        EXPECT_EQ(a.read(), distinct.*a.slot);
    // The whole comparison also covers slots without an accessor in the list, such as selection
    // and moving.
    EXPECT_EQ(theme::palette(), distinct);
    theme::set_palette(dark_palette());
}

TEST(CurrentPalette, IsLightFollowsTheBackgroundNotTheAccent) {
    // The accents are chosen to mislead: black over the light table, then white over the dark one.
    // A test of brightness that looked at the accent would get both wrong.
    theme::set_palette(palette_for_config(with("light", "#000000")));
    EXPECT_TRUE(theme::is_light());
    theme::set_palette(palette_for_config(with("dark", "#ffffff")));
    EXPECT_FALSE(theme::is_light());
}

TEST(CurrentPalette, ReadersNeverSeeAHalfWrittenPalette) {
    // Start from a palette the reader accepts: an earlier test may have left an accent installed.
    theme::set_palette(dark_palette());
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!stop) {
            // One copy is taken and compared with both tables. Calling theme::palette() for each
            // comparison could return two different palettes and count a tear that never happened.
            const Palette seen = theme::palette();
            if (seen != dark_palette() && seen != light_palette())
                ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Even rounds install dark and odd ones light, so successive writes change the value and a
        // partial write would match neither table.
        theme::set_palette(i % 2 ? light_palette() : dark_palette());
    }
    // The reader loops until this is set, so it has to come before the join.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    theme::set_palette(dark_palette());
}

}  // namespace
}  // namespace quillet
