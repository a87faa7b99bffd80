// App: the whole interface state, changed only by the update step.
#pragma once

#include <atomic>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.hpp"
#include "config/gui_config.hpp"
#include "messages/message.hpp"
#include "messages/task.hpp"
#include "settings/settings_state.hpp"
#include "types/records.hpp"
#include "types/versioned.hpp"

namespace quillet {

// What one change to gui.toml is about, so that the end of its save can be told.
struct ConfigChange {
    enum class Kind : std::uint8_t {
        Theme,
        Accent,
        Language,
        ActiveServer,
        Pin,
        Server,  // a server added or edited by "Test & save"
        DeleteServer,
    };
    Kind kind = Kind::Theme;
    std::string name;           // the server it is about; empty for theme, accent and language
    bool moves_window = false;  // Server: the window connects to it once it is saved
};

// A change to the client configuration that no save has carried to gui.toml yet.
struct UnsavedConfigEdit {
    std::uint64_t save = 0;  // the number of the save it was made with
    GuiConfigEdit edit;
    ConfigChange change;
};

// What the pool's saves and reads of one window share (client_config.hpp).
struct GuiConfigSaveOrder;

// The window's saves of gui.toml and what it knows of the file, one value of the window's
// lifetime (client_config.cpp). The servers and the active server the window shows are the file
// as last read with the unsaved changes on top; its theme, accent and language are its own.
struct GuiConfigSaves {
    // Shared with the saves and reads on their way; made at the first.
    std::shared_ptr<GuiConfigSaveOrder> order;
    // The saves made so far, each numbered from 1 as it is made, and how many have not ended.
    std::uint64_t made = 0;
    std::uint64_t on_their_way = 0;
    // Changes not saved yet (on their way, or an appearance change whose save failed), in the
    // order made: they go along with every later save until one that carries them succeeds.
    std::vector<UnsavedConfigEdit> unsaved;
    // What gui.toml held when the window last read or saved it, and the number of that reading
    // (the pool numbers its readings and saves in the order they reach the file).
    GuiConfig file;
    std::uint64_t file_reading = 0;
    // Which file that was: a look at gui.toml that finds the same stamp reads nothing.
    std::optional<GuiConfigStamp> stamp;
    // gui.toml did not load at start-up and has not been kept as "<path>.invalid" yet.
    bool unloaded_at_start = false;
    // An appearance change's save failed: it is tried again at the next look at the file.
    bool try_again = false;
    // The last failure told, so that trying again does not tell the same one every second.
    std::string failure_told;
};

// While a dialog is dragged: the pointer position and the dialog offset when the drag began.
struct DragAnchor {
    Point pointer;
    Point offset;
};

// A text shown instead of the status line: the outcome of something the user did, which the
// tick clears 8 seconds after it was set, or work in progress (`lasting`), which stays until its
// outcome or a newer notice replaces it.
struct Notice {
    std::string text;
    SteadyTime set_at;
    bool lasting = false;
    // An action that was not sent: said until the next action says something, whatever the
    // connection does meanwhile.
    bool kept = false;
};

// The status line of a client that has no saved server yet.
inline constexpr std::string_view kNoProfilesStatus =
    "No profiles yet; fill in the fields and save";

// The rename dialog's inputs: what the user picked and typed for one torrent. Opening the dialog
// starts them afresh.
struct RenameDialog {
    std::optional<std::uint64_t> target;
    std::optional<std::uint64_t> file;
    std::string name;
    std::optional<std::string> error;
};

// Everything that lives with one connection: the calls it has on its way, the work queued per
// torrent, the daemon's answers shown for it (the detail pane's data, previews, rate samples)
// and its settings-page counterpart (`SettingsState::work`). A new connection replaces both
// values by assignment, so nothing of the old one is shown or waited for; what the user is doing
// (selection, scroll, dialogs, typed text) lives outside and is left to the user.
struct ConnectionWork {
    // ---- Calls on their way ----
    bool bulk_in_flight = false;
    BulkAction bulk_action = BulkAction::Pause;  // the one in flight
    std::set<std::uint64_t> bulk_ids;            // its torrents
    // Its writes answered so far, counted by its task, and when it began: the status line shows
    // the count once it has run for a second.
    std::shared_ptr<std::atomic<std::size_t>> bulk_done;
    SteadyTime bulk_started_at{};
    // The torrent list was reset while the bulk action was on its way: its rows and selection
    // are gone, so a failure does not bring the old ones back.
    bool bulk_list_reset = false;
    bool add_in_flight = false;
    // The add on its way (its number, App::add_serial when sent) and when it was sent: one the
    // daemon leaves unanswered stops holding later adds after kAddAnswerLimit.
    std::uint64_t add_waited_for = 0;
    SteadyTime add_sent_at{};
    bool rename_in_flight = false;
    // File priority changes on their way, by torrent: one call at a time per torrent, so the
    // daemon applies a torrent's changes in click order. The value holds the priorities of the
    // clicks made meanwhile, sent as the next change when the call answers.
    std::map<std::uint64_t, std::optional<std::vector<std::int32_t>>> file_changes;
    // The two halves of the configuration load on its way, as each came: its document read into
    // the forms, and the other three answers. The load is applied once both are in.
    std::optional<msg::ConfigRead> config_read;
    std::optional<msg::ConfigStatusLoaded> config_status;

