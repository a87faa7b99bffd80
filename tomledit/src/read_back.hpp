// The final check of a printed document: every value an edit wrote reads back as it was set.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <toml++/toml.h>

#include "quillet/tomledit/document.hpp"
#include "statements.hpp"

namespace quillet::tomledit {

// `tree` is what toml++ reads from the concatenation of `statements`. Every statement that an
// edit wrote (Statement::written) must read there as values[written - 1]. Returns where the first
// one that does not stands, such as "hook row 2, command" or "session.bind", or nothing.
std::optional<std::string> first_changed_value(const toml::table& tree,
                                               std::span<const Statement> statements,
                                               std::span<const TomlValue> values);

}  // namespace quillet::tomledit
