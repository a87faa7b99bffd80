// The single-call operations that several tasks share, and the server probe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"
#include "quillet/client/connection_target.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/client/daemon_rows.hpp"
#include "quillet/protocol/messages.hpp"

namespace quillet {

// Each makes exactly one call on its own copy of `client` (see call.hpp for the error texts).
// The *_async forms hold no thread while the call is in flight (see async.hpp); the plain forms
// wait for them on the calling thread.

Async<Result<DaemonStatus>> fetch_status_async(DaemonClient client);
Async<Result<std::vector<TorrentFile>>> fetch_torrent_files_async(DaemonClient client,
                                                                  std::uint64_t torrent_id);
Async<Result<std::vector<LabelEntry>>> fetch_labels_async(DaemonClient client);
Async<Result<HookStatus>> fetch_hook_status_async(DaemonClient client, std::uint32_t limit);
Async<Result<std::vector<WatchDirStatusRow>>> fetch_auto_add_status_async(DaemonClient client);
Async<Result<ImportPreviewResponse>> fetch_import_preview_async(DaemonClient client,
                                                                std::string state_dir,
                                                                std::string plugin_config_dir);
Async<Result<DaemonStatus>> probe_server_async(ConnectionTarget target);

// GetStatus.
Result<DaemonStatus> fetch_status(const DaemonClient& client);
// GetTorrentFiles for one torrent: its files in the daemon's order.
Result<std::vector<TorrentFile>> fetch_torrent_files(const DaemonClient& client,
                                                     std::uint64_t torrent_id);
// ListLabels: the entries as received (turn them into rows with collect_label_rows).
Result<std::vector<LabelEntry>> fetch_labels(const DaemonClient& client);
// GetHookStatus with `limit` (every caller passes 30): pending count and runs in order.
Result<HookStatus> fetch_hook_status(const DaemonClient& client, std::uint32_t limit);
// GetAutoAddStatus: one row per watch directory, in order.
Result<std::vector<WatchDirStatusRow>> fetch_auto_add_status(const DaemonClient& client);
// ImportPreview of the "deluge" source; both texts are sent unchanged.
Result<ImportPreviewResponse> fetch_import_preview(const DaemonClient& client,
                                                   const std::string& state_dir,
                                                   const std::string& plugin_config_dir);

// Connects to `target` on a connection of its own, makes one GetStatus call and drops the
// connection. The error is connect_daemon's text or the call's ClientError text.
Result<DaemonStatus> probe_server(const ConnectionTarget& target);

}  // namespace quillet
