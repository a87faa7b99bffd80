// Adding torrents: the operations of the add dialog and the pure rules its view shares.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "messages/task.hpp"
#include "quillet/client/daemon_client.hpp"

namespace quillet {

// The save path a label presets: on the first disk that holds an enabled library zone of that
// label (trimmed, ASCII case ignored), the path of its first enabled staging zone. A disk with
// the library zone but no staging zone passes the search on to the next disk.
std::optional<std::string> library_zone_for_label(const std::vector<DiskRow>& disks,
                                                  std::string_view label);

// Whether the server URL's host is this machine: localhost, an address of 127.0.0.0/8, or ::1
// (also as an IPv4-mapped loopback address).
bool names_this_machine(std::string_view server_url);
// "Create from folder…" is offered only while connected to a daemon on this machine: the folder
// is chosen here and the daemon reads that path on its own host.
bool can_create_from_folder(const App& app);

// The stem of the file the created torrent is written under (".torrent" follows): the name with
// path separators, control characters and ".." replaced by '_' ("torrent" when nothing is left).
std::string created_torrent_file_stem(std::string_view name);

// A dropped file: opens the add dialog for a .torrent file (extension in any ASCII case), or
// has it wait while the dialog is open or an add is on its way; any other file is named in the
// status line with the others of the same drop (`drop`, 0 for a drop of its own), as is every
// file dropped without a connection.
void on_file_dropped(App& app, const std::string& path, std::uint64_t drop = 0);
// Opens the add dialog on the oldest waiting dropped file once no dialog is open and no add is
// on its way; without a connection the waiting files are named as not added.
void offer_next_dropped(App& app);
// Opens the add dialog on that file, its name preset from the file's stem; the save path and
// the label keep what they held. While the dialog waits behind Settings' "Discard unsaved
// changes?", the file waits its turn after the one asked for.
void open_add_dialog(App& app, const std::string& path);
// The add dialog waits behind Settings' "Discard unsaved changes?".
bool add_waits_for_discard(const App& app);
// That question ended without opening the add dialog (Keep editing, Escape, another question in
// its place): the file it was asked for and the files waiting after it are named as not added.
void name_waiting_files_not_added(App& app);
// "Add torrent" and Ctrl+O: opens the .torrent file chooser while connected, unless a chooser is
// open already (then the notice says so).
Task open_torrent_file_chooser(App& app);
// Closes the dialog, then sends the file with the trimmed fields; while an add is on its way it
// does nothing and the dialog stays open, keeping its file.
Task submit_add_torrent(App& app);
// Ends an add (`serial`, its number): on success the list starts again from row 0; an open add
// dialog keeps its fields.
Task on_torrent_added(App& app, Result<std::uint64_t> result, std::uint64_t serial);

// How long an add is waited for: as long as a connection that stopped answering takes to fail
// its calls (its keep-alive ping interval and the ping's time-out).
inline constexpr std::chrono::milliseconds kAddAnswerLimit =
    KeepAlive{}.interval + KeepAlive{}.timeout;
// At the tick: an add left unanswered for kAddAnswerLimit stops holding later adds, and the
// status line says so.
void end_overdue_add(App& app);

}  // namespace quillet
