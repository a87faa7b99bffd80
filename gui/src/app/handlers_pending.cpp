// Messages whose handling arrives with later work: each handler here changes nothing yet.
// A handler leaves this file when its topic file defines it.
#include "app/handlers.hpp"

namespace quillet {

#define QUILLET_NOT_YET_HANDLED(name) \
    Task handle(App&, msg::name&&) {  \
        return Task::none();          \
    }

QUILLET_NOT_YET_HANDLED(DetailTabSelected)
QUILLET_NOT_YET_HANDLED(DetailLoaded)
QUILLET_NOT_YET_HANDLED(DetailLoadFailed)
QUILLET_NOT_YET_HANDLED(FilePriorityClicked)
QUILLET_NOT_YET_HANDLED(TrackerUrlChanged)
QUILLET_NOT_YET_HANDLED(AddTrackerClicked)
QUILLET_NOT_YET_HANDLED(RemoveTrackerClicked)
QUILLET_NOT_YET_HANDLED(WebSeedUrlChanged)
QUILLET_NOT_YET_HANDLED(AddWebSeedClicked)
QUILLET_NOT_YET_HANDLED(RemoveWebSeedClicked)
QUILLET_NOT_YET_HANDLED(WebSeedsLoaded)
QUILLET_NOT_YET_HANDLED(WebSeedsSaved)
QUILLET_NOT_YET_HANDLED(TrackerChanged)
QUILLET_NOT_YET_HANDLED(StatsLoaded)
QUILLET_NOT_YET_HANDLED(LabelSelected)
QUILLET_NOT_YET_HANDLED(NewLabelClicked)
QUILLET_NOT_YET_HANDLED(LabelFieldChanged)
QUILLET_NOT_YET_HANDLED(DeleteLabelClicked)
QUILLET_NOT_YET_HANDLED(DeleteLabelCancelled)
QUILLET_NOT_YET_HANDLED(WatchDirSelected)
QUILLET_NOT_YET_HANDLED(AddWatchDirClicked)
QUILLET_NOT_YET_HANDLED(RemoveWatchDirClicked)
QUILLET_NOT_YET_HANDLED(WatchDirFieldChanged)
QUILLET_NOT_YET_HANDLED(WatchDirEnabledToggled)
QUILLET_NOT_YET_HANDLED(WatchDirAddPausedToggled)
QUILLET_NOT_YET_HANDLED(WatchDirOnSuccessChanged)
QUILLET_NOT_YET_HANDLED(ScanWatchDirsClicked)
QUILLET_NOT_YET_HANDLED(AutoAddStatusLoaded)
QUILLET_NOT_YET_HANDLED(AutoAddScanned)
QUILLET_NOT_YET_HANDLED(ImportStateDirChanged)
QUILLET_NOT_YET_HANDLED(ImportPluginDirChanged)
QUILLET_NOT_YET_HANDLED(PreviewImportClicked)
QUILLET_NOT_YET_HANDLED(ImportPreviewLoaded)
QUILLET_NOT_YET_HANDLED(StartImportClicked)
QUILLET_NOT_YET_HANDLED(ImportFinished)
QUILLET_NOT_YET_HANDLED(HookSelected)
QUILLET_NOT_YET_HANDLED(AddHookClicked)
QUILLET_NOT_YET_HANDLED(RemoveHookClicked)
QUILLET_NOT_YET_HANDLED(HookFieldChanged)
QUILLET_NOT_YET_HANDLED(HookEventChanged)
QUILLET_NOT_YET_HANDLED(HookShellToggled)
QUILLET_NOT_YET_HANDLED(HookEnabledToggled)
QUILLET_NOT_YET_HANDLED(RefreshHookStatusClicked)
QUILLET_NOT_YET_HANDLED(HookStatusLoaded)
QUILLET_NOT_YET_HANDLED(SchedulerEnabledToggled)
QUILLET_NOT_YET_HANDLED(SchedulerPauseSeedingToggled)
QUILLET_NOT_YET_HANDLED(SchedulerFieldChanged)
QUILLET_NOT_YET_HANDLED(SchedulerCellClicked)

#undef QUILLET_NOT_YET_HANDLED

// Operations that the selection and the keys call; each arrives with its own topic.
Task load_detail_tab(App&) {  // the detail pane's data for the one selected torrent
    return Task::none();
}

}  // namespace quillet
