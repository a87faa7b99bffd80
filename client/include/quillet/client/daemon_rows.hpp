// The client's own rows of daemon answers: status, labels, watch directories, hook runs, disks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quillet/protocol/messages.hpp"

namespace quillet {

// A GetStatusResponse without its blocklist error text and refresh time.
struct DaemonStatus {
    std::uint32_t torrent_count = 0;
    std::uint64_t download_rate = 0;
    std::uint64_t upload_rate = 0;
    std::uint64_t free_space_bytes = 0;
    std::uint32_t downloading_count = 0;
    std::uint32_t seeding_count = 0;
    std::uint32_t queued_count = 0;
    std::uint32_t paused_count = 0;
    std::uint32_t error_count = 0;
    std::uint32_t checking_count = 0;
    std::uint32_t active_count = 0;
    std::uint32_t moving_count = 0;
    bool scheduler_enabled = false;
    std::string scheduler_level;
    std::uint64_t scheduler_next_unix = 0;
    std::uint32_t blocklist_ranges = 0;

    bool operator==(const DaemonStatus&) const = default;
};

// One label with the number of torrents carrying it. A list entry without its label stands for
// the default Label (empty name, no matchers, zero limits).
struct LabelRow {
    Label label;
    std::uint32_t torrent_count = 0;

    bool operator==(const LabelRow&) const = default;
};

// The client's row of one watch directory keeps every field of the daemon's AutoAddDirStatus.
using WatchDirStatusRow = AutoAddDirStatus;

// One HookRun without its torrent id.
struct HookRunRow {
    std::string event;
    std::string torrent_name;
    std::string command;
    std::string stdout;
    std::string stderr;
    std::uint64_t duration_ms = 0;
    std::uint64_t at_unix = 0;
    std::int32_t exit_code = 0;
    bool succeeded = false;
    bool timed_out = false;

    bool operator==(const HookRunRow&) const = default;
};

// What fetch_hook_status returns: the events waiting to run and the recent runs.
struct HookStatus {
    std::uint32_t pending = 0;
    std::vector<HookRunRow> runs;

    bool operator==(const HookStatus&) const = default;
};

// One filesystem of the daemon host; a Disk without its device, used bytes and labels.
struct DiskRow {
    std::string mount;
    std::string fs;
    std::uint64_t free_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint32_t torrents = 0;
    bool low = false;
    std::vector<DiskZone> zones;

    bool operator==(const DiskRow&) const = default;
};

// The conversions keep the order and the number of elements, never fail and drop nothing.
DaemonStatus to_daemon_status(const GetStatusResponse& response);
std::vector<LabelRow> collect_label_rows(const std::vector<LabelEntry>& entries);
std::vector<WatchDirStatusRow> collect_watch_dir_rows(const std::vector<AutoAddDirStatus>& dirs);
std::vector<HookRunRow> collect_hook_run_rows(const std::vector<HookRun>& runs);
DiskRow convert_disk_row(const Disk& disk);
std::vector<DiskRow> collect_disk_rows(const std::vector<Disk>& disks);

}  // namespace quillet
