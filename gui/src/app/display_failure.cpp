// Why the window could not open on a display, in the user's language.
#include "app/display_failure.hpp"

#include "config/gui_config.hpp"
#include "config/language.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {

namespace {

// Whether QT_QPA_PLATFORM (a list separated by ';', each entry possibly with options after ':')
// lets the toolkit try that plugin; unset, it tries those the desktop offers.
bool tries(const std::string& platform, std::string_view plugin) {
    if (platform.empty()) {
        return true;
    }
    std::size_t start = 0;
    // The bound includes size() so that an empty last entry is still read; the step past the final
    // entry sets start to size() + 1, which ends the loop. For "xcb;wayland" (11 characters) start
    // goes 0, 4, 12.
    while (start <= platform.size()) {
        std::size_t end = platform.find(';', start);
        if (end == std::string::npos) {
            end = platform.size();
        }
        std::string_view entry = std::string_view(platform).substr(start, end - start);
        // Without a ':' find gives npos, and substr then keeps the whole entry.
        entry = entry.substr(0, entry.find(':'));
        // A prefix is enough, so "wayland-egl" counts as "wayland".
        if (entry.starts_with(plugin)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string display_failure_text(const DisplayAttempt& attempt) {
    // Wayland counts only when its plugin reported a failure; for X11 that report is checked
    // further down, since an empty display name is a cause by itself.
    const bool wayland_tried = tries(attempt.platform, "wayland") &&
                               (attempt.wayland_unopened || attempt.wayland_plugin_missing);
    const bool x11_tried = tries(attempt.platform, "xcb");
    // A platform that was set skips this text, because the causes below depend on which plugins it
    // names.
    if (attempt.wayland.empty() && attempt.x11.empty() && attempt.platform.empty()) {
        return std::string(
            tr("cannot open the display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) "
               "is set; start the program from a desktop session"));
    }
    std::string causes;
    // The missing plugin comes first: without it nothing tried the display, so the later texts
    // would blame the wrong thing.
    if (wayland_tried && attempt.wayland_plugin_missing) {
        causes = tr_fmt(
            "WAYLAND_DISPLAY is {}, but Qt's Wayland platform plugin is not "
            "installed (Debian's package qt6-wayland, which scripts/setup.sh installs)",
            {attempt.wayland});
    } else if (wayland_tried && !attempt.runtime_dir_set &&
               attempt.wayland.find('/') == std::string::npos) {
        // A name holding '/' is a path and does not depend on XDG_RUNTIME_DIR, so it falls through
        // to the next case.
        causes = tr_fmt("the Wayland display {} cannot be found: XDG_RUNTIME_DIR is not set",
                        {attempt.wayland});
    } else if (wayland_tried && !attempt.wayland.empty()) {
        causes = tr_fmt("the Wayland display {} does not answer", {attempt.wayland});
    } else if (wayland_tried) {
        causes = std::string(tr("WAYLAND_DISPLAY (Wayland) is not set"));
    }
    std::string x11_cause;
    if (x11_tried && attempt.x11.empty()) {
        x11_cause = std::string(tr("DISPLAY (X11) is not set"));
    } else if (x11_tried && attempt.x11_unopened) {
        x11_cause = tr_fmt("the X11 display {} does not answer", {attempt.x11});
    }
    if (!causes.empty() && !x11_cause.empty()) {
        causes = tr_fmt("{}, and {}", {causes, x11_cause});
    } else if (causes.empty()) {
        // This may still be empty, which the next check handles.
        causes = x11_cause;
    }
    // With "offscreen", for example, neither plugin is tried and both causes stay empty.
    if (causes.empty()) {
        // Nothing the plugins said names a display: the platform asked for did not start.
        causes = tr_fmt("the platform {} of QT_QPA_PLATFORM could not start", {attempt.platform});
    }
    return tr_fmt("cannot open the display: {}", {causes});
}

void set_start_language(const std::string& config_path) {
    Result<GuiConfig> config = load_gui_config(config_path);
    // A config that fails to load is replaced by the defaults and its error dropped, so a language
    // is set either way.
    set_language(choose_language(config.ok() ? *config : GuiConfig{}));
}

}  // namespace quillet
