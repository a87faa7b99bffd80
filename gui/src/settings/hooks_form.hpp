// The Hooks tab's form: one row per hook command, its edits and the texts the tab shows.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/client/daemon_rows.hpp"
#include "settings/kept_value.hpp"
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

// The event a name stands for ("complete" is Finished); unknown names give Added.
HookEvent hook_event_index(std::string_view name);
// Whether the trimmed name is one of the names hook_event_index knows.
bool is_known_hook_event(std::string_view name);
std::string_view hook_event_name(HookEvent event);

// Any selector past Args sets the time-out.
void set_hook_field(HookRow& row, HookField field, std::string text);
const std::string& hook_field_text(const HookRow& row, HookField field);
// Picks an event: a kept unknown name gives way to it.
void set_hook_event(HookRow& row, HookEvent event);

std::string_view hook_field_caption(HookField field);  // translated
// The list title: the command after its last "/", or "(no command)".
std::string hook_title(const HookRow& row);
// "{event} · {timeout}s", or "{event} · disabled".
std::string hook_subtitle(const HookRow& row);
// "timeout", "ok" or "exit {code}".
std::string hook_run_outcome(const HookRunRow& run);
// "{event} · {torrent} · {outcome} · {duration} ms".
std::string hook_run_text(const HookRunRow& run);
// The first line of stderr, else of stdout; empty when both are empty.
std::string hook_run_output(const HookRunRow& run);

}  // namespace quillet
