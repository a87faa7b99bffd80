// The AutoAdd tab's document section: the `autoadd` array of tables, its loader, checks and
// writer.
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
#include "settings/shared_rows.hpp"
#include "settings/watch_dirs_form.hpp"

namespace quillet {

// The rows of the `autoadd` array of tables; "autoadd must be an array of tables" for any other
// kind of entry. Values of another type take their defaults.
Result<std::vector<WatchDirRow>> load_watch_dirs(const toml::table& document);
Result<std::vector<WatchDirRow>> load_watch_dirs(std::string_view text);
// The first message of the rows, numbered from 1.
Result<void> check_watch_dirs(const SharedRows<WatchDirRow>& rows);
// Checks the rows, then replaces the `autoadd` entry (removed when there are no rows).
Result<void> write_autoadd(const SharedRows<WatchDirRow>& rows, TomlDocument& document);

}  // namespace quillet
