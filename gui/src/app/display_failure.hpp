// Why the window could not open on a display, in the user's language.
#pragma once

#include <optional>
#include <string>

namespace quillet {

// What the environment named and what the toolkit's platform plugins said while they started.
struct DisplayAttempt {
    std::string platform;           // QT_QPA_PLATFORM as set; empty: the toolkit's own choice
    std::string wayland;            // WAYLAND_DISPLAY
    std::string x11;                // the X11 display that was asked for, else DISPLAY
    bool runtime_dir_set = true;    // XDG_RUNTIME_DIR is set, where a Wayland display is found
    bool x11_unopened = false;      // the X11 plugin could not open its display
    bool wayland_unopened = false;  // the Wayland plugin could not open its display
    bool wayland_plugin_missing = false;  // the Wayland plugin is not installed
};

// "cannot open the display: …", naming for each display the toolkit tried what it lacked; only
// the platforms QT_QPA_PLATFORM names are tried when it is set.
std::string display_failure_text(const DisplayAttempt& attempt);

// Sets the process-wide language as the window would have it (QUILLET_LANG, else gui.toml's
// language), for a failure told before the window exists.
void set_start_language(const std::string& config_path);

}  // namespace quillet
