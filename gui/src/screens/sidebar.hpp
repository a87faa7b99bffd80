// The sidebar: the product mark, the state filters with their counts, the labels, the daemon's
// disks, the Settings and Servers entries and the chevron that collapses it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <array>
#include <optional>
#include <vector>

#include "app/app.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"
#include "widgets/builders.hpp"
#include "widgets/elided_label.hpp"

class QHBoxLayout;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace quillet::view {

class VirtualRowList;

inline constexpr int kSidebarExpandedWidthPx = 216;
inline constexpr int kSidebarCollapsedWidthPx = 56;

// The parts of one entry: glyph, text and count in a row.
struct SidebarEntryParts {
    QHBoxLayout* row = nullptr;
    QLabel* glyph = nullptr;
    ElidedLabel* text = nullptr;
    QLabel* count = nullptr;
};

// One label's filter row: the tag glyph in the label's colour, the name and the torrent count.
// The list reuses it for whichever label scrolls into its place; a press sends the label it
// shows then.
class SidebarLabelRow final : public QPushButton {
    Q_OBJECT

  public:
    explicit SidebarLabelRow(const Sink& sink, QWidget* parent = nullptr);
    // Without a connection the row shows no count: the daemon's figure may be out of date.
    void sync(const LabelRow& row, bool active, bool connected = true);
    // The label's name as the daemon gave it.
    const std::string& name() const { return parts_.text->utf8_text(); }

  protected:
    // A label cut at the sidebar's width can be read whole in its tooltip.
    bool event(QEvent* event) override;

  private:
    SidebarEntryParts parts_;
};

class Sidebar final : public QFrame {
    Q_OBJECT

  public:
    Sidebar(Sink sink, QWidget* parent = nullptr);
    void sync(const App& app);

  private:
    // A state filter entry: its glyph, the filter it sends and its count field.
    struct StateEntry {
        QPushButton* button = nullptr;
        SidebarEntryParts parts;
        const char* label = "";
        std::optional<TorrentState> state;
    };

    void build_header(QVBoxLayout* column);
    void build_filters(QVBoxLayout* column);
    void build_footer(QVBoxLayout* column);
    void apply_form(bool collapsed);
    void sync_header();
    void sync_labels(const App& app);
    void sync_disks(const App& app);

    // Everything the sidebar shows is drawn from these; a sync that finds them unchanged (most
    // of the once-a-second refreshes) touches no widget.
    struct Shown {
        bool collapsed = false;
        std::optional<TorrentState> state_filter;
        std::string label_filter;
        bool connected = false;
        std::optional<DaemonStatus> status;
        std::vector<DiskRow> disks;
        Palette palette;
        Language language = Language::English;
        bool operator==(const Shown&) const = default;
    };

    Sink sink_;
    std::optional<Shown> shown_;
    ShownCopy<std::vector<LabelRow>> shown_labels_;
    std::optional<bool> collapsed_;

    // Header.
    QWidget* header_ = nullptr;
    QLabel* logo_ = nullptr;
    QWidget* brand_ = nullptr;
    QLabel* brand_name_ = nullptr;
    QSpacerItem* header_end_ = nullptr;
    QPushButton* chevron_ = nullptr;
    QLabel* chevron_glyph_ = nullptr;

    // Filters.
    std::array<StateEntry, 7> states_;
    QFrame* active_ = nullptr;
    SidebarEntryParts active_parts_;
    QWidget* labels_ = nullptr;
    QLabel* labels_caption_ = nullptr;
    // Rows only for the labels in view, bound from shown_labels_.
    VirtualRowList* label_list_ = nullptr;

    // Footer.
    QWidget* footer_ = nullptr;
    QPushButton* disks_ = nullptr;
    QLabel* disk_count_ = nullptr;
    QLabel* disk_free_ = nullptr;
    QPushButton* settings_ = nullptr;
    SidebarEntryParts settings_parts_;
    QPushButton* servers_ = nullptr;
    SidebarEntryParts servers_parts_;
};

}  // namespace quillet::view
