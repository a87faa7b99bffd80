// Names and colours of the daemon's torrent states.
#include "format/torrent_state.hpp"

#include "quillet/i18n/i18n.hpp"

namespace quillet {

// Maps a state number to a translated name and to a palette colour. The two switches cover the
// same numbers, 1 to 7, so a new state needs a case in both. Any other number, zero and negative
// ones included, gets "unknown" and the faint text colour. The shorter state_colour passes the
// current palette on to the longer one.
std::string_view state_name(std::int32_t state) {
    switch (state) {
        case 1:
            return tr("queued");
        case 2:
            return tr("checking");
        case 3:
            return tr("downloading");
        case 4:
            return tr("seeding");
        case 5:
            return tr("paused");
        case 6:
            return tr("error");
        case 7:
            return tr("moving");
        default:
            return tr("unknown");
    }
}

Colour state_colour(std::int32_t state) {
    return state_colour(state, theme::palette());
}

Colour state_colour(std::int32_t state, const Palette& palette) {
    switch (state) {
        case 1:
            return palette.warning;
        case 2:
            return palette.checking;
        case 3:
            return palette.success;
        case 4:
            return palette.seeding;
        case 5:
            return palette.paused;
        case 6:
            return palette.danger;
        case 7:
            return palette.moving;
        default:
            return palette.text_faint;
    }
}

}  // namespace quillet
