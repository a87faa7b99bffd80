// Choosing the interface language and translating texts with tr and tr_fmt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "quillet/i18n/i18n.hpp"
#include "scoped_env.hpp"

namespace quillet {
namespace {

using quillet::testing::ScopedEnv;

// Restores the process-wide language after a test.
class LanguageTest : public ::testing::Test {
  protected:
    // Also runs after a failed assertion, so a test that stops in Hungarian does not hand that
    // language to the next one. It sets English whatever was current before the test.
    void TearDown() override { set_language(Language::English); }
};

TEST(ParseLanguage, OnlyEnglishTagsGiveEnglish) {
    // Case does not matter, and white space around the tag is dropped, including the no-break
    // space U+00A0.
    const char* const english[] = {"en", "EN", "En-Us", "en-GB", " en \n", "\u00A0en-us"};
    // Everything else means Hungarian, the empty text too. "en-au" and "english" show that a
    // leading "en" is not enough, "en_US" and "en-US.UTF-8" that locale names are not tags.
    const char* const hungarian[] = {"",   "hu",      "en_US", "en-US.UTF-8",
                                     "de", "english", "e n",   "en-au"};
    for (const char* tag : english)
        EXPECT_EQ(parse_language(tag), Language::English) << tag;
    for (const char* tag : hungarian)
        EXPECT_EQ(parse_language(tag), Language::Hungarian) << tag;
}

TEST(ChooseLanguage, EnvironmentFirstThenConfigurationThenHungarian) {
    struct Case {
        const char* env;  // null: unset
        std::optional<std::string> configured;
        Language expected;
    };
    const Case cases[] = {
        {"de", "en", Language::Hungarian},  // a variable that names no language still decides
        {"EN", "hu", Language::English},
        {"   ", "en", Language::English},  // blank variable: the configuration decides
        {"", "en", Language::English},
        {"\xFF", "en", Language::English},  // not valid Unicode: ignored
        {nullptr, "en-gb", Language::English},
        {nullptr, " ", Language::Hungarian},
        {nullptr, std::nullopt, Language::Hungarian},
    };
    // The locale variables are never consulted.
    ScopedEnv lang("LANG", "en_US.UTF-8");
    // Both variables name English, so the cases that expect Hungarian would fail if either were
    // read.
    ScopedEnv all("LC_ALL", "en_US.UTF-8");
    for (const Case& c : cases) {
        ScopedEnv env("QUILLET_LANG", c.env);
        EXPECT_EQ(choose_language(c.configured), c.expected)
            << (c.env ? c.env : "(unset)") << " / " << c.configured.value_or("(none)");
    }
}

TEST_F(LanguageTest, TrFollowsTheCurrentLanguage) {
    set_language(Language::English);
    EXPECT_EQ(current_language(), Language::English);
    // Kept in a variable because two equal literals need not share an address, and the next check
    // compares addresses.
    const std::string_view pause = "Pause";
    // The result points into the caller's text, so it must not be used after that text is gone.
    EXPECT_EQ(tr(pause).data(), pause.data());  // the text itself, not a copy

    set_language(Language::Hungarian);
    EXPECT_EQ(tr("Pause"), "Szünet");
    // A key without an entry comes back unchanged, which is why these two stay English.
    EXPECT_EQ(tr("pause"), "pause");  // keys match byte for byte
    EXPECT_EQ(tr("Pause "), "Pause ");
    EXPECT_EQ(tr("Settings"), "Beállítások");
    EXPECT_NE(tr("SETTINGS"), tr("Settings"));
    EXPECT_EQ(tr("no such text"), "no such text");

    // Switching back takes effect at the next call; the earlier Hungarian answer does not stick.
    set_language(Language::English);
    EXPECT_EQ(tr("Pause"), "Pause");
}

TEST_F(LanguageTest, TrFmtFillsPlaceholdersLeftToRightInOnePass) {
    struct Case {
        Language language;
        const char* templ;
        // The list does not own its strings; they live as long as the cases array that is
        // initialised with them.
        std::initializer_list<std::string_view> args;
        const char* expected;
    };
    // Surplus arguments are dropped and surplus placeholders stay. Braces have no escape: in "{0}
    // and {{}} {}" the "{0}" is plain text, the pair inside "{{}}" takes "a" and gives "{a}", and
    // the last pair takes "b".
    const Case cases[] = {
        {Language::English, "Cannot open {}: {}", {"a", "b"}, "Cannot open a: b"},
        // An argument holding "{}" is inserted as it stands and never takes the next argument.
        {Language::English, "Cannot open {}: {}", {"a{}", "b"}, "Cannot open a{}: b"},
        {Language::English, "Opening {}", {"x", "extra"}, "Opening x"},
        {Language::English, "Cannot open {}: {}", {"x"}, "Cannot open x: {}"},
        {Language::English, "{0} and {{}} {}", {"a", "b"}, "{0} and {a} b"},
        {Language::English, "no placeholder", {"a"}, "no placeholder"},
        {Language::Hungarian, "Cannot open {}: {}", {"a", "b"}, "Nem nyitható meg: a: b"},
        {Language::Hungarian,
         "{} torrents · ↓ {} · ↑ {} · {} free",
         {"12", "1.5 MiB/s", "20 KiB/s", "3.0 GiB"},
         "12 torrent · ↓ 1.5 MiB/s · ↑ 20 KiB/s · 3.0 GiB szabad"},
        {Language::Hungarian, "Unknown {}", {"x"}, "Unknown x"},
    };
    for (const Case& c : cases) {
        set_language(c.language);
        // The template is looked up with its placeholders still in it and filled in afterwards;
        // "Unknown {}" has no entry, so the English form is filled.
        EXPECT_EQ(tr_fmt(c.templ, c.args), c.expected) << c.templ;
    }
}

}  // namespace
}  // namespace quillet
