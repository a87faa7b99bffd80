// The update step's handlers: one handle() overload per message variant, defined in the handler
// files by topic, plus the named operations that several of them share.
#pragma once

#include "app/app.hpp"
#include "messages/message.hpp"
#include "messages/task.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

// One overload for every variant; the dispatch calls them by overload resolution, so a variant
// without its handler does not build.
#define QUILLET_DECLARE_HANDLER(name) Task handle(App& app, msg::name&& message);
QUILLET_MESSAGE_VARIANTS(QUILLET_DECLARE_HANDLER, QUILLET_DECLARE_HANDLER)
#undef QUILLET_DECLARE_HANDLER

// ---- Window, pointer and dialogs ----

// Keeps an open dialog's drag offset inside the window: each axis within
// ±max(0, (window − dialog) / 2 − 8).
void clamp_dialog_offset(App& app);
// Opens a dialog at its centred place, ending any drag. While Settings holds unsaved edits another
// dialog only asks "Discard unsaved changes?" there, and opens once the user discards them.
void open_dialog(App& app, DialogKind kind);
// Closes the open dialog, ends a drag and withdraws the label-delete question.
void close_dialog(App& app);

// ---- Connection ----

// Starts a connection attempt with a new epoch; a reconnect passes auto_reconnect.
Task connect_to(App& app, ConnectionTarget target, bool auto_reconnect);
Task on_connected(App& app, Result<DaemonClient> result);
// The current page query failed: the connection counts as lost and is retried in 1 s.
Task on_page_query_failed(App& app, const std::string& error);
// Empties the loaded page and the selection and makes any page result on its way stale.
void reset_torrent_list(App& app);
ConnectionTarget clone_connection_target(const ConnectionTarget& target);
// Run by the update step before each message: takes up what the client did about a lost
// transport (daemon_client.hpp). Made again to another daemon (or one that could not be told),
// a new epoch begins with every consequence of a reconnect, and the first page, labels, disks
// and status are read again; not made again, the connection is lost. Made again to the same
// daemon, nothing: the calls that waited went out.
// `said`: the message taken up just before set a notice, which the news does not overwrite.
Task notice_transport_change(App& app, bool said);
// Every start a GetStats answer tells: the same daemon (within the clocks' tolerance, binding.hpp)
// narrows what the window knows of its start (the calls are bound to it anew); another start
// begins a new connection on the client.
Task take_daemon_start(App& app, const DaemonStart& start);
// After a page answer: the rows the window now holds (the page and the selection) become the
// witness that a transport made again is asked for (the same ids with the same info hashes),
// `query` the page it reads there.
Task check_page_identity(App& app, const ListTorrentsRequest& query);
// The one rule of both page checks: a row the window holds under an id came back under that id
// with another info hash (a torrent without one yet is no evidence). Names are not compared.
bool another_torrent(std::string_view held_infohash, const Torrent& row);
// Another daemon answers on the client's transport: a new connection on the same client.
Task another_daemon_on_client(App& app);
// The connection's own news ends the notice, which would otherwise hide it.
void end_notice(App& app);
// After the answer of a write that confirmed the daemon's start first: when another daemon
// answered (kDaemonChangedError), a new connection on the same client, as after a restart.
Task on_write_refused(App& app, std::string_view error);
// A background read that failed as part of the connection's own change: not sent, or failed while
// the connection is being made again. The connection's status tells it; the read is made again
// when the connection is back.
bool failure_is_the_connections(const App& app, std::string_view error);
// Whether calls made now reach the daemon: a client, and no outage it is being resumed after
// (its calls would wait for the link and then fail).
bool connected_now(const App& app);
// Refresh: the page again, or while offline (or waiting to reconnect) a connection attempt now.
Task refresh_or_reconnect(App& app);

// ---- Page queries ----

// Queries the page from first_row with the current search, filters and sort (none without a
// client).
Task refresh_torrents(App& app, std::uint64_t first_row);
Task on_torrents_loaded(App& app, std::uint64_t generation, std::uint64_t first_row,
                        Result<ListTorrentsResponse> result);
// Queries a new window when the visible rows are not all loaded.
Task load_visible_window(App& app);
// Selects exactly the row at that index when it is loaded.
bool select_only_row(App& app, std::uint64_t index);
// Keeps the scroll offset inside the body's range.
void clamp_scroll_y(App& app);

// ---- Tick and notices ----

Task on_tick(App& app);
// Every text that reports the outcome of something the user did goes through these, never into
// App.status, which the next page result rewrites.
// Shows a transient text instead of the status line; the tick clears it after 8 seconds.
void set_notice(App& app, std::string text);
void set_notice_text(App& app, std::string_view text);
// Shows work in progress instead of the status line until its outcome (or any newer notice)
// replaces it; the tick leaves it.
void set_lasting_notice(App& app, std::string text);
// Shows that an action was not sent until the next action's text replaces it: neither the tick
// nor the connection's own texts end it.
void set_kept_notice(App& app, std::string text);

// ---- Benchmark mode ----

Task on_measure_frame(App& app, SteadyTime frame_time);

// ---- Servers and certificates ----

// For a CA file of several certificates, which one alone a connection trusts (the first), in the
// user's language; empty for a file of one or none.
std::string only_first_trusted(const std::string& ca_path);

