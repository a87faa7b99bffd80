// The detail pane below the torrent table: the multi-selection summary, the "Nothing selected"
// hint, and for one torrent its General, Files, Peers, Trackers, Stats and Activity tabs.
#pragma once

#include <QStackedWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "widgets/builders.hpp"

class QLabel;
class QVBoxLayout;

namespace quillet::view {

class CellList;
class ElidedLabel;
class SpeedGraph;
class TrackersTab;
class WrappingText;

// ---- Display forms of the pane ----

// "{} torrents selected" (not translated).
std::string selection_caption(std::size_t count);
// The words of the set pause bits joined by ", " ("user", "scheduler", "disk guard", "ratio"),
// "-" when none of them is set.
std::string pause_reasons_words(std::uint32_t reasons);
// A fraction 0..1 as a whole per cent, the nearest one ("100%" for 0.996).
std::string whole_percent(float fraction);
// "skipped" (0), "high" (5 to 7) or "normal"; not translated.
const char* file_priority_word(std::int32_t priority);
// The faint, success or muted colour of that word.
Colour file_priority_colour(std::int32_t priority);
// "{}h {}m" from an hour on, else "{}m"; below one second (or negative) reads "0m".
std::string uptime_text(std::int64_t seconds);
// The ratio with exactly two decimals.
std::string ratio_text(float ratio);
// The Activity tab's clock time of an event, in the local zone ("%H:%M:%S").
std::string activity_time_text(const WallTime& at);

class DetailPane final : public QStackedWidget {
    Q_OBJECT

  public:
    explicit DetailPane(Sink sink, QWidget* parent = nullptr);

    // Shows the view of the selection and the current tab; touches only what differs.
    void sync(const App& app);

    CellList* file_list() const { return files_; }
    CellList* peer_list() const { return peers_; }
    CellList* activity_list() const { return activity_list_; }

  private:
    QWidget* build_multi();
    QWidget* build_nothing();
    QWidget* build_general();
    QWidget* build_stats();
    void show_page(QWidget* page);
    void show_message(const QString& text, const Colour& colour);
    // The loading and failure line of the tabs that load their data.
    void show_load_state(const App& app);
    void sync_multi(const App& app);
    void sync_general(const Torrent& row);
    // `version`: the detail data's, which hold the list; an unchanged one is not looked at.
    void sync_files(const std::vector<TorrentFile>& files, std::uint64_t torrent_id,
                    std::uint64_t version);
    void sync_peers(const std::vector<TorrentPeer>& peers, std::uint64_t torrent_id,
                    std::uint64_t version);
    void sync_stats(const App& app);
    void sync_activity(const App& app);

    Sink sink_;
    QWidget* message_page_ = nullptr;
    WrappingText* message_ = nullptr;

    QWidget* multi_ = nullptr;
    QLabel* multi_caption_ = nullptr;
    QVBoxLayout* multi_lines_ = nullptr;
    std::vector<std::uint64_t> shown_multi_;  // the ids of the lines shown

    QWidget* nothing_ = nullptr;
    QLabel* nothing_title_ = nullptr;
    QLabel* nothing_hint_ = nullptr;

    QWidget* general_ = nullptr;
    ElidedLabel* general_name_ = nullptr;
    QLabel* general_state_ = nullptr;
    std::array<LabeledValueRow*, 9> general_values_{};
    QLabel* general_paused_ = nullptr;
    WrappingText* general_error_ = nullptr;

    CellList* files_ = nullptr;
    std::vector<TorrentFile> shown_files_;
    std::optional<std::uint64_t> files_torrent_;
    std::optional<std::uint64_t> files_version_;
    std::optional<std::uint64_t> peers_version_;

    CellList* peers_ = nullptr;
    std::vector<TorrentPeer> shown_peers_;
    std::optional<std::uint64_t> peers_torrent_;

    TrackersTab* trackers_ = nullptr;

    QWidget* stats_ = nullptr;
    std::array<std::pair<QLabel*, QLabel*>, 6> stats_tiles_{};
    QLabel* stats_caption_ = nullptr;
    SpeedGraph* graph_ = nullptr;

    CellList* activity_list_ = nullptr;
    std::vector<ActivityEvent> shown_events_;  // newest first
};

}  // namespace quillet::view
