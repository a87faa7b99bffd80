// The AutoAdd tab's form: one row per watch directory.
#pragma once

#include <array>
#include <cstddef>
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
    // The document row it was loaded from; none for a row added since. A save edits that row.
    std::optional<std::size_t> origin;

    bool operator==(const WatchDirRow&) const = default;
};

}  // namespace quillet