    // ---- The daemon's answers shown for it ----
    // The torrent whose data the detail pane holds.
    std::optional<std::uint64_t> detail_id;
    Versioned<std::optional<DetailData>> detail;
    std::optional<std::string> detail_error;
    std::optional<StatsSnapshot> stats;
    Versioned<std::vector<std::string>> web_seeds;
    // Why the detail torrent's web seeds could not be read, until a read succeeds.
    std::optional<std::string> web_seeds_error;
    // The torrent whose list web_seeds holds, once the daemon sent it; edits wait until then.
    std::optional<std::uint64_t> web_seeds_for;
    // The files the rename dialog offers; none while they are read ("Loading files…").
    std::optional<std::vector<TorrentFile>> rename_files;
    std::deque<RateSample> rate_history;  // oldest first, at most 60
};

inline constexpr float kDefaultWindowWidthPx = 1440;
inline constexpr float kDefaultWindowHeightPx = 900;
// The table's width and the height of its rows area assumed until the table first reports its
// own: the default window's, less the open sidebar (216 pixels).
inline constexpr float kDefaultTableWidthPx = 1224;
inline constexpr float kDefaultTableBodyHeightPx = 430;

// The one record of everything the client knows between two messages. It is owned by the main
// thread; tasks get copies of what they need and answer with messages.
class App {
  public:
    // The state of a fresh client with every initial value and an empty configuration.
    explicit App(Platform& platform);

    // Builds the start-up state: loads gui.toml from config_path, sets the palette and the
    // language, fills the server editor and reads the command line (arguments without the
    // program name).
    static App create(Platform& platform, const std::vector<std::string>& arguments,
                      std::string config_path);

    // The update step: applies one message and returns what the runtime should do next. It never
    // throws: an unexpected failure inside a handler is reported as a crash and gives no task.
    Task update(Message message);

    Platform& platform() const { return *platform_; }

    // ---- Connection ----
    std::optional<DaemonClient> client;
    ConnectionState connection_state = ConnectionState::Idle;
    std::optional<ConnectionTarget> connection_target;
    std::uint64_t connection_epoch = 0;
    // What the calls started under this connection compare with before they go out (binding.hpp):
    // the live key is the epoch.
    std::shared_ptr<ConnectionKey> connection_key = std::make_shared<ConnectionKey>();
    // The daemon's start as its GetStats answers told it, narrowed by each; none until the first.
    std::optional<DaemonStart> daemon_start;
    // The client's transport news as last taken up (daemon_client.hpp).
    TransportNews transport_news;
    bool auto_reconnect = false;
    // The epoch of the newest connection the user started (automatic reconnects leave it).
    std::uint64_t user_connect_epoch = 0;
    // The saved server the window's connection was started for, by name.
    std::optional<std::string> connection_profile;
    // The client whose transport was lost and could not be made again yet, while the daemon's
    // start is known: the next attempt makes its transport again, and the same daemon behind it
    // keeps the connection (see connection.cpp).
    std::optional<DaemonClient> lost_client;
    // The connection was lost and is being made again on that client.
    bool link_lost = false;
    // The tick chain of the current epoch is running (it stops at a tick without a client).
    bool tick_chain = false;
    // A connection has been made in this run; until then a failed attempt is retried.
    bool connected_once = false;
    std::optional<DaemonStatus> daemon_status;
    std::uint32_t tick_count = 0;
    // What the current connection owns; see ConnectionWork.
    ConnectionWork work;

    // ---- Page of torrents and its query ----
    ListTorrentsResponse page;
    std::optional<std::uint64_t> page_offset;
    std::uint64_t page_generation = 0;
    bool page_loading = false;
    // The generation of the query sent last, until its result arrives.
    std::optional<std::uint64_t> page_query_in_flight;
    // The first row of a page that came with fewer rows than its total holds there; that window
    // is not asked for again before the next tick.
    std::optional<std::uint64_t> page_short_from;
    // Whether the query sent last, and the page on show, were asked for with a search, a state
    // or a label: an empty page then means that nothing matched, not that there are no torrents.
    bool query_filtered = false;
    bool page_filtered = false;
    std::string search;
    std::uint64_t search_generation = 0;
    bool search_visible = false;
    std::string search_input_id = "filter";
    std::optional<TorrentState> state_filter;  // exclusive with label_filter
    std::string label_filter;                  // empty: all labels
    SortField sort_field = SortField::QueuePosition;
    bool sort_descending = false;
    float scroll_y = 0;
    float scroll_x = 0;
    float table_width = kDefaultTableWidthPx;             // as the table last reported it
    float table_body_height = kDefaultTableBodyHeightPx;  // as the table last reported it

