// The Hooks tab's document section: the `hook` rows' loader, checks and writer.
#include "settings/hooks_section.hpp"

#include <algorithm>

#include "quillet/base/white_space.hpp"
#include "settings/kept_keys.hpp"
#include "settings/section_table.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

// Loads the `hook` tables into rows, checks the edited rows and writes them back. Loading runs
// load_row on a table and leaves a row's default wherever a key is absent or of another type,
// except that an odd event is kept. Writing checks the rows first, then reads the current rows
// from the same document and hands both lists to write_row_list, with row_keys giving a row's
// keys. Keys that row_keys leaves out must therefore mean the same as the defaults load_row starts
// from. This limit is shared by the check and the key writer.
constexpr std::uint64_t kMaxTimeoutSecs = 3600;

HookRow load_row(const toml::table& table) {
    HookRow row;
    if (const toml::node* node = table.get("event")) {
        const toml::value<std::string>* name = node->as_string();
        if (name != nullptr && is_known_hook_event(name->get())) {
            row.event = hook_event_index(name->get());
        } else {
            // The row's event stays at its default here, but event_text and row_keys look at the
            // kept value first.
            row.kept_event = kept_value_of(*node);
        }
    }
    if (const toml::node* node = table.get("command"); node != nullptr && node->is_string()) {
        set_hook_field(row, HookField::Command, node->as_string()->get());
    }
    // An absent array keeps the default placeholders, while an empty one gives an empty text.
    if (const toml::node* node = table.get("args"); node != nullptr && node->is_array()) {
        std::string joined;
        for (const std::string& piece : array_strings(*node->as_array())) {
            // Joins with single blanks: ["-n", "{name}"] becomes "-n {name}", which row_keys
            // splits again at white space.
            joined += (joined.empty() ? "" : " ") + piece;
        }
        set_hook_field(row, HookField::Args, std::move(joined));
    }
    if (const toml::node* node = table.get("shell"); node != nullptr && node->is_boolean()) {
        row.shell = node->as_boolean()->get();
    }
    // The number is taken unchecked, so -5 becomes the text "-5" and is refused by check_hooks
    // only when the section is written.
    if (const toml::node* node = table.get("timeout_secs"); node != nullptr && node->is_integer()) {
        set_hook_field(row, HookField::TimeoutSecs, std::to_string(node->as_integer()->get()));
    }
    if (const toml::node* node = table.get("enabled"); node != nullptr && node->is_boolean()) {
        row.enabled = node->as_boolean()->get();
    }
    return row;
}

// load_hooks is overloaded, and an `auto` template parameter cannot choose among overloads, so the
// section needs this single function.
Result<std::vector<HookRow>> load_for_section(const toml::table& document) {
    return load_hooks(document);
}

// The keys a row writes, in the order a new row lists them; none for a key left out. An
// unchanged arguments text writes what it loaded from (an argument holding a blank is not split
// unless the text is edited).
KeyWrites row_keys(const HookRow& row) {
    KeyWrites keys;
    keys.reserve(6);
    // A kept event goes back as its source text, not as the name of row.event, which would be a
    // different event.
    keys.push_back({"event", row.kept_event
                                 ? TomlValue::verbatim(row.kept_event->source)
                                 : TomlValue::string(std::string(hook_event_name(row.event)))});
    keys.push_back({"command", TomlValue::string(std::string(
                                   trim_whitespace(hook_field_text(row, HookField::Command))))});
    std::vector<std::string> pieces = split_whitespace(hook_field_text(row, HookField::Args));
    keys.push_back({"args", pieces.empty() ? std::nullopt
                                           : std::optional(TomlValue::strings(std::move(pieces)))});
    // Written only when true, because load_row takes a missing key as false.
    add_key(keys, "shell", row.shell ? std::optional(TomlValue::boolean(true)) : std::nullopt);
    const std::string_view timeout = trim_whitespace(hook_field_text(row, HookField::TimeoutSecs));
    const std::optional<std::uint64_t> seconds = unsigned_digits(timeout);
    // A loaded time-out that is no whole number (-5) stands as itself, so typing any valid
    // value over it is a change.
    keys.push_back({"timeout_secs", seconds && *seconds <= kMaxTimeoutSecs
                                        ? TomlValue::integer(static_cast<std::int64_t>(*seconds))
                                        : TomlValue::verbatim(std::string(timeout))});
    // The reverse of shell: a missing key loads as enabled, so only false is written.
    add_key(keys, "enabled", row.enabled ? std::nullopt : std::optional(TomlValue::boolean(false)));
    return keys;
}

}  // namespace

const DocumentSection& hooks_document_section() {
    // Static because the section holds a span over this array and is itself returned by reference.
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

// Stops at the first problem, and tests a row's command before its time-out. A first row with the
// time-out "3601" gives "Hook 1: timeout must be between 1 and 3600 seconds".
Result<void> check_hooks(const SharedRows<HookRow>& rows) {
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
        // Zero is a whole number and passes the test above, so it needs its own refusal.
        if (*timeout == 0 || *timeout > kMaxTimeoutSecs) {
            return fail(prefix + "timeout must be between 1 and 3600 seconds");
        }
    }
    return {};
}

Result<void> write_hooks(const SharedRows<HookRow>& rows, TomlDocument& document) {
    // Comes before any change to the document, so a refused form leaves it as it was.
    if (Result<void> checked = check_hooks(rows); !checked.ok()) {
        return checked;
    }
    // Read from the document being edited, so that a row's origin and the loaded rows refer to the
    // same tables.
    Result<std::vector<HookRow>> loaded = load_hooks(document.tree());
    if (!loaded.ok()) {
        return fail(loaded.error());
    }
    return write_row_list(document, {"", "hook"}, rows, *loaded, row_keys);
}

}  // namespace quillet
