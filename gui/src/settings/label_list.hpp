// The label list that the settings editor keeps and the main window draws.
#pragma once

#include <vector>

#include "settings/settings_state.hpp"

namespace quillet {

// Replaces the list as received. When the selected label is gone from it, the editor is emptied:
// no selection, no new label, both forms cleared and the delete question withdrawn.
void replace_labels(SettingsState& state, std::vector<LabelRow> labels);

}  // namespace quillet
