// The Connection and Session tabs' document section: loader and writer of the four top-level
// keys and the session, queue and network tables.
#pragma once

#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/core_form.hpp"

namespace quillet {

// Reads the form from the parsed document. Missing keys, keys of another type and entries of
// another kind take the field's default; nothing here fails.
CoreForm load_core_form(const toml::table& document);
// As above, from the text: "invalid TOML: {}" when it does not parse.
Result<CoreForm> load_core_form(std::string_view text);

// The first validation message of the form, in the order bind address, the five session
// numbers, the three paths.
Result<void> check_core_form(const CoreForm& form);
// Validates the form and writes its four top-level keys and the session, queue and network
// tables into the document; every other statement keeps its text. The document is unchanged
// when a message is returned.
Result<void> write_core_section(const CoreForm& form, TomlDocument& document);
// As above on a text, returning the new text.
Result<std::string> write_core_section(const CoreForm& form, std::string_view document);

}  // namespace quillet
