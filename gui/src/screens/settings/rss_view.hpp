// The RSS tab: the feed list with the daemon's state of each feed, the watcher settings, the
// selected feed's editor and its preview.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "screens/settings/list_widgets.hpp"
#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "screens/settings/status_lists.hpp"

class QVBoxLayout;

namespace quillet::view {

class WrappingText;

class RssView final : public SectionView {
  public:
    RssView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    void sync_preview(const App& app, const RssFeedRow& row);

    ListPane* list_;
    // The daemon's state of each feed, as the entries show it.
    std::vector<RssFeed> shown_status_;
    SyncedCheckBox* watcher_;
    LabeledField* poll_;
    QWidget* editor_;
    std::array<LabeledField*, 4> fields_{};
    SyncedCheckBox* feed_enabled_;
    QPushButton* preview_;
    ToneLabel* downloading_;
    WrappingText* preview_error_;
    ToneLabel* summary_;
    ToneLabel* stale_;
    QWidget* items_box_;
    RssPreviewList items_;
    ToneLabel* no_items_;
    ToneLabel* hint_;
};

}  // namespace quillet::view
