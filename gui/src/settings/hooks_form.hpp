// The Hooks tab's form: one row per hook command.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "settings/kept_keys.hpp"
#include "settings/settings_fields.hpp"

namespace quillet {

inline constexpr const char* kDefaultHookArgs = "{id} {name} {path} {infohash} {label}";

// The `args` array as it was loaded: the text the form showed for it and its TOML source.
struct LoadedHookArgs {
    std::string text;
    std::string source;

    bool operator==(const LoadedHookArgs&) const = default;
};

struct HookRow {
    std::array<std::string, 3> texts{"", kDefaultHookArgs, "60"};  // indexed by HookField
    HookEvent event = HookEvent::Added;
    bool enabled = true;
    bool shell = false;
    // A loaded event this client does not know (a name, or a value of another type): written
    // back as it was until the user picks an event, so the command never runs on another event.
    std::optional<KeptValue> kept_event;
    // The loaded array, written back as it stands while the arguments text is unchanged (an
    // argument holding a blank is not split).
    std::optional<LoadedHookArgs> loaded_args;
    std::vector<KeptKey> kept;  // keys of the loaded table the form does not hold

    bool operator==(const HookRow&) const = default;
};

}  // namespace quillet
