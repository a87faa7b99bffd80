// Which body each settings tab shows. A tab's view joins this table when its tab is built.
#include <QVBoxLayout>

#include "screens/settings/appearance_view.hpp"
#include "screens/settings/core_views.hpp"
#include "screens/settings/hooks_view.hpp"
#include "screens/settings/import_view.hpp"
#include "screens/settings/labels_view.hpp"
#include "screens/settings/notifications_view.hpp"
#include "screens/settings/rss_view.hpp"
#include "screens/settings/scheduler_view.hpp"
#include "screens/settings/section_view.hpp"
#include "screens/settings/storage_view.hpp"
#include "screens/settings/watch_dirs_view.hpp"

namespace quillet::view {
namespace {

// The body of a tab that arrives with later work: empty.
class EmptySectionView final : public SectionView {
  public:
    using SectionView::SectionView;
    // sync() is pure virtual in the base, so even a body with nothing to show must define it.
    void sync(const App&) override {}
};

}  // namespace

// Each call builds a new view owned by its Qt parent; nothing is cached here. SettingsPage keeps
// the result and asks again after it has deleted a hidden body, so a view must be able to rebuild
// its whole look from the state.
SectionView* make_section_view(SettingsSection section, const Sink& sink, QWidget* parent) {
    switch (section) {
        case SettingsSection::Connection:
            return new ConnectionView(sink, parent);
        case SettingsSection::Session:
            return new SessionView(sink, parent);
        case SettingsSection::AutoAdd:
            return new WatchDirsView(sink, parent);
        case SettingsSection::Hooks:
            return new HooksView(sink, parent);
        case SettingsSection::Scheduler:
            return new SchedulerView(sink, parent);
        case SettingsSection::Appearance:
            return new AppearanceView(sink, parent);
        case SettingsSection::Labels:
            return new LabelsView(sink, parent);
        case SettingsSection::Import:
            return new ImportView(sink, parent);
        case SettingsSection::Notifications:
            return new NotificationsView(sink, parent);
        case SettingsSection::Rss:
            return new RssView(sink, parent);
        case SettingsSection::Storage:
            return new StorageView(sink, parent);
        // A section without a case still gets a real widget, so callers can sync it without a null
        // check.
        default:
            return new EmptySectionView(parent);
    }
}

// SettingsPage::body_for() reads this to choose the view's parent: a new scroll area or the page
// stack. RssView, for one, has its own scroll area and is left out. A section not named here does
// not scroll in the frame.
bool section_scrolls_in_frame(SettingsSection section) {
    return section == SettingsSection::Connection || section == SettingsSection::Session ||
           section == SettingsSection::Scheduler || section == SettingsSection::Appearance;
}

}  // namespace quillet::view
