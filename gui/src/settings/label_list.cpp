// The label list that the settings editor keeps and the main window draws.
#include "settings/label_list.hpp"

#include <algorithm>
#include <utility>

namespace quillet {

void replace_labels(SettingsState& state, std::vector<LabelRow> labels) {
    state.labels = std::move(labels);
    if (!state.selected_label) {
        return;
    }
    const std::string& name = *state.selected_label;
    if (std::any_of(state.labels.begin(), state.labels.end(),
                    [&name](const LabelRow& row) { return row.label.name == name; })) {
        return;
    }
    state.selected_label.reset();
    state.creating_label = false;
    state.label_form = LabelForm{};
    state.label_form_loaded = LabelForm{};
    state.confirm_delete_label = false;
}

}  // namespace quillet
