// Every remote-call task, timer and file chooser that the core's handlers start.
//
// A task owns copies of all it needs (a copy of the client, ids, texts, lists) and ends in
// exactly one Message; it never reads or changes the App. A failed call ends in the task's
// message with the call's ClientError text ("{code name}: {status message}"). Should a task
// body throw, the exception is reported and the task still ends in its error message (with the
// text "internal error: ..."), so that no in-flight mark of the core stays set.
//
// Every task here that calls the daemon is asynchronous (Task::perform_async): it holds no
// thread while its calls are in flight, so a daemon that never answers delays nothing else. Most
// are one call_task (task_frame.hpp); its calls carry the binding of the client they were given,
// so a call whose connection has changed is not sent and the task ends in kNotSentError. The
// tasks of several calls stop at the first such refusal.
//
// Perform steps are named after their task without the "_task" suffix ("list_torrents").
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/private_files.hpp"
#include "messages/message.hpp"
#include "messages/task.hpp"
#include "quillet/client/async.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/protocol/messages.hpp"

namespace quillet {

// ---- Connection and probes ----

// connect_daemon on the target; Message::Connected.
Task connect_task(ConnectionTarget target);
// probe_server on a connection of its own; Message::ServerChecked with the name and the probe's
// number unchanged.
Task probe_server_task(std::string name, ConnectionTarget target, std::uint64_t probe);
// probe_server for "Test & save"; Message::ServerTested with profile and fingerprint unchanged.
Task test_server_task(ServerProfile profile, std::string fingerprint, ConnectionTarget target);

// ---- Torrent page, timers and the status ----

inline constexpr std::uint32_t kPageRows = 100;

// One ListTorrents call (limit forced to 100); Message::TorrentsLoaded with the generation and
// the unclamped first row. The request's offset is the first row clamped by the caller.
Task list_torrents_task(DaemonClient client, ListTorrentsRequest request, std::uint64_t generation,
                        std::uint64_t first_row);
// After 1 s: Message::Tick with the epoch.
Task tick_task(std::uint64_t epoch);
// After 1 s: Message::ReconnectDue with the epoch (after a failed page query or a failed
// reconnect attempt).
Task reconnect_delay_task(std::uint64_t epoch);
// After 150 ms: Message::SearchSettled with the search generation.
Task search_debounce_task(std::uint64_t generation);
// One GetStatus call; Message::StatusLoaded.
Task refresh_status_task(DaemonClient client);
// One GetStats call; Message::IdentityChecked with the daemon's start it tells.
Task identify_daemon_task(DaemonClient client);

// ---- Actions over the selection ----

// One PauseTorrent, ResumeTorrent or RemoveTorrent call per id, one after another; the texts
// "{id}: {code name}: {message}" of the failed calls, in call order. Before a Remove, each torrent
// of `shown` (the rows the window showed, by id) is read again beside its confirmation and not
// removed unless the daemon holds it as shown.
std::vector<std::string> run_bulk_action(const DaemonClient& client,
                                         const std::vector<std::uint64_t>& ids, BulkAction action,
                                         std::map<std::uint64_t, Torrent> shown = {});
// Counts the writes answered so far, as they answer.
using WritesDone = std::shared_ptr<std::atomic<std::size_t>>;
// The same without holding a thread while the calls are in flight.
Async<std::vector<std::string>> run_bulk_action_async(DaemonClient client,
                                                      std::vector<std::uint64_t> ids,
                                                      BulkAction action,
                                                      std::map<std::uint64_t, Torrent> shown,
                                                      WritesDone done);
// run_bulk_action; Message::BulkActionDone with the failures, the snapshot and the action.
Task bulk_action_task(DaemonClient client, std::vector<std::uint64_t> ids, BulkSnapshot snapshot,
                      BulkAction action, WritesDone done = {});
// One queue move in the Queue order of the selection.
struct QueueMove {
    std::int32_t queue_position = 0;  // not sent
    std::uint64_t id = 0;
};
// One MoveTorrent per move, in the order given; Message::QueueMoved with the failures.
Task move_in_queue_task(DaemonClient client, std::vector<QueueMove> moves,
                        QueueDirection direction);
// One SetTorrentLabel per id; Message::LabelAssigned with a failure text per torrent not
// labelled ("{id}: {code name}: {message}"), those after a changed connection not sent.
Task assign_label_task(DaemonClient client, std::vector<std::uint64_t> ids, std::string label);

// ---- Adding and creating torrents ----

// The .torrent files read by add_torrent_task are at most this large.
inline constexpr std::uint64_t kMaxTorrentFileBytes = 64ull * 1024 * 1024;

// The native open-file chooser with the one filter "BitTorrent" / "torrent";
// Message::TorrentFileChosen with the path, none when cancelled, or marked unavailable when no
// chooser could open.
Task pick_torrent_file_task();
// Reads the .torrent file (a regular file of at most 64 MiB; otherwise "cannot read {path}:
// {reason}" and nothing is sent) and sends one AddTorrent call; Message::TorrentAdded. A file
// this run created (`created`, whose path is `path`) is read through its private folder's handle.
// The message carries `serial`, the add's own number.
Task add_torrent_task(DaemonClient client, std::string path, std::string save_path,
                      std::string name, std::string label,
                      std::optional<PrivateFile> created = std::nullopt, std::uint64_t serial = 0);
// The name AddTorrent sends: the trimmed name text, else the stem of the file name when it is
// valid UTF-8, else "torrent".
std::string torrent_name_for(std::string_view name_text, std::string_view path);
// The native folder chooser; Message::CreateFolderChosen as pick_torrent_file_task answers.
Task pick_folder_task();
// For a chosen folder: the path as text (invalid UTF-8 replaced by U+FFFD) and the name of the
// torrent made from it (the last component when it exists and is valid UTF-8, else "torrent").
std::string folder_path_text(std::string_view path);
std::string created_torrent_name(std::string_view path);
// One CreateTorrent call for the folder; Message::TorrentCreated with the name unchanged.
Task create_torrent_task(DaemonClient client, std::string path_text, std::string name);

// ---- One torrent: detail lists, web seeds, stats, edits, options ----

// One GetTorrentFiles / GetTorrentPeers / GetTorrentTrackers call; Message::DetailLoaded or
// Message::DetailLoadFailed, both naming the torrent (and the failure its list).
Task load_detail_files_task(DaemonClient client, std::uint64_t torrent_id);
Task load_detail_peers_task(DaemonClient client, std::uint64_t torrent_id);
Task load_detail_trackers_task(DaemonClient client, std::uint64_t torrent_id);
// One GetWebSeeds call; Message::WebSeedsLoaded naming the torrent.
Task load_web_seeds_task(DaemonClient client, std::uint64_t torrent_id);
// One SetWebSeeds call with the whole list; Message::WebSeedsSaved with the daemon's list.
Task save_web_seeds_task(DaemonClient client, std::uint64_t torrent_id,
                         std::vector<std::string> urls);
// One GetStats call; Message::StatsLoaded with the eight kept totals.
Task load_daemon_stats_task(DaemonClient client);
// One GetTorrentFiles call; Message::RenameFilesLoaded.
Task load_rename_files_task(DaemonClient client, std::uint64_t torrent_id);

// A new file name the rename may send: not empty, not "." or "..", no '/' and no NUL byte.
// The handler refuses any other before starting rename_file_task (which refuses it too).
bool is_acceptable_file_name(std::string_view trimmed_name);
// One RenameTorrentFile call; Message::FileRenamed with the torrent's files after the rename.
Task rename_file_task(DaemonClient client, std::uint64_t torrent_id, std::uint32_t file_index,
                      std::string new_name);
// One AddTracker / RemoveTracker call; Message::TrackerChanged.
Task add_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url);
Task remove_tracker_task(DaemonClient client, std::uint64_t torrent_id, std::string url);
// One SetFilePriorities call with one priority per file; Message::DetailLoaded with the files
// the daemon returns, or Message::DetailLoadFailed, each marked as a change's answer.
Task set_file_priorities_task(DaemonClient client, std::uint64_t torrent_id,
                              std::vector<std::int32_t> priorities);

