// Names and colours of the daemon's torrent states as the views show them.
#pragma once

#include <cstdint>
#include <string_view>

#include "theme/palette.hpp"

namespace quillet {

// "queued", "checking", "downloading", "seeding", "paused", "error", "moving" for the states 1 to
// 7 as the daemon numbers them, "unknown" for any other value; translated.
std::string_view state_name(std::int32_t state);

// The palette colour of a state, read from the current palette at every call.
Colour state_colour(std::int32_t state);
// The same from a palette the caller already holds (the table reads the palette once a frame).
Colour state_colour(std::int32_t state, const Palette& palette);

}  // namespace quillet
