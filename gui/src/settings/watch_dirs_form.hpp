// The AutoAdd tab's form: one row per watch directory.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "settings/kept_keys.hpp"
#include "settings/settings_fields.hpp"

namespace quillet {

struct WatchDirRow {
    std::array<std::string, 5> texts;  // indexed by WatchDirField, as typed
    bool enabled = true;
    bool add_paused = false;
    OnSuccess on_success = OnSuccess::Delete;
    // A loaded on_success this client does not know ("Keep", a newer daemon's value, a number):
    // written back exactly as it was until the user picks a choice, so it never becomes "delete".
    std::optional<KeptValue> kept_on_success;
    // Keys of the loaded table the form does not hold, written back with the row.
    std::vector<KeptKey> kept;

    bool operator==(const WatchDirRow&) const = default;
};

}  // namespace quillet
