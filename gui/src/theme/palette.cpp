// The dark and light tables, the accent colour and the process-wide palette.
#include "theme/palette.hpp"

#include <mutex>
#include <shared_mutex>

#include "quillet/base/white_space.hpp"

namespace quillet {
namespace {

// The initialisers must follow the member order of Palette. Some slots repeat a colour in both
// tables: seeding equals accent, paused equals text_muted and active equals info. They are
// separate values, so changing one does not change its twin.
constexpr Palette kDark{
    .background = {0.043f, 0.071f, 0.125f, 1.0f},
    .surface = {0.067f, 0.11f, 0.18f, 1.0f},
    .surface_raised = {0.118f, 0.161f, 0.231f, 1.0f},
    .border_subtle = {0.157f, 0.204f, 0.278f, 1.0f},
    .border = {0.204f, 0.243f, 0.314f, 1.0f},
    .text = {0.973f, 0.98f, 0.988f, 1.0f},
    .text_muted = {0.58f, 0.639f, 0.722f, 1.0f},
    .text_faint = {0.392f, 0.455f, 0.545f, 1.0f},
    .accent = {0.086f, 0.467f, 0.949f, 1.0f},
    .accent_text = {0.141f, 0.659f, 1.0f, 1.0f},
    .info = {0.133f, 0.827f, 0.933f, 1.0f},
    .selection = {0.043f, 0.227f, 0.459f, 1.0f},
    .success = {0.133f, 0.773f, 0.369f, 1.0f},
    .seeding = {0.086f, 0.467f, 0.949f, 1.0f},
    .warning = {0.98f, 0.8f, 0.082f, 1.0f},
    .paused = {0.58f, 0.639f, 0.722f, 1.0f},
    .danger = {0.937f, 0.267f, 0.267f, 1.0f},
    .checking = {0.655f, 0.545f, 0.98f, 1.0f},
    .moving = {0.298f, 0.651f, 0.949f, 1.0f},
    .active = {0.133f, 0.827f, 0.933f, 1.0f},
};

constexpr Palette kLight{
    .background = {0.957f, 0.965f, 0.973f, 1.0f},
    .surface = {1.0f, 1.0f, 1.0f, 1.0f},
    .surface_raised = {0.914f, 0.929f, 0.949f, 1.0f},
    .border_subtle = {0.867f, 0.89f, 0.918f, 1.0f},
    .border = {0.8f, 0.827f, 0.863f, 1.0f},
    .text = {0.067f, 0.094f, 0.122f, 1.0f},
    .text_muted = {0.235f, 0.275f, 0.322f, 1.0f},
    .text_faint = {0.361f, 0.4f, 0.451f, 1.0f},
    .accent = {0.043f, 0.384f, 0.839f, 1.0f},
    .accent_text = {0.039f, 0.337f, 0.741f, 1.0f},
    .info = {0.043f, 0.447f, 0.522f, 1.0f},
    .selection = {0.812f, 0.882f, 0.969f, 1.0f},
    .success = {0.102f, 0.498f, 0.216f, 1.0f},
    .seeding = {0.043f, 0.384f, 0.839f, 1.0f},
    .warning = {0.518f, 0.345f, 0.0f, 1.0f},
    .paused = {0.235f, 0.275f, 0.322f, 1.0f},
    .danger = {0.776f, 0.157f, 0.157f, 1.0f},
    .checking = {0.435f, 0.259f, 0.757f, 1.0f},
    .moving = {0.11f, 0.392f, 0.71f, 1.0f},
    .active = {0.043f, 0.447f, 0.522f, 1.0f},
};

// Guards current: readers share it, and set_palette takes it exclusively.
std::shared_mutex palette_lock;
Palette current = kDark;

// The pointer to member lets the colour accessors share one locked read. Two successive calls may
// straddle a set_palette and return colours of different themes; code that needs a matching set
// should take one copy from palette().
Colour read_slot(Colour Palette::*slot) {
    std::shared_lock lock(palette_lock);
    return current.*slot;
}

// Returns 0 to 15, or -1 for any other character, which parse_accent uses to reject the whole
// text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

const Palette& dark_palette() {
    return kDark;
}
const Palette& light_palette() {
    return kLight;
}

std::optional<Colour> parse_accent(std::string_view text) {
    const std::string_view hex = trim_whitespace(text);
    // The length is checked before any indexing, so the loop can read positions 1 to 6 freely.
    // Short forms such as "#abc" and forms with an alpha pair are refused.
    if (hex.size() != 7 || hex[0] != '#')
        return std::nullopt;
    float channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(hex[1 + 2 * i]);
        const int low = hex_digit(hex[2 + 2 * i]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Each pair of digits becomes a byte scaled to the range 0 to 1: "#3366cc" gives 51, 102
        // and 204, so 0.2, 0.4 and 0.8.
        channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return Colour{channels[0], channels[1], channels[2], 1.0f};
}

// An absent or unknown theme name falls back to dark, and an accent that does not parse leaves the
// table's own. Only the accent slot is replaced: accent_text, selection and seeding keep the
// theme's colours whatever the user chose.
Palette palette_for_config(const GuiConfig& config) {
    Palette palette = config.theme && *config.theme == "light" ? kLight : kDark;
    if (config.accent) {
        if (const std::optional<Colour> accent = parse_accent(*config.accent)) {
            palette.accent = *accent;
        }
    }
    return palette;
}

// Changes only the configuration object. For the views to see the new colours, the result of
// palette_for_config still has to go to theme::set_palette.
void set_theme_and_accent(GuiConfig& config, std::string_view theme,
                          std::optional<std::string_view> accent) {
    config.theme = std::string(theme);
    if (accent) {
        config.accent = std::string(*accent);
    } else {
        config.accent.reset();
    }
}

namespace theme {

Palette palette() {
    std::shared_lock lock(palette_lock);
    return current;
}

// Replaces the palette as a whole under the exclusive lock, so no reader gets a half-written
// colour. Copies taken earlier keep their old values.
void set_palette(const Palette& palette) {
    std::unique_lock lock(palette_lock);
    current = palette;
}

Colour background() {
    return read_slot(&Palette::background);
}
Colour surface() {
    return read_slot(&Palette::surface);
}
Colour surface_raised() {
    return read_slot(&Palette::surface_raised);
}
Colour border() {
    return read_slot(&Palette::border);
}
Colour text() {
    return read_slot(&Palette::text);
}
Colour text_muted() {
    return read_slot(&Palette::text_muted);
}
Colour text_faint() {
    return read_slot(&Palette::text_faint);
}
Colour accent() {
    return read_slot(&Palette::accent);
}
Colour accent_text() {
    return read_slot(&Palette::accent_text);
}
Colour info() {
    return read_slot(&Palette::info);
}
Colour success() {
    return read_slot(&Palette::success);
}
Colour warning() {
    return read_slot(&Palette::warning);
}
Colour danger() {
    return read_slot(&Palette::danger);
}
Colour active() {
    return read_slot(&Palette::active);
}

// Judges the installed colours, not the configured theme name. The dark background averages about
// 0.08 and the light one about 0.97, so both tables lie far from the threshold. One locked read
// fetches all three channels, so they belong to the same palette.
bool is_light() {
    const Colour background = read_slot(&Palette::background);
    return (background.r + background.g + background.b) / 3.0f > 0.5f;
}

}  // namespace theme

}  // namespace quillet
