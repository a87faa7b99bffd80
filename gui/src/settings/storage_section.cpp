// The Storage tab's document section: the `diskguard` table's loader, checks and writer.
#include "settings/storage_section.hpp"

#include <limits>
#include <set>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "settings/section_table.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/storage_form.hpp"
#include "settings/text_case.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

// A missing key and a value of another type both give nothing, so the default a caller passes to
// value_or covers both. The type must match exactly: `enabled = 1` read as bool gives nothing, not
// true.
template <class T>
std::optional<T> value_of(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (const auto* value = node->as<T>()) {
        return value->get();
    }
    return std::nullopt;
}

// An optional sign and ASCII digits within the signed 64-bit range, else nothing.
std::optional<std::int64_t> signed_digits(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
        // The minus is already taken off here, so "-+5" is refused before the digits are read; a
        // number carries one sign at most.
        if (!text.empty() && text.front() == '+') {
            return std::nullopt;
        }
    }
    const std::optional<std::uint64_t> magnitude = unsigned_digits(text);
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further than the positive: 9223372036854775808 passes with a
    // minus and fails without one.
    if (!magnitude || *magnitude > kMax + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    if (negative) {
        // The lowest value is returned by name because its magnitude does not fit the signed type
        // and so cannot be converted first and negated after.
        return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(*magnitude);
    }
    return static_cast<std::int64_t>(*magnitude);
}

// Nothing for text that is no number or lies outside 1 to 3600, both ends included. The check
// refuses the form on it, and guard_keys falls back to the raw text.
std::optional<std::uint64_t> poll_secs(const StorageForm& form) {
    const std::optional<std::uint64_t> value =
        unsigned_digits(trim_whitespace(storage_field_text(form, StorageField::PollSecs)));
    if (!value || *value < 1 || *value > 3600) {
        return std::nullopt;
    }
    return value;
}

// Leaves `origin` unset, since only the caller knows the row's position in the array. A zone that
// does not mention `enabled` counts as enabled.
ZoneRow load_zone(const toml::table& table) {
    ZoneRow zone;
    zone.path = value_of<std::string>(table, "path").value_or("");
    zone.label = value_of<std::string>(table, "label").value_or("");
    zone.staging = value_of<bool>(table, "staging").value_or(false);
    zone.enabled = value_of<bool>(table, "enabled").value_or(true);
    return zone;
}

// load_storage_form is overloaded; this gives the section's template argument a name with a single
// signature.
Result<StorageForm> load_storage(const toml::table& document) {
    return load_storage_form(document);
}

// A number as the integer it reads as, or the text itself when it reads as none (a loaded poll
// interval out of range), so typing any valid value over it is a change.
TomlValue number_or_text(const std::optional<std::int64_t>& value, std::string_view text) {
    return value ? TomlValue::integer(*value) : TomlValue::verbatim(std::string(text));
}

// write_diskguard builds this list for the edited form and for the one read from the document, so
// both are normalised alike: " 5 " and "5" each become the integer 5, and added spaces are no
// change. An unknown `on_low` that was kept wins over the switch.
KeyWrites guard_keys(const StorageForm& form) {
    const auto number = [&form](StorageField field) {
        const std::string_view text = trim_whitespace(storage_field_text(form, field));
        return number_or_text(signed_digits(text), text);
    };
    // Read through poll_secs rather than signed_digits, so a loaded 7200 stays text although it is
    // a whole number.
    const std::optional<std::uint64_t> poll = poll_secs(form);
    return {
        {"enabled", TomlValue::boolean(form.enabled)},
        {"min_free_bytes", number(StorageField::MinFreeBytes)},
        {"margin_bytes", number(StorageField::MarginBytes)},
        {"poll_secs",
         number_or_text(poll ? std::optional(static_cast<std::int64_t>(*poll)) : std::nullopt,
                        storage_field_text(form, StorageField::PollSecs))},
        {"on_low",
         TomlValue::string(form.on_low_other.value_or(form.allow_low_add ? "notify" : "reject"))},
        {"require_space_for_torrent", TomlValue::boolean(form.require_room)},
    };
}

// Values equal to the loader's defaults are left empty: an enabled library zone has only `path`
// and `label`, a disabled staging zone `path`, `staging = true` and `enabled = false`. A staging
// zone never carries a label.
KeyWrites zone_keys(const ZoneRow& zone) {
    return {
        {"path", TomlValue::string(std::string(trim_whitespace(zone.path)))},
        {"label", zone.staging
                      ? std::nullopt
                      : std::optional(TomlValue::string(std::string(trim_whitespace(zone.label))))},
        {"staging", zone.staging ? std::optional(TomlValue::boolean(true)) : std::nullopt},
        {"enabled", zone.enabled ? std::nullopt : std::optional(TomlValue::boolean(false))},
    };
}

}  // namespace

