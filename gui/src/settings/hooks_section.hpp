// The Hooks tab's document section: the `hook` array of tables, its loader, checks and writer.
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
#include "settings/shared_rows.hpp"

namespace quillet {

// The rows of the `hook` array of tables; "hook must be an array of tables" for any other kind
// of entry. Values of another type take their defaults.
Result<std::vector<HookRow>> load_hooks(const toml::table& document);
Result<std::vector<HookRow>> load_hooks(std::string_view text);
// The first message of the hooks, numbered from 1.
Result<void> check_hooks(const SharedRows<HookRow>& rows);
// Checks the hooks, then replaces the `hook` entry (removed when there are none).
Result<void> write_hooks(const SharedRows<HookRow>& rows, TomlDocument& document);

}  // namespace quillet
