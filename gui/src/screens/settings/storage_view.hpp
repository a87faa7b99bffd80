// The Storage tab: the daemon's filesystems, the disk guard and its zones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "screens/settings/status_lists.hpp"

// Declares a settings section that shows disks, three check boxes, three number fields and a list
// of zones. It is refreshed from the App state through sync, and disks and zones each have a
// private sync step of their own.
class QVBoxLayout;

namespace quillet::view {
class VirtualRowList;
}

namespace quillet::view {

class StorageView final : public SectionView {
  public:
    StorageView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    void sync_disks(const std::vector<DiskRow>& disks);
    void sync_zones(const App& app);

    std::array<ToneLabel*, 3> titles_{};
    std::vector<ToneLabel*> disk_header_;
    ToneLabel* no_disks_;
    DiskList disks_;
    std::array<SyncedCheckBox*, 3> flags_{};
    std::array<LabeledField*, 3> numbers_{};
    ToneLabel* hint_;
    std::vector<ToneLabel*> zone_header_;
    ToneLabel* no_zones_;
    SharedRows<ZoneRow> shown_zones_;
    VirtualRowList* zones_;
    // Optional, so that following no zone stays distinct from following a zone numbered 0.
    std::optional<std::uint64_t> followed_zone_;
    QPushButton* add_zone_;
};

}  // namespace quillet::view
