// The Storage tab's form: the disk guard's switches and texts and its zones.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "settings/settings_fields.hpp"

namespace quillet {

struct ZoneRow {
    std::string path;
    std::string label;
    bool staging = false;
    bool enabled = true;

    bool operator==(const ZoneRow&) const = default;
};

struct StorageForm {
    bool enabled = false;
    bool allow_low_add = false;
    bool require_room = false;
    std::array<std::string, 3> texts;  // indexed by StorageField
    std::vector<ZoneRow> zones;

    bool operator==(const StorageForm&) const = default;
};

}  // namespace quillet
