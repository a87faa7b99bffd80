// The small records and enumerations that the application state and the messages hold.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "config/gui_config.hpp"
#include "quillet/client/connection_target.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/client/daemon_rows.hpp"
#include "quillet/protocol/messages.hpp"
#include "types/server_form.hpp"

namespace quillet {

// A monotonic instant.
using SteadyTime = std::chrono::steady_clock::time_point;

// A position in logical pixels.
struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

// A width and height in logical pixels.
struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

enum class ConnectionState : std::uint8_t {
    Idle = 0,
    Connecting = 1,
    Connected = 2,
    Reconnecting = 3,
    Offline = 4,
};

// One point of the speed graph, in bytes per second.
struct RateSample {
    float download = 0;
    float upload = 0;
    bool operator==(const RateSample&) const = default;
};

// The daemon totals that the Stats tab shows.
struct StatsSnapshot {
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t uploaded_bytes = 0;
    std::uint64_t peers = 0;
    std::int64_t uptime_secs = 0;
    std::uint64_t download_rate = 0;
    std::uint64_t upload_rate = 0;
    float ratio = 0;
    std::uint32_t torrent_count = 0;
    bool operator==(const StatsSnapshot&) const = default;
};

// The torrent table's columns in display order.
enum class Column : std::uint8_t {
    Queue = 0,
    Name = 1,
    Label = 2,
    Size = 3,
    SavePath = 4,
    Status = 5,
    Progress = 6,
    Down = 7,
    Up = 8,
    Seeds = 9,
    Peers = 10,
    Eta = 11,
};
inline constexpr int kColumnCount = 12;
// The byte that stands for "no column" where a column is kept as a byte.
inline constexpr std::uint8_t kNoColumn = 255;

// Hidden columns and the widths the user set; neither ever holds Column::Name.
struct ColumnState {
    std::set<Column> hidden;
    std::map<Column, float> widths;
    bool operator==(const ColumnState&) const = default;
};

// What the torrent table reports.
struct TableEvent {
    struct ScrollBy {
        float dy = 0;
    };
    struct Click {
        Point point;
        // The Shift and Ctrl bits held at the click, as the pointer event reports them; none
        // where the click comes without them (the selection then reads App.modifiers).
        std::optional<std::uint32_t> modifiers;
    };
    struct ContextMenu {
        Point point;
    };
    struct ToggleColumn {
        Column column = Column::Name;
    };
    struct SetColumnChooser {
        std::optional<Point> position;
    };
    struct ResizeStart {
        float x = 0;
        Column column = Column::Name;
    };
    struct ResizeDrag {
        float x = 0;
        Column column = Column::Name;
    };
    struct ResizeEnd {};
    struct ScrollX {
        float offset = 0;
    };
    // A vertical offset the scrollbar was dragged or pressed to.
    struct ScrollY {
        float offset = 0;
    };
    // The height of the rows' area below the header band and the table's whole width, reported
    // whenever the table resizes.
    struct BodyResized {
        float height = 0;
        float width = 0;
    };
    std::variant<ScrollBy, Click, ContextMenu, ToggleColumn, SetColumnChooser, ResizeStart,
                 ResizeDrag, ResizeEnd, ScrollX, BodyResized, ScrollY>
        kind;
};

// The open row context menu.
struct RowMenu {
    std::uint64_t torrent_id = 0;
    Point position;  // top-left in canvas coordinates, already clamped
    bool paused = false;
    bool sequential = false;
    bool super_seeding = false;
    bool by_key = false;  // opened by the Menu key: the keyboard walks its entries
    bool operator==(const RowMenu&) const = default;
};

enum class RowAction : std::uint8_t {
    OpenFolder = 0,
    Pause = 1,
    Resume = 2,
    SetLabel = 3,
    Recheck = 4,
    RenameFile = 5,
    ToggleSequential = 6,
    ToggleSuperSeeding = 7,
    Remove = 8,
};

// The modal dialogs.
enum class DialogKind : std::uint8_t {
    Servers = 0,
    Settings = 1,
    AddTorrent = 2,
    RemoveTorrents = 3,
    SetLabel = 4,
    RenameFile = 5,
};

enum class DetailTab : std::uint8_t {
    General = 0,
    Files = 1,
    Peers = 2,
    Trackers = 3,
    Stats = 4,
    Activity = 5,
};

// Which list of one torrent a detail result is for.
enum class DetailList : std::uint8_t { Files = 0, Peers = 1, Trackers = 2 };

// The files, peers or trackers of one torrent, in the daemon's order.
struct DetailData {
    struct Files {
        std::vector<TorrentFile> files;
    };
    struct Peers {
        std::vector<TorrentPeer> peers;
    };
    struct Trackers {
        std::vector<TorrentTracker> trackers;
    };
    std::variant<Files, Peers, Trackers> lists;