Result<StorageForm> load_storage_form(const toml::table& document) {
    StorageForm form;
    const toml::node* node = document.get("diskguard");
    // A document without the table is no error: the form keeps its defaults, with the guard off
    // and the texts "0", "0" and "30".
    if (node == nullptr) {
        return form;
    }
    const toml::table* guard = node->as_table();
    if (guard == nullptr || guard->is_inline()) {
        return fail("diskguard must be a table");
    }
    form.enabled = value_of<bool>(*guard, "enabled").value_or(false);
    // No range is checked while loading, so an out-of-range number still shows in the form as it
    // stands in the document; the poll interval's limits apply in check_storage_form.
    const auto integer_text = [&](std::string_view key, std::string fallback) {
        const std::optional<std::int64_t> value = value_of<std::int64_t>(*guard, key);
        return value ? std::to_string(*value) : std::move(fallback);
    };
    form.texts[0] = integer_text("min_free_bytes", "0");
    form.texts[1] = integer_text("margin_bytes", "0");
    form.texts[2] = integer_text("poll_secs", "30");
    if (const std::optional<std::string> on_low = value_of<std::string>(*guard, "on_low")) {
        form.allow_low_add = *on_low == "notify";
        // With `on_low = "pause"` the switch reads off and "pause" is kept beside it; a missing or
        // non-string value also reads off, but keeps nothing.
        if (*on_low != "notify" && *on_low != "reject") {
            form.on_low_other = *on_low;
        }
    }
    form.require_room = value_of<bool>(*guard, "require_space_for_torrent").value_or(false);
    if (const toml::node* zones = guard->get("zone")) {
        const toml::array* array = zones->as_array();
        // The empty array is let through separately because is_array_of_tables is false for it;
        // `zone = []` simply loads no zones. For any other array this test is what makes the
        // as_table dereference below valid.
        if (array == nullptr || (!array->empty() && !array->is_array_of_tables())) {
            return fail("diskguard.zone must be an array of tables");
        }
        for (const toml::node& zone : *array) {
            // Taken before the row is added, so the first zone gets 0 and each origin equals the
            // row's index in the document's array.
            const std::size_t origin = form.zones.size();
            form.zones.emplace_back(load_zone(*zone.as_table())).origin = origin;
        }
    }
    return form;
}

Result<StorageForm> load_storage_form(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    return load_storage_form(document->tree());
}

// Covers the poll interval and the zones only; the two byte counts are checked in write_diskguard.
// Disabled zones are held to the same rules as enabled ones.
Result<void> check_storage_form(const StorageForm& form) {
    if (!poll_secs(form)) {
        return fail("Storage poll must be between 1 and 3600 seconds");
    }
    std::set<std::string, std::less<>> paths;
    std::set<std::string, std::less<>> labels;
    for (std::size_t i = 0; i < form.zones.size(); ++i) {
        const ZoneRow& zone = form.zones[i];
        const std::string n = std::to_string(i + 1);
        const std::string_view path = trim_whitespace(zone.path);
        if (path.empty()) {
            return fail("Zone " + n + ": path must not be empty");
        }
        if (path.front() != '/') {
            return fail("Zone " + n + ": path must be absolute");
        }
        // Staging and library zones share this set, and paths compare as exact text after
        // trimming: "/data" and "/data/" count as two.
        if (!paths.emplace(path).second) {
            return fail("Zone " + n + ": duplicate path " + std::string(path));
        }
        const std::string_view label = trim_whitespace(zone.label);
        if (zone.staging) {
            if (!label.empty()) {
                return fail("Zone " + n + ": a staging zone has no label");
            }
            // Staging zones skip the label rules below, so there may be several of them.
            continue;
        }
        if (label.empty()) {
            return fail("Zone " + n + ": a library zone needs a label");
        }
        // Labels are compared in lower case, so "TV" and "tv" collide, while the message shows the
        // label as typed.
        if (!labels.insert(lower_case(label)).second) {
            return fail("Zone " + n + ": label " + std::string(label) +
                        " already has a library zone");
        }
    }
    return {};
}

Result<void> write_diskguard(const StorageForm& form, TomlDocument& document) {
    if (Result<void> checked = check_storage_form(form); !checked.ok()) {
        return checked;
    }
    // Parsed only to refuse bad text, as guard_keys parses it again; without this stop
    // number_or_text would pass the typed text on verbatim.
    const std::optional<std::int64_t> min_free =
        signed_digits(trim_whitespace(storage_field_text(form, StorageField::MinFreeBytes)));
    if (!min_free) {
        return fail("Storage minimum free must be a whole number");
    }
    const std::optional<std::int64_t> margin =
        signed_digits(trim_whitespace(storage_field_text(form, StorageField::MarginBytes)));
    if (!margin) {
        return fail("Storage margin must be a whole number");
    }
    // The comparison is with what the document holds now, not with the page's loaded form, and it
    // must be read before the first write below changes the tree.
    Result<StorageForm> loaded = load_storage_form(document.tree());
    if (!loaded.ok()) {
        return fail(loaded.error());
    }
    write_changed_keys(document, "diskguard", guard_keys(form), guard_keys(*loaded),
                       table_in(document.tree(), "diskguard"));
    return write_row_list(document, {"diskguard", "zone"}, form.zones, loaded->zones, zone_keys);
}

// Built on the first call and the same object afterwards; `kTabs` is static too, so it lives as
// long as the section that is made with it.
const DocumentSection& storage_document_section() {
    static constexpr SettingsSection kTabs[] = {SettingsSection::Storage};
    static const DocumentSection section =
        make_document_section<&SettingsState::storage, &SettingsState::storage_loaded, load_storage,
                              write_diskguard>("diskguard", kTabs);
    return section;
}

}  // namespace quillet
