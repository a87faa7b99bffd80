// The Hooks tab's document section: loader, checks, writer, list edits and run texts.
#include "settings/hooks_section.hpp"

#include <algorithm>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/kept_keys.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

constexpr std::string_view kEventNames[] = {"added", "finished", "removed",
                                            "error", "disk_low", "disk_ok"};
constexpr std::uint64_t kMaxTimeoutSecs = 3600;

std::size_t field_index(HookField field) {
    return std::min<std::size_t>(static_cast<std::size_t>(field), 2);
}

HookRow load_row(const toml::table& table) {
    HookRow row;
    if (const toml::node* node = table.get("event")) {
        const toml::value<std::string>* name = node->as_string();
        if (name != nullptr && is_known_hook_event(name->get())) {
            row.event = hook_event_index(name->get());
        } else {
            row.kept_event = KeptValue::of(*node);
        }
    }
    if (const toml::node* node = table.get("command"); node != nullptr && node->is_string()) {
        set_hook_field(row, HookField::Command, node->as_string()->get());
    }
    if (const toml::node* node = table.get("args"); node != nullptr && node->is_array()) {
        std::string joined;
        for (const std::string& piece : array_strings(*node->as_array())) {
            joined += (joined.empty() ? "" : " ") + piece;
        }
        set_hook_field(row, HookField::Args, std::move(joined));
    }
    if (const toml::node* node = table.get("shell"); node != nullptr && node->is_boolean()) {
        row.shell = node->as_boolean()->get();
    }
    if (const toml::node* node = table.get("timeout_secs"); node != nullptr && node->is_integer()) {
        set_hook_field(row, HookField::TimeoutSecs, std::to_string(node->as_integer()->get()));
    }
    if (const toml::node* node = table.get("enabled"); node != nullptr && node->is_boolean()) {
        row.enabled = node->as_boolean()->get();
    }
    return row;
}

// The event as the list shows it: a kept value as loaded, else the chosen name.
std::string event_text(const HookRow& row) {
    return row.kept_event ? row.kept_event->shown : std::string(hook_event_name(row.event));
}

Result<std::vector<HookRow>> load_for_section(const toml::table& document) {
    return load_hooks(document);
}

// The keys a row writes, in the order a new row lists them; none for a key left out. An
// unchanged arguments text writes what it loaded from (an argument holding a blank is not split
// unless the text is edited).
KeyWrites row_keys(const HookRow& row) {
    KeyWrites keys;
    keys.reserve(6);
    keys.push_back({"event", row.kept_event
                                 ? TomlValue::verbatim(row.kept_event->source)
                                 : TomlValue::string(std::string(hook_event_name(row.event)))});
    keys.push_back({"command", TomlValue::string(std::string(
                                   trim_whitespace(hook_field_text(row, HookField::Command))))});
    std::vector<std::string> pieces = split_whitespace(hook_field_text(row, HookField::Args));
    keys.push_back({"args", pieces.empty() ? std::nullopt
                                           : std::optional(TomlValue::strings(std::move(pieces)))});
    add_key(keys, "shell", row.shell ? std::optional(TomlValue::boolean(true)) : std::nullopt);
    const std::string_view timeout = trim_whitespace(hook_field_text(row, HookField::TimeoutSecs));
    const std::optional<std::uint64_t> seconds = unsigned_digits(timeout);
    // A loaded time-out that is no whole number (-5) stands as itself, so typing any valid
    // value over it is a change.
    keys.push_back({"timeout_secs", seconds && *seconds <= kMaxTimeoutSecs
                                        ? TomlValue::integer(static_cast<std::int64_t>(*seconds))
                                        : TomlValue::verbatim(std::string(timeout))});
    add_key(keys, "enabled", row.enabled ? std::nullopt : std::optional(TomlValue::boolean(false)));
    return keys;
}

}  // namespace

const DocumentSection& hooks_document_section() {
    static constexpr SettingsSection kTabs[] = {SettingsSection::Hooks};
    static const DocumentSection section =
        make_document_section<&SettingsState::hooks, &SettingsState::hooks_loaded, load_for_section,
                              write_hooks>("hook", kTabs);
    return section;
}