ServerRow* find_server_row(std::vector<ServerRow>& rows, std::string_view name);
Task handle_certificate_pin(App& app, ServerProfile profile);
Task trust_pending_certificate(App& app);
Task test_server_form(App& app);
// A test's answer: a success pins and saves the profile, and connects the main window to it
// while the window has no connection.
Task on_server_tested(App& app, ServerProfile profile, std::string fingerprint,
                      Result<DaemonStatus> result, const ConnectDiagnosis& why = {});
// The user started a connection: a server test on its way is overtaken (its answer is late).
void note_user_connection(App& app);
// A connection attempt failed: the Servers dialog no longer says that it connected.
void servers_dialog_connect_failed(App& app);
Task connect_server_profile(App& app, const std::string& name);
Task delete_server_profile(App& app, const std::string& name);
// The save that carried a change to gui.toml succeeded: a saved server is told (and connected to
// when the window had no connection of its own), a deleted one too.
Task on_server_change_saved(App& app, const ConfigChange& change);
// It failed (`why` names the file and the reason): a server added is gone from the list, one
// edited or deleted is listed as the file holds it, and the Servers line says so.
void on_server_change_not_saved(App& app, const ConfigChange& change, const std::string& why);
Task open_servers_dialog(App& app);

// ---- Selection, cursor, sorting and keys ----

// A key press: Escape closes an open dialog; otherwise, while connected, the shortcuts (Ctrl+A,
// Ctrl+F, Ctrl+O, Ctrl+R, Space, Delete, Escape) and the cursor keys.
Task handle_key_press(App& app, const Key& key, std::uint32_t modifiers);
// A left click in table coordinates: an entry of the open row menu, a row, or a header.
Task on_table_click(App& app, Point point);
// A right click: selects the row unless it is already selected and opens its menu.
void open_row_menu(App& app, Point point);
// The Menu key: the row menu on the focused torrent of the selection (else its first loaded
// row), below that row; nothing without a loaded selected row.
void open_row_menu_by_key(App& app);
// Shift extends from the focused row, Ctrl toggles, a plain click selects only the row.
void click_select(App& app, Torrent row, std::uint64_t index);
void select_all_on_page(App& app);
// Moves the keyboard cursor from the focused row (or the first visible one) by delta rows.
Task move_cursor_by(App& app, std::int64_t delta);
// Selects the row at index, scrolling it to the top when it is off screen; a row not loaded yet
// is selected when its page arrives.
Task move_cursor_to(App& app, std::uint64_t index);
// Shows the search box and focuses it, or hides it and drops a search that was typed.
Task toggle_search(App& app);

// ---- Labels ----

// Reloads the label list (none without a client).
Task reload_labels(App& app);
// After the label list was read again (by itself or with the settings document): a label filter
// naming a label the list no longer holds is dropped and the list queried from its first row.
Task follow_label_list(App& app);

// ---- Bulk actions and queue moves ----

// Pause, resume or remove of the whole selection: refused while another runs ("An action is
// already running"), without a client, or with nothing selected ("Select a torrent first");
// otherwise the rows change at once and the task carries the snapshot to roll back from.
Task start_bulk_action(App& app, BulkAction action);
// Rows that arrive while a bulk action runs show what it is expected to do, as the rows on
// screen did when it began: removed ones left out, paused or resumed ones marked.
void show_bulk_action_on(App& app, ListTorrentsResponse& page);
// The word the status lines use for the action ("pause"), in both languages.
const char* bulk_action_word(BulkAction action);
// Confirms the change, or on any failure restores the snapshot and queries the page again.
Task on_bulk_action_done(App& app, std::vector<std::string> errors, BulkSnapshot snapshot,
                         BulkAction action);
// Space: pauses the selection unless every selected row is paused, which resumes it.
Task toggle_pause_selected(App& app);
// A bulk action that has run for a second shows how many of its torrents are done.
void show_bulk_progress(App& app);
// Opens the remove dialog for the selection ("Select torrents to remove" when empty).
void prompt_remove_selected(App& app);
// Moves the selected unfinished torrents one place, in the order the daemon must receive them.
Task move_selection_in_queue(App& app, QueueDirection direction);
Task on_queue_moved(App& app, const msg::QueueMoved& moved);

// ---- Answers of an older connection ----

// An answer dropped as an older connection's that tells what a cut action did not do: the
// notice says it (with counts) and the activity log names the torrents; nothing else changes.
void report_cut_work(App& app, const msg::BulkActionDone& late);
void report_cut_work(App& app, const msg::QueueMoved& late);
void report_cut_work(App& app, const msg::LabelAssigned& late);
void report_cut_work(App& app, const msg::DetailLoadFailed& late);
void report_cut_work(App& app, const msg::ConfigSaved& late);

// ---- Row menu and single-torrent actions ----

// Closes the row menu, then carries out the action.
Task run_row_action(App& app, RowMenu menu, RowAction action);
// Shows the switch's new value as a notice and sends it (nothing without a client).
Task set_torrent_option(App& app, std::uint64_t torrent_id, TorrentOption option, bool enabled);
// Picks a file of the rename dialog's list and proposes its last path component as the name.
void select_rename_file(App& app, std::uint64_t index);

// ---- Detail pane ----

// Loads the detail pane's data for the current tab while exactly one torrent is selected.
Task load_detail_tab(App& app);
// Loads the shown tab when the single selection is not the one the pane was last loaded for,
// whatever changed it (a click, a right click, a key, a page, an action); run after every message.
Task follow_single_selection(App& app);

}  // namespace quillet
