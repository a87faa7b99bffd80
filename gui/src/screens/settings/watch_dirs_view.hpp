// The AutoAdd tab: the list of watch directories with their scan status, the selected row's
// form, the totals of the last scans and "Scan now".
#pragma once

#include <array>
#include <vector>

#include "screens/settings/list_widgets.hpp"
#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"

namespace quillet::view {

class WatchDirsView final : public SectionView {
  public:
    WatchDirsView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    void sync_form(const WatchDirRow& row);

    ListTab tab_;
    // The daemon's word on each directory, as the entries show it.
    std::vector<WatchDirStatusRow> shown_status_;
    std::array<LabeledField*, 5> fields_{};
    SyncedCheckBox* enabled_;
    SyncedCheckBox* add_paused_;
    QLabel* after_caption_;
    std::array<ChoiceChip*, 3> chips_{};
    QLabel* kept_value_;
    ToneLabel* totals_;
    QPushButton* scan_;
};

}  // namespace quillet::view