    DetailList list() const { return static_cast<DetailList>(lists.index()); }
};

// What one activity event records.
struct ActivityChange {
    struct State {
        std::int32_t state = 0;
        bool operator==(const State&) const = default;
    };
    struct Removed {
        bool operator==(const Removed&) const = default;
    };
    // An action of this client on the torrent that did not happen: it failed, or was not sent
    // (the connection changed first).
    struct NotDone {
        std::string action;  // "pause", "remove", "queue move", "label"
        bool sent = false;
        std::string error;
        bool operator==(const NotDone&) const = default;
    };
    std::variant<State, Removed, NotDone> kind;
    bool operator==(const ActivityChange&) const = default;
};

// Wall-clock time since the Unix epoch.
struct WallTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const WallTime&) const = default;
};

struct ActivityEvent {
    std::uint64_t torrent_id = 0;
    std::string name;
    WallTime at;
    std::optional<std::int32_t> previous;
    ActivityChange change;
    bool by_daemon = false;
    bool operator==(const ActivityEvent&) const = default;
};

// Torrent state changes the client itself has observed, newest last.
struct ActivityLog {
    std::deque<ActivityEvent> events;                  // at most kActivityLimit
    std::map<std::uint64_t, std::int32_t> last_state;  // last known state of each torrent seen
};

// One entry of the Servers dialog's list.
struct ServerRow {
    std::string name;
    std::string server;
    std::optional<DaemonStatus> status;  // the daemon's answer to the probe
    std::optional<std::string> error;    // or why there is none
    // The number of this row's probe on its way; 0 while none is.
    std::uint64_t probe = 0;
};

// A CA certificate waiting for the user's trust.
struct PendingCertificate {
    ConnectionTarget target;
    std::string fingerprint;
    std::string profile_name;
    std::optional<std::string> previous_fingerprint;  // absent for a profile without a pin
    // Set when "Test & save" met the certificate: the edited server, tested once it is trusted.
    std::optional<ServerProfile> tested;
    // A CA file of several certificates: which one alone is trusted (empty for one).
    std::string ca_note;
};

enum class BulkAction : std::uint8_t { Remove = 0, RemoveWithData = 1, Pause = 2, Resume = 3 };

// What a bulk action restores when one of its calls failed.
struct BulkSnapshot {
    std::optional<std::uint64_t> page_offset;
    std::optional<std::uint64_t> focused_id;
    std::vector<Torrent> rows;
    std::uint32_t total = 0;
    std::set<std::uint64_t> selected_ids;
    std::map<std::uint64_t, Torrent> selected_rows;
    float scroll_y = 0;
};

// Keys the windowing layer names; any other key arrives as the text it produced.
enum class NamedKey : std::uint8_t {
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    PageUp,
    PageDown,
    Home,
    End,
    Space,
    Delete,
    Escape,
    Enter,
    Tab,
    Backspace,
    Insert,
    Shift,
    Control,
    Alt,
    Super,
    Menu,   // the Menu key, and Shift+F10
    Other,  // a named key the client has no use for
};
using Key = std::variant<NamedKey, std::string>;

inline bool is_named(const Key& key, NamedKey named) {
    const auto* k = std::get_if<NamedKey>(&key);
    return k && *k == named;
}

// The two directories of another client's state that an import reads, trimmed as they are sent.
struct ImportDirs {
    std::string state_dir;
    std::string plugin_dir;
    bool operator==(const ImportDirs&) const = default;
};

// Modifier bits of key events.
inline constexpr std::uint32_t kShiftModifier = 0x4;
inline constexpr std::uint32_t kCtrlModifier = 0x20;

}  // namespace quillet