enum class TorrentOption : std::uint8_t { Sequential = 0, SuperSeeding = 1 };
// One SetSequential or SetSuperSeeding call; Message::TorrentOptionSet.
Task set_torrent_flag_task(DaemonClient client, std::uint64_t torrent_id, TorrentOption option,
                           bool enabled);
// One RecheckTorrent call; Message::RecheckDone.
Task recheck_task(DaemonClient client, std::uint64_t torrent_id);

// ---- Labels ----

// One CreateLabel (create) or UpdateLabel call; Message::LabelSaved with the daemon's label
// (the label sent when the reply has none) and the torrent count unchanged.
Task save_label_task(DaemonClient client, Label label, bool create, std::uint32_t torrent_count);
// One ListLabels call; Message::LabelsLoaded with the label rows.
Task load_labels_task(DaemonClient client);
// One DeleteLabel call; Message::LabelDeleted with the name unchanged. With `assignments` (the
// count the question named), the label's count is read beside the confirmation, and the label
// is not deleted when it differs (kNotAsShownError).
Task delete_label_task(DaemonClient client, std::string name,
                       std::optional<std::uint32_t> assignments = std::nullopt);

// ---- Daemon configuration and status ----

inline constexpr std::uint32_t kHookRunsShown = 30;

// GetConfig, ListLabels, GetAutoAddStatus and GetHookStatus (30), always all four, sent
// together: Message::ConfigLoaded with GetConfig's outcome, and Message::ConfigStatusLoaded with
// the other three's, each with the generation.
Task load_daemon_config_task(DaemonClient client, std::uint64_t generation);
// One SetConfig call, sent once `guard` (or, without one, a confirmation of its own) confirmed
// the daemon; Message::ConfigSaved with the document sent and the generation.
Task save_daemon_config_task(DaemonClient client, std::string document,
                             std::uint64_t expected_revision, std::uint64_t generation,
                             std::optional<WriteGuard> guard = std::nullopt);