Result<std::vector<HookRow>> load_hooks(const toml::table& document) {
    return load_header_rows<HookRow>(document, "hook", load_row);
}

Result<std::vector<HookRow>> load_hooks(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    return load_hooks(document->tree());
}

Result<void> check_hooks(const std::vector<HookRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string prefix = "Hook " + std::to_string(i + 1) + ": ";
        if (trim_whitespace(hook_field_text(rows[i], HookField::Command)).empty()) {
            return fail(prefix + "command must not be empty");
        }
        const std::optional<std::uint64_t> timeout =
            unsigned_digits(trim_whitespace(hook_field_text(rows[i], HookField::TimeoutSecs)));
        if (!timeout) {
            return fail(prefix + "timeout must be a whole number");
        }
        if (*timeout == 0 || *timeout > kMaxTimeoutSecs) {
            return fail(prefix + "timeout must be between 1 and 3600 seconds");
        }
    }
    return {};
}

Result<void> write_hooks(const std::vector<HookRow>& rows, TomlDocument& document) {
    if (Result<void> checked = check_hooks(rows); !checked.ok()) {
        return checked;
    }
    Result<std::vector<HookRow>> loaded = load_hooks(document.tree());
    if (!loaded.ok()) {
        return fail(loaded.error());
    }
    return write_row_list(document, {"", "hook"}, rows, *loaded, row_keys);
}

HookEvent hook_event_index(std::string_view name) {
    const std::string_view trimmed = trim_whitespace(name);
    if (trimmed == "complete") {
        return HookEvent::Finished;
    }
    const auto* found = std::find(std::begin(kEventNames), std::end(kEventNames), trimmed);
    return found != std::end(kEventNames) ? static_cast<HookEvent>(found - std::begin(kEventNames))
                                          : HookEvent::Added;
}

bool is_known_hook_event(std::string_view name) {
    const std::string_view trimmed = trim_whitespace(name);
    return trimmed == "complete" || std::find(std::begin(kEventNames), std::end(kEventNames),
                                              trimmed) != std::end(kEventNames);
}

std::string_view hook_event_name(HookEvent event) {
    const auto index = static_cast<std::size_t>(event);
    return index < std::size(kEventNames) ? kEventNames[index] : kEventNames[0];
}

void set_hook_field(HookRow& row, HookField field, std::string text) {
    row.texts[field_index(field)] = std::move(text);
}

const std::string& hook_field_text(const HookRow& row, HookField field) {
    return row.texts[field_index(field)];
}

void set_hook_event(HookRow& row, HookEvent event) {
    row.event = event;
    row.kept_event.reset();
}

std::string_view hook_field_caption(HookField field) {
    switch (field) {
        case HookField::Command:
            return tr("Command");
        case HookField::Args:
            return tr("Arguments (whitespace separated)");
        default:
            return tr("Timeout (seconds)");
    }
}

std::string hook_title(const HookRow& row) {
    const std::string& command = hook_field_text(row, HookField::Command);
    const std::size_t slash = command.rfind('/');
    std::string title = slash == std::string::npos ? command : command.substr(slash + 1);
    return title.empty() ? std::string(tr("(no command)")) : title;
}

std::string hook_subtitle(const HookRow& row) {
    return event_text(row) + " \u00b7 " +
           (row.enabled ? hook_field_text(row, HookField::TimeoutSecs) + "s" : "disabled");
}

std::string hook_run_outcome(const HookRunRow& run) {
    return run.timed_out   ? "timeout"
           : run.succeeded ? "ok"
                           : "exit " + std::to_string(run.exit_code);
}

std::string hook_run_text(const HookRunRow& run) {
    return run.event + " \u00b7 " + run.torrent_name + " \u00b7 " + hook_run_outcome(run) +
           " \u00b7 " + std::to_string(run.duration_ms) + " ms";
}

std::string hook_run_output(const HookRunRow& run) {
    const std::string& text = !run.stderr.empty() ? run.stderr : run.stdout;
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() < text.size() && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace quillet