    // ---- Selection, cursor and table interaction ----
    std::set<std::uint64_t> selected_ids;
    std::map<std::uint64_t, Torrent> selected_rows;
    std::optional<std::uint64_t> focused_id;
    std::optional<std::uint64_t> cursor_row;
    std::optional<RowMenu> row_menu;
    ColumnState columns;
    std::optional<Point> column_chooser;
    std::optional<Column> resize_column;
    float resize_start_x = 0;
    float resize_start_width = 0;
    std::uint32_t modifiers = 0;

    // ---- Dialogs and their inputs ----
    std::optional<DialogKind> dialog;
    Point dialog_offset;
    std::optional<Size> dialog_frame;  // the dragged dialog's drawn size, from its title bar
    std::optional<DragAnchor> drag_anchor;
    Point cursor;
    Size window_size{kDefaultWindowWidthPx, kDefaultWindowHeightPx};
    bool sidebar_collapsed = false;
    std::string add_path;
    std::string add_save_path;
    std::string add_name;
    std::string add_label;
    // The created torrent's file while the add dialog offers it: the add reads it back through
    // the private folder's handle, never by its path.
    std::optional<PrivateFile> add_created_file;
    // The offered file's path as the file system gives it (add_path shows it as text).
    std::string add_path_bytes;
    // The number of the last add sent, counted over the window's life.
    std::uint64_t add_serial = 0;
    // Dropped .torrent files waiting for the add dialog, oldest first: each is offered in turn
    // once the dialog has closed and the add before it has answered.
    std::deque<std::string> dropped_waiting;
    // The drop whose refused files the status line names, and their names.
    std::uint64_t refused_drop = 0;
    std::vector<std::string> refused_names;
    // A native chooser is open; its answer clears this. Another is not opened meanwhile.
    bool chooser_open = false;
    bool remove_with_data = false;
    RenameDialog rename;
    std::optional<PendingCertificate> pending_certificate;

    // ---- Detail pane ----
    DetailTab detail_tab = DetailTab::General;
    // The single selection the pane was last loaded (or emptied) for; none while not exactly
    // one torrent was selected. The update step loads the shown tab whenever it differs.
    std::optional<std::uint64_t> detail_loaded_for;
    std::string tracker_input;
    std::string web_seed_input;
    ActivityLog activity;

    // ---- Server editor and client configuration ----
    GuiConfig config;
    std::string config_path;
    GuiConfigSaves config_saves;
    ServerForm server_form;
    std::vector<ServerRow> server_rows;
    std::string server_status;
    bool server_status_failed = false;  // server_status tells a failure: drawn as an error
    // server_status says a saved server is connected to: a failed connection replaces it.
    bool server_status_connecting = false;
    bool server_test_in_flight = false;
    // The window had a connection when the test on its way began: its answer never moves it.
    bool server_test_window_connected = false;
    // The Servers dialog's line says its probes are on their way, until the last one answers.
    bool servers_checking = false;
    // The Servers dialog's opening, which its probes' timer carries, and the last probe's number.
    std::uint64_t servers_round = 0;
    std::uint64_t server_probes = 0;

    // ---- Status texts ----
    // The page ("N torrents (a-b)") and the connection's state; everything that reports what the
    // user did goes to the notice, so a page result never hides it.
    std::string status = "Not connected";
    std::optional<Notice> notice;
    // How many notices have been set so far: what one message said is told from what came before.
    std::uint64_t notices_said = 0;

    // ---- Daemon data beside the table ----
    std::vector<DiskRow> disks;

    // ---- Settings editor ----
    SettingsState settings;
    std::uint64_t config_generation = 0;

    // ---- Benchmark mode ----
    bool measure_mode = false;
    std::optional<SteadyTime> measure_started_at;
    std::uint64_t measure_frames = 0;
    bool measure_done = false;
    // When the daemon last answered a page query: the figures are reported only once it has
    // answered after the measuring.
    std::optional<SteadyTime> measure_answered_at;

  private:
    Platform* platform_;
};

// The text the status bar shows: the notice while there is one, otherwise the status line.
std::string shown_status(const App& app);

// Whether Save may send the loaded document: it was read under the current connection.
inline bool settings_document_saveable(const App& app) {
    return app.settings.document_epoch == app.connection_epoch;
}

// The boot step, run once right after App::create: opens the Servers dialog when there is no
// active server, otherwise checks the active server's certificate pin (and connects when it
// matches). Its task is the first one the runtime runs.
Task boot_connect(App& app);

}  // namespace quillet
