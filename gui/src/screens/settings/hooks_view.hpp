// The Hooks tab: the list of hooks, the selected hook's form with its delivery note, and the
// daemon's recent runs with the pending count and Refresh.
#pragma once

#include <array>
#include <vector>

#include "screens/settings/list_widgets.hpp"
#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "screens/settings/status_lists.hpp"

namespace quillet::view {

class HooksView final : public SectionView {
  public:
    HooksView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    void sync_form(const HookRow& row);
    void sync_runs(const SettingsState& settings);

    ListTab tab_;
    std::array<LabeledField*, 3> fields_{};
    QLabel* event_caption_;
    std::array<ChoiceChip*, 6> chips_{};
    QLabel* kept_event_;
    QLabel* options_caption_;
    SyncedCheckBox* shell_;
    SyncedCheckBox* enabled_;
    QLabel* note_;
    QLabel* runs_heading_;
    QLabel* pending_;
    QPushButton* refresh_;
    HookRunList runs_;
};

}  // namespace quillet::view
