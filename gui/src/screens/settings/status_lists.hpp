// The settings pages' lists of daemon status: the recent hook runs, the items of a feed preview
// and the filesystems of the daemon host. Each builds only the rows in view (VirtualRowList).
#pragma once

#include <optional>
#include <vector>

#include "quillet/client/daemon_rows.hpp"
#include "quillet/i18n/i18n.hpp"
#include "quillet/protocol/messages.hpp"
#include "theme/palette.hpp"

class QWidget;

namespace quillet::view {

class VirtualRowList;

// Binds its rows again only when the list shown, the palette or the language differs from the
// last sync.
template <class Row>
class StatusList {
  public:
    VirtualRowList* widget() const { return list_; }
    const std::vector<Row>& shown() const { return shown_; }

  protected:
    // Whether the rows differ from those shown; takes them when they do.
    bool take(const std::vector<Row>& rows);

    VirtualRowList* list_ = nullptr;
    std::vector<Row> shown_;
    std::optional<Palette> palette_;
    std::optional<Language> language_;
};

// Recent hook runs: hook_run_text in the accent colour (the danger colour for a failure or a
// time-out) above the first output line, when there is output (objects hook_run_<i> and
// hook_run_output_<i>).
class HookRunList final : public StatusList<HookRunRow> {
  public:
    HookRunList(int spacing_px, QWidget* parent);
    void sync(const std::vector<HookRunRow>& runs);
};

// A feed preview's items: a tick or a cross, the title, the torrent link and, for an item that
// would not be added, why.
class RssPreviewList final : public StatusList<RssPreviewItem> {
  public:
    RssPreviewList(int spacing_px, QWidget* parent);
    void sync(const std::vector<RssPreviewItem>& items);
};

// The filesystems: mount, type, free and total, torrents, "LOW" or "ok", zones, at the column
// shares given (objects disk_row_<i>).
class DiskList final : public StatusList<DiskRow> {
  public:
    DiskList(std::vector<int> shares, int spacing_px, QWidget* parent);
    void sync(const std::vector<DiskRow>& disks);

  private:
    std::vector<int> shares_;
};

}  // namespace quillet::view