Task load_hook_status_task(DaemonClient client);          // Message::HookStatusLoaded
Task load_auto_add_status_task(DaemonClient client);      // Message::AutoAddStatusLoaded
Task scan_watch_dirs_task(DaemonClient client);           // Message::AutoAddScanned
Task load_notification_status_task(DaemonClient client);  // Message::NotificationStatusLoaded
// One GetDisks call; Message::DisksLoaded.
Task load_disks_task(DaemonClient client);

// ---- Settings-side calls ----

Task send_test_notification_task(DaemonClient client);  // Message::TestNotificationSent
Task refresh_blocklist_task(DaemonClient client);       // Message::BlocklistRefreshed
// One PreviewRssFeed call with both texts unchanged; Message::RssPreviewLoaded.
Task preview_rss_feed_task(DaemonClient client, std::string url, std::string filter);
Task load_rss_status_task(DaemonClient client);  // Message::RssStatusLoaded

// ---- Imports (source "deluge") ----

// One ImportPreview call; Message::ImportPreviewLoaded.
Task import_preview_task(DaemonClient client, std::string state_dir, std::string plugin_dir);
// The same, started after a successful import.
Task refresh_import_preview_task(DaemonClient client, std::string state_dir,
                                 std::string plugin_dir);
// One ImportState call with add_paused; Message::ImportFinished.
Task import_state_task(DaemonClient client, std::string state_dir, std::string plugin_dir);

}  // namespace quillet
