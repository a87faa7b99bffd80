// The Scheduler tab: the switches, the zone and the yellow limits, and the week grid with its
// count of non-green hours.
#pragma once

#include <array>

#include "screens/settings/scheduler_grid.hpp"
#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"

namespace quillet::view {

class SchedulerView final : public SectionView {
  public:
    SchedulerView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    SyncedCheckBox* enabled_;
    SyncedCheckBox* pause_seeding_;
    std::array<LabeledField*, 3> fields_{};
    QLabel* hint_;
    std::array<QLabel*, 5> hours_{};
    SchedulerGrid* grid_;
    QLabel* summary_;
};

}  // namespace quillet::view
