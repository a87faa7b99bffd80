// The settings editor's operations in the update step: the document flow, the status loads and
// the appearance changes.
#pragma once

#include <string>
#include <string_view>

#include "app/app.hpp"
#include "messages/task.hpp"

namespace quillet {

// The page's progress lines (SettingsWork::progress), which end with their answer or with the
// connection.
inline constexpr std::string_view kScanningWatchDirsNotice = "Scanning watch directories...";
inline constexpr std::string_view kQueueingTestNotice = "Queueing a test delivery...";

// Sets the page's error line with the notice that belongs to it (none by default), so an earlier
// notice never shows under a later error.
void set_settings_error(SettingsState& settings, std::string error, std::string notice = {});
// The error line with what put it up, which a later answer of the same kind ends.
void set_settings_error(SettingsState& settings, SettingsErrorCause cause, std::string error);
// Ends the error line when `cause` put it up; any other error stays.
void clear_settings_error(SettingsState& settings, SettingsErrorCause cause);

// The start of every settings action that calls the daemon: nothing while another one runs
// (false), "Not connected" without a client (false); otherwise the page is marked busy, its error
// line is cleared, and the action goes ahead (true) with app.client set. An Unmarked action
// neither waits for the busy page nor marks it.
enum class SettingsCallBusy { Marked, Unmarked };
bool begin_settings_call(App& app, SettingsCallBusy busy = SettingsCallBusy::Marked);
// An action needs the daemon and there is no connection: the status line says "Not connected"
// (in place of its error and notice) until a connection is made.
void report_not_connected(SettingsState& settings);
// Ends an action that began but stopped before its call, showing why.
void stop_settings_call(SettingsState& settings, std::string error);
// A write that needs the document read under this connection, and there is none: stopped with
// what the user can do (Reload; after another daemon was found, it loads that daemon's).
void refuse_unloaded_document(SettingsState& settings);

// Closing a dialog and switching servers: while the settings hold unsaved edits the user is asked
// "Discard unsaved changes?" first, in the Settings dialog, and the action waits for the answer.
// A close request while the question is shown withdraws it.
Task request_close_dialog(App& app);
Task request_server_switch(App& app, const std::string& name);

// Marks the page busy, advances the configuration generation and starts the load of the
// document with its label list, watch-directory and hook status ("Not connected" without a
// client).
Task load_daemon_config(App& app);
// A connection ended: a save that went out is told as not confirmed, and a load on its way keeps
// the forms from taking typing until the next connection's load.
void settings_connection_ended(App& app, const SettingsWork& ended);
// A connection was made: an open dialog without a document of its own (its load was cut by the
// change, or refused for want of a connection) and without edits loads it now.
Task load_settings_for_connection(App& app);
// Takes GetConfig's answer to the load of the current generation (answers of older loads are
// dropped) and has its document read into the forms off the main thread; the page stays busy
// until the load is applied.
Task on_config_loaded(App& app, msg::ConfigLoaded&& loaded);
// Each half of the load of the current generation: the document read, and the other three
// answers. Once both are in the load is applied; the label list that came with it drops a label
// filter whose label is gone.
Task on_config_read(App& app, msg::ConfigRead&& read);
Task on_config_status_loaded(App& app, msg::ConfigStatusLoaded&& status);
// Copies the forms as they stand and has the document printed from them off the main thread.
// Nothing while busy; refused before a load has succeeded.
Task save_daemon_config(App& app);
// A printed save of the current generation goes out with SetConfig and the loaded revision; a
// validation or write message stops it.
Task on_config_printed(App& app, msg::ConfigPrinted&& printed);
// Applies a save result of the current generation: on success what was sent counts as saved
// (edits made since stay unsaved) and the page and the label list are reloaded.
Task on_config_saved(App& app, msg::ConfigSaved&& result);

// The status loads of the settings sections (no task without a client).
Task load_disks(App& app);
Task load_notification_status(App& app);
Task load_rss_status(App& app);

// Switches the tab: empties the notice and starts the tab's status load where it has one.
Task select_settings_section(App& app, SettingsSection section);

// The Appearance tab: each change takes effect at once; the task saves it to gui.toml.
Task apply_theme(App& app, const std::string& theme);
Task apply_accent(App& app, const std::string& accent);
Task apply_language(App& app, const std::string& tag);

}  // namespace quillet
