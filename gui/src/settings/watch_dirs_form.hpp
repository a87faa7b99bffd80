// The AutoAdd tab's form: one row per watch directory.
#pragma once

#include <array>
#include <string>

#include "settings/settings_fields.hpp"

namespace quillet {

struct WatchDirRow {
    std::array<std::string, 5> texts;  // indexed by WatchDirField
    bool enabled = true;
    bool add_paused = false;
    OnSuccess on_success = OnSuccess::Delete;

    bool operator==(const WatchDirRow&) const = default;
};

}  // namespace quillet
