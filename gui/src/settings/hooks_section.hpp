// The Hooks tab's document section: the `hook` array of tables, its checks, the list edits and
// the texts of the daemon's recent runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/client/daemon_rows.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/hooks_form.hpp"

namespace quillet {

// The rows of the `hook` array of tables; "hook must be an array of tables" for any other kind
// of entry. Values of another type take their defaults.
Result<std::vector<HookRow>> load_hooks(const toml::table& document);
Result<std::vector<HookRow>> load_hooks(std::string_view text);
// The first message of the hooks, numbered from 1.
Result<void> check_hooks(const std::vector<HookRow>& rows);
// Checks the hooks, then replaces the `hook` entry (removed when there are none).
Result<void> write_hooks(const std::vector<HookRow>& rows, TomlDocument& document);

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
