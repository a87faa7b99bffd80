// The update step's handlers: one handle() overload per message variant, defined in the handler
// files by topic, plus the named operations that several of them share.
#pragma once

#include "app/app.hpp"
#include "app/message.hpp"
#include "app/task.hpp"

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
// Opens a dialog at its centred place, ending any drag.
void open_dialog(App& app, DialogKind kind);
// Closes the open dialog, ends a drag and withdraws the label-delete question.
void close_dialog(App& app);

// ---- Connection ----

// Starts a connection attempt with a new epoch; a reconnect passes auto_reconnect.
Task connect_to(App& app, ConnectionTarget target, bool auto_reconnect);
Task on_connected(App& app, std::uint64_t epoch, Result<DaemonClient> result);
// The current page query failed: the connection counts as lost and is retried in 1 s.
Task on_page_query_failed(App& app, const std::string& error);
// Empties the loaded page and the selection and makes any page result on its way stale.
void reset_torrent_list(App& app);
ConnectionTarget clone_connection_target(const ConnectionTarget& target);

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

Task on_tick(App& app, std::uint64_t epoch);
// Shows a transient text instead of the status line; the tick clears it after 8 seconds.
void set_notice(App& app, std::string text);
void set_notice_text(App& app, std::string_view text);

// ---- Benchmark mode ----

Task on_measure_frame(App& app, SteadyTime frame_time);

// ---- Servers and certificates ----

ServerRow* find_server_row(std::vector<ServerRow>& rows, std::string_view name);
Task handle_certificate_pin(App& app, ServerProfile profile);
Task trust_pending_certificate(App& app);
Task test_server_form(App& app);
void on_server_tested(App& app, ServerProfile profile, std::string fingerprint,
                      Result<DaemonStatus> result);
Task connect_server_profile(App& app, const std::string& name);
void delete_server_profile(App& app, const std::string& name);
Task open_servers_dialog(App& app);

// ---- Table input (selection) ----

Task on_table_click(App& app, Point point);
void open_row_menu(App& app, Point point);

}  // namespace quillet
