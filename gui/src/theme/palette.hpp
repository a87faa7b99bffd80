// The colour palette every view reads: the dark and light tables, the accent, the shared palette.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/gui_config.hpp"

namespace quillet {

// Red, green, blue and alpha, each from 0 to 1. The Qt views convert these themselves.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    bool operator==(const Colour&) const = default;
};

// The twenty colours of a theme, in their fixed slot order.
struct Palette {
    Colour background;      // window and page background, even rows, text on accent buttons
    Colour surface;         // panels, cards, the table, the speed graph
    Colour surface_raised;  // hovered rows, the active tab, progress tracks
    Colour border_subtle;   // between surface_raised and border
    Colour border;          // container and button borders, table separators
    Colour text;            // primary text
    Colour text_muted;      // secondary text
    Colour text_faint;      // headers, placeholders, hints, idle states
    Colour accent;          // accent; replaced by the user's accent colour
    Colour accent_text;     // accent-coloured text (the active tab's label)
    Colour info;            // informational marks, the upload series
    Colour selection;       // background of selected rows
    Colour success;         // connected and downloading states, the download series
    Colour seeding;         // the seeding state
    Colour warning;         // the queued state, warnings and notices
    Colour paused;          // the paused state
    Colour danger;          // the error state, error texts, remove buttons
    Colour checking;        // the checking state
    Colour moving;          // the moving state
    Colour active;          // connecting and reconnecting, the Active filter

    bool operator==(const Palette&) const = default;
};

const Palette& dark_palette();
const Palette& light_palette();

// "#rrggbb" (either case) after trimming white space, as a colour with alpha 1; else none.
std::optional<Colour> parse_accent(std::string_view text);

// The light table when config.theme is exactly "light", else the dark one, with the accent
// colour put into the accent slot when it parses. Does not install it.
Palette palette_for_config(const GuiConfig& config);

// Records the theme and the accent (none clears it) in the configuration; checks neither.
void set_theme_and_accent(GuiConfig& config, std::string_view theme,
                          std::optional<std::string_view> accent);

// The process-wide palette, behind a reader-writer lock; the dark table until first set. Every
// function returns a copy taken under the lock.
namespace theme {

Palette palette();
void set_palette(const Palette& palette);

Colour background();
Colour surface();
Colour surface_raised();
Colour border();
Colour text();
Colour text_muted();
Colour text_faint();
Colour accent();
Colour accent_text();
Colour info();
Colour success();
Colour warning();
Colour danger();
Colour active();

// True when the mean of the background's red, green and blue exceeds one half.
bool is_light();

}  // namespace theme

}  // namespace quillet
