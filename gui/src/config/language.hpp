// The start-up interface language from the environment and the client configuration.
#pragma once

#include "config/gui_config.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {

// QUILLET_LANG when it is set and not blank, else GuiConfig.lang, else Hungarian.
inline Language choose_language(const GuiConfig& config) {
    return choose_language(config.lang);
}

}  // namespace quillet
