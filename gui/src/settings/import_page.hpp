// The Import page's pure parts: the directories it sends and the record of a finished import.
#pragma once

#include "settings/settings_state.hpp"

namespace quillet {

// The two directory fields trimmed of white space, as a preview or an import sends them.
ImportDirs typed_import_dirs(const SettingsState& settings);

// Whether "Import paused" acts on what the user sees: a preview is held and the fields still
// name the directories it was read from.
bool import_matches_preview(const SettingsState& settings);

// The counters of an import and one "{name}: {detail}" line per outcome whose status is
// exactly "error".
ImportResult import_result_from(const ImportStateResponse& response);

}  // namespace quillet
