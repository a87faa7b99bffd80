// The single-call operations, the conversions of daemon lists into rows, and the server probe.
#include "quillet/client/operations.hpp"

#include "quillet/client/call.hpp"

namespace quillet {

// The fields are filled by position, so this list must keep the order in which DaemonStatus
// declares its members. Two neighbouring counts swapped here would still compile and show up under
// each other's name.
DaemonStatus to_daemon_status(const GetStatusResponse& r) {
    return DaemonStatus{
        r.torrent_count,     r.download_rate,   r.upload_rate,         r.free_space_bytes,
        r.downloading_count, r.seeding_count,   r.queued_count,        r.paused_count,
        r.error_count,       r.checking_count,  r.active_count,        r.moving_count,
        r.scheduler_enabled, r.scheduler_level, r.scheduler_next_unix, r.blocklist_ranges};
}

// The rows keep the order and number of the entries. An entry that carries no label still yields a
// row, with a default-made Label beside its torrent count, so no count is dropped.
std::vector<LabelRow> collect_label_rows(const std::vector<LabelEntry>& entries) {
    std::vector<LabelRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) {
        rows.push_back(LabelRow{entry.label.value_or(Label{}), entry.torrent_count});
    }
    return rows;
}

// Returning the list as it stands compiles only because both names mean the same element type.
// Should WatchDirStatusRow become a struct of its own, this needs a loop like the other
// converters.
std::vector<WatchDirStatusRow> collect_watch_dir_rows(const std::vector<AutoAddDirStatus>& dirs) {
    return dirs;
}

// Each run is copied field by field and by position, so the order below has to follow HookRunRow's
// declaration. The texts are copied, which leaves the rows independent of the response they came
// from.
std::vector<HookRunRow> collect_hook_run_rows(const std::vector<HookRun>& runs) {
    std::vector<HookRunRow> rows;
    rows.reserve(runs.size());
    for (const auto& r : runs) {
        rows.push_back(HookRunRow{r.event, r.torrent_name, r.command, r.stdout, r.stderr,
                                  r.duration_ms, r.at_unix, r.exit_code, r.succeeded, r.timed_out});
    }
    return rows;
}

// Also positional: free_bytes comes before total_bytes, and swapping them would compile unnoticed.
DiskRow convert_disk_row(const Disk& d) {
    return DiskRow{d.mount, d.fs, d.free_bytes, d.total_bytes, d.torrents, d.low, d.zones};
}

std::vector<DiskRow> collect_disk_rows(const std::vector<Disk>& disks) {
    std::vector<DiskRow> rows;
    rows.reserve(disks.size());
    for (const auto& d : disks) {
        rows.push_back(convert_disk_row(d));
    }
    return rows;
}

// The client is taken by value because a coroutine keeps its by-value parameters in its frame. A
// reference could dangle once the caller's object is gone while the call is still suspended. The
// other coroutines here do the same.
Async<Result<DaemonStatus>> fetch_status_async(DaemonClient client) {
    const GetStatusRequest request{};
    auto response = co_await call_async(client, request);
    if (!response.ok()) {
        co_return fail(response.error());
    }
    co_return to_daemon_status(*response);
}

Async<Result<std::vector<TorrentFile>>> fetch_torrent_files_async(DaemonClient client,
                                                                  std::uint64_t torrent_id) {
    GetTorrentFilesRequest request{torrent_id};
    auto response = co_await call_async(client, request);
    if (!response.ok()) {
        co_return fail(response.error());
    }
    // The explicit move matters: a member of a local is not moved on return by itself, so without
    // it the whole file list would be copied.
    co_return std::move(response->files);
}

Async<Result<std::vector<LabelEntry>>> fetch_labels_async(DaemonClient client) {
    const ListLabelsRequest request{};
    auto response = co_await call_async(client, request);
    if (!response.ok()) {
        co_return fail(response.error());
    }
    co_return std::move(response->labels);
}

Async<Result<HookStatus>> fetch_hook_status_async(DaemonClient client, std::uint32_t limit) {
    GetHookStatusRequest request{limit};
    auto response = co_await call_async(client, request);
    if (!response.ok()) {
        co_return fail(response.error());
    }
    // The pending value is passed on beside the converted runs; the limit went into the request
    // unchanged, with no range check here.
    co_return HookStatus{response->pending, collect_hook_run_rows(response->runs)};
}

Async<Result<std::vector<WatchDirStatusRow>>> fetch_auto_add_status_async(DaemonClient client) {
    const GetAutoAddStatusRequest request{};
    auto response = co_await call_async(client, request);
    if (!response.ok()) {
        co_return fail(response.error());
    }
    co_return collect_watch_dir_rows(response->dirs);
}

// Both directory texts are taken by value, then moved into the request, so they outlive the
// caller's strings. The call's result is returned whole, which makes an unpacking step for errors
// needless.
Async<Result<ImportPreviewResponse>> fetch_import_preview_async(DaemonClient client,
                                                                std::string state_dir,
                                                                std::string plugin_config_dir) {
    ImportPreviewRequest request;
    request.source = "deluge";
    request.state_dir = std::move(state_dir);
    request.plugin_config_dir = std::move(plugin_config_dir);
    co_return co_await call_async(client, std::move(request));
}

// Connects first and asks for the status only on success, so a failed connection returns its own
// error and no status call is made. The client exists just for this probe and is moved into the
// status coroutine.
Async<Result<DaemonStatus>> probe_server_async(ConnectionTarget target) {
    auto client = co_await connect_daemon_async(std::move(target));
    if (!client.ok()) {
        co_return fail(client.error());
    }
    co_return co_await fetch_status_async(std::move(*client));
}

// The blocking form runs its coroutine twin through wait_for, as do the functions below. The
// referenced client is copied into the coroutine's by-value parameter, so both forms share one
// implementation and the same errors.
Result<DaemonStatus> fetch_status(const DaemonClient& client) {
    return wait_for(fetch_status_async(client));
}

Result<std::vector<TorrentFile>> fetch_torrent_files(const DaemonClient& client,
                                                     std::uint64_t torrent_id) {
    return wait_for(fetch_torrent_files_async(client, torrent_id));
}

Result<std::vector<LabelEntry>> fetch_labels(const DaemonClient& client) {
    return wait_for(fetch_labels_async(client));
}

Result<HookStatus> fetch_hook_status(const DaemonClient& client, std::uint32_t limit) {
    return wait_for(fetch_hook_status_async(client, limit));
}

Result<std::vector<WatchDirStatusRow>> fetch_auto_add_status(const DaemonClient& client) {
    return wait_for(fetch_auto_add_status_async(client));
}

Result<ImportPreviewResponse> fetch_import_preview(const DaemonClient& client,
                                                   const std::string& state_dir,
                                                   const std::string& plugin_config_dir) {
    return wait_for(fetch_import_preview_async(client, state_dir, plugin_config_dir));
}

Result<DaemonStatus> probe_server(const ConnectionTarget& target) {
    return wait_for(probe_server_async(target));
}

}  // namespace quillet
