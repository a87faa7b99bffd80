// The Storage tab's document section: the `diskguard` table, its loader, checks and writer.
#pragma once

#include <string_view>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/storage_form.hpp"

namespace quillet {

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
