// The Storage tab's form: the disk guard's switches and texts and its zones, with its loader,
// validator and writer of the `diskguard` table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/settings_fields.hpp"

namespace quillet {

struct ZoneRow {
    std::string path;
    std::string label;
    bool staging = false;
    bool enabled = true;
    // The document row it was loaded from; none for a zone added since. A save edits that row.
    std::optional<std::size_t> origin;

    bool operator==(const ZoneRow&) const = default;
};

struct StorageForm {
    bool enabled = false;
    bool allow_low_add = false;
    bool require_room = false;
    std::array<std::string, 3> texts{"0", "0", "30"};  // indexed by StorageField
    std::vector<ZoneRow> zones;
    // An `on_low` value other than "notify" and "reject", kept and written back as it was until
    // the user sets "Allow low add".
    std::optional<std::string> on_low_other;

    bool operator==(const StorageForm&) const = default;
};

// The text a field selects; any value past MarginBytes is the poll interval.
const std::string& storage_field_text(const StorageForm& form, StorageField field);
void set_storage_field(StorageForm& form, StorageField field, std::string text);
// The user's choice of "Allow low add", which replaces an unknown loaded `on_low`.
void set_allow_low_add(StorageForm& form, bool allow);

// Reads `diskguard` from the parsed document: "diskguard must be a table" when it is not one,
// "diskguard.zone must be an array of tables" when `zone` is present as anything else (so a save
// cannot silently delete the zones).
Result<StorageForm> load_storage_form(const toml::table& document);
// As above, from the text: "invalid TOML: {}" when it does not parse.
Result<StorageForm> load_storage_form(std::string_view text);

// The first message: the poll interval, then the zones in order.
Result<void> check_storage_form(const StorageForm& form);

// Validates the form and writes what its edit changed into the `diskguard` table and its zone
// rows; the document is unchanged when a message is returned.
Result<void> write_diskguard(const StorageForm& form, TomlDocument& document);

}  // namespace quillet
