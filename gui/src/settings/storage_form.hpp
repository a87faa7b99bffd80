// The Storage tab's form: the disk guard's switches and texts and its zones, and their edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_fields.hpp"
#include "settings/shared_rows.hpp"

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
    SharedRows<ZoneRow> zones;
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

}  // namespace quillet
