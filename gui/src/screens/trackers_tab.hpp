// The Trackers tab: the torrent's trackers with their status, and its web seeds, both editable.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "quillet/i18n/i18n.hpp"
#include "widgets/builders.hpp"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quillet::view {

class ElidedLabel;
class VirtualRowList;
class WrappingText;

// How a tracker's status label is coloured: answering, failing, or neither.
enum class TrackerStatusTone : std::uint8_t { Working, Failing, Other };
// A tracker's status as a short label, a detail line (neither translated) and the label's tone,
// all read from the status word once.
struct TrackerStatusText {
    std::string label;
    std::string detail;
    TrackerStatusTone tone = TrackerStatusTone::Other;
    bool operator==(const TrackerStatusText&) const = default;
};
TrackerStatusText tracker_status_text(std::string_view status, std::string_view message,
                                      std::uint32_t next_announce, std::uint32_t fails);
// The wait until the next announce: "{}s", "{} min" or "{}h {:02}m".
std::string announce_wait_text(std::uint32_t seconds);

class TrackersTab final : public QWidget {
    Q_OBJECT

  public:
    explicit TrackersTab(Sink sink, QWidget* parent = nullptr);

    // `current`: the detail data are those of the torrent shown (else they count as loading).
    void sync(const App& app, bool current);

  private:
    // A URL input sending `edited` on every edit, and the button that adds what it holds.
    QHBoxLayout* url_row(const QString& input_name, const QString& placeholder,
                         std::function<Message(std::string)> edited, const QString& button_name,
                         const QString& button_label, Message pressed, QLineEdit** input,
                         QPushButton** button);
    // `version`: the detail data's, which hold the trackers.
    void sync_trackers(const std::vector<TorrentTracker>& trackers, std::uint64_t version);
    // A failed read shows its error in place of the list.
    void sync_web_seeds(const Versioned<std::vector<std::string>>& urls, bool editable,
                        const std::optional<std::string>& error);

    Sink sink_;
    QStackedWidget* tracker_block_ = nullptr;
    WrappingText* tracker_message_ = nullptr;
    QWidget* tracker_box_ = nullptr;
    std::array<QLabel*, 3> tracker_captions_{};
    // Entries only for the trackers in view, bound from shown_trackers_.
    VirtualRowList* tracker_list_ = nullptr;
    ShownCopy<std::vector<TorrentTracker>> shown_trackers_;
    // The entries are coloured and the header captioned when the list is bound.
    std::optional<Palette> trackers_palette_;
    std::optional<Language> trackers_language_;
    QLineEdit* tracker_input_ = nullptr;
    QPushButton* add_tracker_ = nullptr;
    QLabel* web_seeds_caption_ = nullptr;
    ElidedLabel* web_seeds_error_ = nullptr;
    QLabel* no_web_seeds_ = nullptr;
    // Entries only for the web seeds in view, bound from shown_web_seeds_.
    VirtualRowList* web_seed_list_ = nullptr;
    ShownCopy<std::vector<std::string>> shown_web_seeds_;
    std::optional<bool> shown_editable_;
    std::optional<std::string> shown_web_seeds_error_;
    std::optional<Palette> web_seeds_palette_;
    std::optional<Language> web_seeds_language_;
    QLineEdit* web_seed_input_ = nullptr;
    QPushButton* add_web_seed_ = nullptr;
};

}  // namespace quillet::view
