// The Hooks tab's form: one row per hook command.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "settings/kept_keys.hpp"
#include "settings/settings_fields.hpp"

namespace quillet {

inline constexpr const char* kDefaultHookArgs = "{id} {name} {path} {infohash} {label}";

struct HookRow {
    std::array<std::string, 3> texts{"", kDefaultHookArgs, "60"};  // indexed by HookField
    HookEvent event = HookEvent::Added;
    bool enabled = true;
    bool shell = false;
    // A loaded event this client does not know (a name, or a value of another type): written
    // back as it was until the user picks an event, so the command never runs on another event.
    std::optional<KeptValue> kept_event;
    // The document row it was loaded from; none for a row added since. A save edits that row.
    std::optional<std::size_t> origin;

    bool operator==(const HookRow&) const = default;
};

}  // namespace quillet
