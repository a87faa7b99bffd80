// Why the window could not open on a display: only what the toolkit tried is named, in the
// user's language.
#include <gtest/gtest.h>

#include "app/display_failure.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Checks the text shown when no display could be opened, over a table of attempts, once in English
// and once in Hungarian. The expected texts go through the same translation calls as the code
// under test, so the table is built anew after each change of language. The language belongs to
// the whole process, so the one found at the start is put back at the end.
TEST(DisplayFailure, NamesOnlyWhatWasTried) {
    const Language before = current_language();
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        const std::string wayland_silent =
            tr_fmt("the Wayland display {} does not answer", {"w-0"});
        const std::string x11_silent = tr_fmt("the X11 display {} does not answer", {":4711"});
        const std::string no_x11(tr("DISPLAY (X11) is not set"));
        const auto text = [](const std::string& causes) {
            return tr_fmt("cannot open the display: {}", {causes});
        };
        // The order counts: in the rows with two causes, Wayland comes first and X11 second.
        const auto both = [](const std::string& a, const std::string& b) {
            return tr_fmt("{}, and {}", {a, b});
        };
        const struct {
            // Filled by position: the platform, Wayland and X11 strings, then four flags. In the
            // rows below the flags go with XDG_RUNTIME_DIR being set, X11 tried, Wayland tried and
            // the Wayland plugin missing.
            DisplayAttempt attempt;
            std::string expected;
        } cases[] = {
            // Neither display named.
            {{"", "", "", true, true, false, false},
             std::string(tr("cannot open the display: neither DISPLAY (X11) nor WAYLAND_DISPLAY "
                            "(Wayland) is set; start the program from a desktop session"))},
            // QT_QPA_PLATFORM=xcb: Wayland was never tried, whatever WAYLAND_DISPLAY says.
            {{"xcb", "w-0", ":4711", true, true, false, false}, text(x11_silent)},
            {{"xcb", "w-0", "", true, true, false, false}, text(no_x11)},
            // Both tried.
            {{"", "w-0", ":4711", true, true, true, false}, text(both(wayland_silent, x11_silent))},
            {{"wayland;xcb", "w-0", "", true, true, true, false},
             text(both(wayland_silent, no_x11))},
            // Only Wayland asked for.
            {{"wayland", "w-0", "", true, false, true, false}, text(wayland_silent)},
            // No XDG_RUNTIME_DIR: the display name cannot be found, rather than not answering.
            {{"", "w-0", "", false, true, true, false},
             text(both(tr_fmt("the Wayland display {} cannot be found: XDG_RUNTIME_DIR is not set",
                              {"w-0"}),
                       no_x11))},
            // A full path needs no XDG_RUNTIME_DIR.
            {{"wayland", "/run/w-0", "", false, false, true, false},
             text(tr_fmt("the Wayland display {} does not answer", {"/run/w-0"}))},
            {{"", "w-0", ":4711", true, true, false, true},
             text(both(tr_fmt("WAYLAND_DISPLAY is {}, but Qt's Wayland platform plugin is not "
                              "installed (Debian's package qt6-wayland, which scripts/setup.sh "
                              "installs)",
                              {"w-0"}),
                       x11_silent))},
        };
        for (const auto& c : cases) {
            // The three strings printed on failure tell which row failed.
            EXPECT_EQ(display_failure_text(c.attempt), c.expected)
                << c.attempt.platform << " " << c.attempt.wayland << " " << c.attempt.x11;
        }
        // A missing translation would give the same English text on both sides above and pass.
        // Looking for a Hungarian word in the X11-only row shows that the text really is
        // translated.
        if (language == Language::Hungarian) {
            EXPECT_NE(display_failure_text(cases[1].attempt).find("X11-kijelző"),
                      std::string::npos);
        }
    }
    set_language(before);
}

}  // namespace
}  // namespace quillet
