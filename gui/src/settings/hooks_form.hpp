// The Hooks tab's form: one row per hook command.
#pragma once

#include <array>
#include <string>

#include "settings/settings_fields.hpp"

namespace quillet {

struct HookRow {
    std::array<std::string, 3> texts;  // indexed by HookField
    HookEvent event = HookEvent::Added;
    bool enabled = true;
    bool shell = false;

    bool operator==(const HookRow&) const = default;
};

}  // namespace quillet
