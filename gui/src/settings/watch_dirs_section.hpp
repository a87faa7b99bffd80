// The AutoAdd tab's document section: the `autoadd` array of tables, its checks, the list edits
// and the texts of the daemon's scan status.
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
#include "settings/watch_dirs_form.hpp"

namespace quillet {

// The rows of the `autoadd` array of tables; "autoadd must be an array of tables" for any other
// kind of entry. Values of another type take their defaults.
Result<std::vector<WatchDirRow>> load_watch_dirs(const toml::table& document);
Result<std::vector<WatchDirRow>> load_watch_dirs(std::string_view text);
// The first message of the rows, numbered from 1.
Result<void> check_watch_dirs(const std::vector<WatchDirRow>& rows);
// Checks the rows, then replaces the `autoadd` entry (removed when there are no rows).
Result<void> write_autoadd(const std::vector<WatchDirRow>& rows, TomlDocument& document);

// Any selector past MinFreeBytes sets the threshold.
void set_watch_dir_field(WatchDirRow& row, WatchDirField field, std::string text);
const std::string& watch_dir_field_text(const WatchDirRow& row, WatchDirField field);
// Picks a choice: a kept unknown value gives way to it.
void set_watch_dir_on_success(WatchDirRow& row, OnSuccess value);

std::string_view watch_dir_field_caption(WatchDirField field);  // translated
std::string_view on_success_label(OnSuccess value);             // translated
// The counters of one directory's last scans, or "idle".
std::string watch_dir_scan_text(const WatchDirStatusRow& status);
// The status record of a row, matched by the trimmed path; null when there is none.
const WatchDirStatusRow* find_watch_dir_status(const std::vector<WatchDirStatusRow>& status,
                                               const WatchDirRow& row);

}  // namespace quillet
