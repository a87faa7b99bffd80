// The records of the quillet.v1 service: every request and response as a plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// ---- Value tables ----

// A torrent's state as the daemon numbers it. A received value outside 1..7 is kept as it came.
enum class TorrentState : std::int32_t {
    // These numbers travel as they stand: ListTorrentsRequest.state sends them and Torrent.state
    // receives them, so renumbering an enumerator changes the protocol, not just this code.
    Queued = 1,
    Checking = 2,
    Downloading = 3,
    Seeding = 4,
    Paused = 5,
    Error = 6,
    Moving = 7,
};

// Bits of Torrent.pause_reasons.
enum class PauseReason : std::uint32_t {
    // Each reason has its own bit, so several can hold at once: User with DiskGuard is 1 | 4 = 5.
    // Test a reason with a mask, not with ==.
    User = 1,
    Scheduler = 2,
    DiskGuard = 4,
    Ratio = 8,
};

// TorrentFile.priority: 0 skips the file, 5 to 7 are high, every other value is normal. The
// client itself only sends these three values.
enum class FilePriority : std::int32_t {
    // Although 0 is the default that a plain number field leaves off the wire, a Skip inside
    // SetFilePrioritiesRequest.priorities is still sent, because a packed list keeps its zeros and
    // with them the position of each file.
    Skip = 0,
    Normal = 4,
    High = 7,
};

// Sort key of ListTorrentsRequest.sort; 0 and 1 are never sent.
enum class SortField : std::int32_t {
    // The codec sends the enumerator's number as an int32, so these are wire values and the order
    // of the lines carries no meaning.
    Name = 2,
    Progress = 3,
    DownloadRate = 4,
    UploadRate = 5,
    QueuePosition = 6,
    Label = 7,
};

// MoveTorrentRequest.direction; 0 is never sent.
enum class QueueDirection : std::int32_t {
    Up = 1,
    Down = 2,
};

// ---- Torrent records ----

struct Torrent {
    // The codec reaches members by byte offset and asserts a standard-layout type, so virtual
    // functions or data members of mixed access would stop the build. A member's field number
    // comes from its position in the codec's table, not from the order here, and a new member is
    // neither read nor written until it has a row there. The defaults are what a field missing
    // from a response leaves behind.
    std::uint64_t id = 0;
    std::string name;
    std::uint64_t total_bytes = 0;
    // Value-initialised to 0, which no enumerator names, so a response without this field shows up
    // as state 0 and a switch over the enumerators needs a fallback.
    TorrentState state{};
    float progress = 0.0f;
    std::uint64_t download_rate = 0;
    std::uint64_t upload_rate = 0;
    std::string error;
    std::uint32_t seeds = 0;
    std::uint32_t peers = 0;
    std::uint32_t eta_seconds = 0;
    std::string save_path;
    std::int32_t queue_position = 0;
    std::string infohash;
    // Kept as a plain number and not as a PauseReason, since it can hold several bits together as
    // well as bits that have no enumerator.
    std::uint32_t pause_reasons = 0;
    std::string label;
    bool sequential = false;
    bool super_seeding = false;

    // Compares member by member in declaration order. The float takes part with ordinary ==, so a
    // NaN progress makes a record unequal even to itself.
    bool operator==(const Torrent&) const = default;
};

// Three responses carry a list of this record (GetTorrentFiles, RenameTorrentFile and
// SetFilePriorities), so a change to its fields reaches all three.
struct TorrentFile {
    std::string path;
    std::uint64_t size = 0;
    float progress = 0.0f;
    // A plain number and not a FilePriority, because received values such as 1 or 5 have no
    // enumerator and are kept unchanged.
    std::int32_t priority = 0;

    bool operator==(const TorrentFile&) const = default;
};

struct TorrentPeer {
    std::string endpoint;
    std::string client;
    float progress = 0.0f;
    std::uint64_t download_rate = 0;
    std::uint64_t upload_rate = 0;

    bool operator==(const TorrentPeer&) const = default;
};

struct TorrentTracker {
    std::string url;
    std::string status;
    // Signed, unlike Torrent.seeds: a negative number from the daemon stays negative here instead
    // of turning into a huge count. The same holds for leechers.
    std::int32_t seeds = 0;
    std::int32_t leechers = 0;
    std::string message;
    std::uint32_t next_announce = 0;
    std::uint32_t fails = 0;

    bool operator==(const TorrentTracker&) const = default;
};

// ---- Label records ----

struct Label {
    // Label travels both ways: CreateLabelRequest and UpdateLabelRequest send it, LabelEntry and
    // LabelResponse receive it. A new member therefore has to use a field kind that the codec can
    // both write and read.
    std::string name;
    std::string color;
    std::string move_completed_path;
    std::uint64_t download_rate_limit = 0;
    std::uint64_t upload_rate_limit = 0;
    std::uint32_t connections_limit = 0;
    std::uint32_t upload_slots_limit = 0;
    // Entries keep their order, and an empty string counts as an entry on the wire, so the size of
    // the list survives the trip.
    std::vector<std::string> match_trackers;
    std::string match_name;

    bool operator==(const Label&) const = default;
};

struct LabelEntry {
    // Empty when the response has no label field at all. A label field of zero length gives a
    // present Label with default members, and the two cases compare unequal.
    std::optional<Label> label;
    std::uint32_t torrent_count = 0;

    bool operator==(const LabelEntry&) const = default;
};

// ---- Daemon records ----

struct DiskZone {
    std::string path;
    std::string label;
    bool staging = false;
    bool enabled = false;

    bool operator==(const DiskZone&) const = default;
};

struct Disk {
    std::string mount;
    std::string device;
    std::string fs;
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
    std::uint64_t used_bytes = 0;
    bool low = false;
    std::uint32_t torrents = 0;
    std::vector<std::string> labels;
    std::vector<DiskZone> zones;

    // The lists compare element by element in order, so two disks with the same zones in a
    // different sequence are not equal.
    bool operator==(const Disk&) const = default;
};

struct ImportTorrentEntry {
    std::string name;
    std::string info_hash;
    std::uint64_t total_bytes = 0;
    std::string label;
    bool already_present = false;

    bool operator==(const ImportTorrentEntry&) const = default;
};

struct ImportOutcome {
    std::string name;
    std::string info_hash;
    std::string status;
    std::string detail;

    bool operator==(const ImportOutcome&) const = default;
};

struct AutoAddDirStatus {
    std::string path;
    bool enabled = false;
    std::string label;
    std::string move_to;
    std::uint32_t pending = 0;
    std::uint32_t added = 0;
    std::uint32_t duplicates = 0;
    std::uint32_t invalid = 0;
    std::string last_error;
    std::uint64_t last_scan_unix = 0;
    std::uint32_t deferred = 0;

    bool operator==(const AutoAddDirStatus&) const = default;
};

struct RssFeed {
    std::string url;
    std::string label;
    std::uint64_t last_poll = 0;
    std::string error;
    std::uint64_t added = 0;
    std::uint64_t seen = 0;

    bool operator==(const RssFeed&) const = default;
};

struct RssPreviewItem {
    std::string title;
    std::string torrent_url;
    bool matched = false;
    std::string reason;

    bool operator==(const RssPreviewItem&) const = default;
};

struct HookRun {
    std::string event;
    std::uint64_t torrent_id = 0;
    std::string torrent_name;
    std::string command;
    bool succeeded = false;
    std::int32_t exit_code = 0;
    bool timed_out = false;
    std::uint64_t duration_ms = 0;
    std::string stdout;
    std::string stderr;
    std::uint64_t at_unix = 0;

    bool operator==(const HookRun&) const = default;
};

// ---- Requests ----

// The requests without fields: zero bytes on the wire.
struct GetStatusRequest {};
// These types have no members but stay separate, since the request type alone selects the
// operation through Rpc. Replacing them with aliases of one type would specialise Rpc twice for it
// and break the build.
struct GetStatsRequest {};
struct GetConfigRequest {};
struct GetDisksRequest {};
struct ListLabelsRequest {};
struct GetAutoAddStatusRequest {};
struct GetRssStatusRequest {};
struct GetNotificationStatusRequest {};
struct SendTestNotificationRequest {};
struct RefreshBlocklistRequest {};

// The requests that name one torrent by its id.
struct PauseTorrentRequest {
    // The id is field 1 in each of these requests, so equal ids give equal bytes. What tells a
    // pause from a resume is the path, which comes from the request type.
    std::uint64_t id = 0;
};
struct ResumeTorrentRequest {
    std::uint64_t id = 0;
};
struct RecheckTorrentRequest {
    std::uint64_t id = 0;
};
struct GetTorrentFilesRequest {
    std::uint64_t id = 0;
};
struct GetTorrentPeersRequest {
    std::uint64_t id = 0;
};
struct GetTorrentTrackersRequest {
    std::uint64_t id = 0;
};
struct GetWebSeedsRequest {
    std::uint64_t id = 0;
};

struct GetHookStatusRequest {
    std::uint32_t limit = 0;
};

struct RemoveTorrentRequest {
    std::uint64_t id = 0;
    // False is left off the wire, so a request that keeps the data is sent with the id field
    // alone.
    bool delete_data = false;
};
struct SetSequentialRequest {
    std::uint64_t id = 0;
    bool enabled = false;
};
struct SetSuperSeedingRequest {
    std::uint64_t id = 0;
    bool enabled = false;
};

struct AddTrackerRequest {
    std::uint64_t id = 0;
    std::string url;
};
struct RemoveTrackerRequest {
    std::uint64_t id = 0;
    std::string url;
};
struct SetTorrentLabelRequest {
    std::uint64_t id = 0;
    std::string label;
};

struct DeleteLabelRequest {
    std::string name;
};
struct ScanAutoAddRequest {
    std::string path;
};

// The label requests always carry a label, so field 1 is written even for an all-default label.
struct CreateLabelRequest {
    Label label;
};
struct UpdateLabelRequest {
    Label label;
};

struct ListTorrentsRequest {
    std::string search;
    // The default is 6 and not 0, so even an untouched request writes this field: its whole
    // encoding is the two bytes 10 06, the key of field 2 and the value.
    SortField sort = SortField::QueuePosition;
    bool descending = false;
    std::uint32_t offset = 0;
    std::uint32_t limit = 0;
    std::int32_t state = 0;  // a TorrentState number; 0 for no state filter
    std::string label;
};

struct AddTorrentRequest {
    std::string name;
    // Sent without a UTF-8 check and with its length in front, so zero bytes and other binary
    // content are fine in this string.
    std::string metainfo;  // raw bytes of the .torrent file
    std::string save_path;
    // The spare members hold field numbers 4, 6 and 7. Taking this one's row out of the codec
    // table would move label from field 5 to field 4. While a spare member keeps its default it
    // adds nothing to the request.
    std::uint64_t spare_number = 0;
    std::string label;
    std::string spare_text;
    bool spare_flag = false;
};

struct CreateTorrentRequest {
    std::string path;
    // Holds field number 2, which keeps spare_list at 3; as long as both are left at their
    // defaults, just the path is sent.
    std::uint32_t spare_number = 0;
    std::vector<std::string> spare_list;
};

struct MoveTorrentRequest {
    std::uint64_t id = 0;
    // Up is 1, so the direction is written even when the caller leaves it alone, and the 0 that is
    // never sent cannot come from the default.
    QueueDirection direction = QueueDirection::Up;
};

struct SetConfigRequest {
    std::string toml;
    // A 0 is not written, so on the wire an expected revision of 0 looks the same as none.
    std::uint64_t expected_revision = 0;
};

struct SetWebSeedsRequest {
    std::uint64_t id = 0;
    std::vector<std::string> urls;
};

struct RenameTorrentFileRequest {
    std::uint64_t id = 0;
    // Index 0 is left off the wire like any other zero, so a request for the first file carries
    // just the id and the new name.
    std::uint32_t file_index = 0;
    std::string new_name;
};

struct SetFilePrioritiesRequest {
    std::uint64_t id = 0;
    // FilePriority numbers, sent as one packed run. With id 9 and the priorities 0, 4, 7 the
    // request is 08 09 12 03 00 04 07; an empty list writes no field.
    std::vector<std::int32_t> priorities;
};

struct ImportPreviewRequest {
    std::string source;
    std::string state_dir;
    std::string plugin_config_dir;
};

struct ImportStateRequest {
    std::string source;
    std::string state_dir;
    std::string plugin_config_dir;
    bool add_paused = false;
};

struct PreviewRssFeedRequest {
    std::string url;
    std::string filter;
};

// ---- Responses ----

// The answer without fields of PauseTorrent, ResumeTorrent, RemoveTorrent, RecheckTorrent,
// MoveTorrent, SetSequential, SetSuperSeeding, AddTracker and RemoveTracker.
struct EmptyResponse {
    // With no members to compare, two answers are equal whatever the daemon sent. Fields that do
    // arrive are skipped by the codec and leave no trace here.
    bool operator==(const EmptyResponse&) const = default;
};
using PauseTorrentResponse = EmptyResponse;
using ResumeTorrentResponse = EmptyResponse;
using RemoveTorrentResponse = EmptyResponse;
using RecheckTorrentResponse = EmptyResponse;
using MoveTorrentResponse = EmptyResponse;
using SetSequentialResponse = EmptyResponse;
using SetSuperSeedingResponse = EmptyResponse;
using AddTrackerResponse = EmptyResponse;
using RemoveTrackerResponse = EmptyResponse;

struct ListTorrentsResponse {
    std::vector<Torrent> torrents;
    // Read as a field of its own and not compared with torrents.size(), so the two can differ.
    std::uint32_t total = 0;

    bool operator==(const ListTorrentsResponse&) const = default;
};

struct AddTorrentResponse {
    std::uint64_t id = 0;
    bool duplicate = false;

    bool operator==(const AddTorrentResponse&) const = default;
};

struct CreateTorrentResponse {
    std::string metainfo;  // raw bytes, not checked
    std::string infohash;

    bool operator==(const CreateTorrentResponse&) const = default;
};

struct SetTorrentLabelResponse {
    std::string label;

    bool operator==(const SetTorrentLabelResponse&) const = default;
};

// This response and the two after it have the same shape but are separate types, each with its own
// codec table, so the name in a decoding error tells which call failed.
struct GetTorrentFilesResponse {
    std::vector<TorrentFile> files;

    bool operator==(const GetTorrentFilesResponse&) const = default;
};
struct RenameTorrentFileResponse {
    std::vector<TorrentFile> files;

    bool operator==(const RenameTorrentFileResponse&) const = default;
};
struct SetFilePrioritiesResponse {
    std::vector<TorrentFile> files;

    bool operator==(const SetFilePrioritiesResponse&) const = default;
};

struct GetTorrentPeersResponse {
    std::vector<TorrentPeer> peers;

    bool operator==(const GetTorrentPeersResponse&) const = default;
};

struct GetTorrentTrackersResponse {
    std::vector<TorrentTracker> trackers;

    bool operator==(const GetTorrentTrackersResponse&) const = default;
};

struct GetWebSeedsResponse {
    std::vector<std::string> urls;

    bool operator==(const GetWebSeedsResponse&) const = default;
};
struct SetWebSeedsResponse {
    std::vector<std::string> urls;

    bool operator==(const SetWebSeedsResponse&) const = default;
};

struct GetStatusResponse {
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
    std::uint64_t blocklist_refreshed_unix = 0;
    std::string blocklist_error;

    bool operator==(const GetStatusResponse&) const = default;
};

struct GetStatsResponse {
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t uploaded_bytes = 0;
    float ratio = 0.0f;
    std::uint32_t torrent_count = 0;
    std::uint32_t downloading_count = 0;
    std::uint32_t seeding_count = 0;
    std::uint32_t queued_count = 0;
    std::uint32_t paused_count = 0;
    std::uint32_t checking_count = 0;
    std::uint32_t error_count = 0;
    std::uint32_t moving_count = 0;
    std::uint64_t peers = 0;
    // The one signed 64-bit member in these records. The codec moves its bits as an unsigned
    // number, and a negative value comes out negative again.
    std::int64_t uptime_secs = 0;
    std::uint64_t download_rate = 0;
    std::uint64_t upload_rate = 0;

    bool operator==(const GetStatsResponse&) const = default;
};

struct GetConfigResponse {
    std::string toml;
    std::uint64_t revision = 0;
    std::vector<std::string> env_locked;

    bool operator==(const GetConfigResponse&) const = default;
};

struct SetConfigResponse {
    std::uint64_t revision = 0;

    bool operator==(const SetConfigResponse&) const = default;
};

struct GetDisksResponse {
    std::vector<Disk> disks;
    std::vector<std::string> unknown;
    std::uint64_t total_free_bytes = 0;
    std::uint64_t min_free_bytes = 0;
    std::uint64_t margin_bytes = 0;
    bool enabled = false;

    bool operator==(const GetDisksResponse&) const = default;
};

struct LabelResponse {
    // CreateLabel and UpdateLabel both answer with this type. Check that the label is present
    // before using it, because a response of zero bytes decodes without error and leaves it empty.
    std::optional<Label> label;

    bool operator==(const LabelResponse&) const = default;
};

struct ListLabelsResponse {
    std::vector<LabelEntry> labels;

    bool operator==(const ListLabelsResponse&) const = default;
};

struct DeleteLabelResponse {
    bool removed = false;
    std::uint32_t cleared_assignments = 0;

    bool operator==(const DeleteLabelResponse&) const = default;
};

struct ImportPreviewResponse {
    std::vector<ImportTorrentEntry> torrents;
    std::vector<std::string> labels;
    std::vector<std::string> warnings;
    std::uint32_t present = 0;

    bool operator==(const ImportPreviewResponse&) const = default;
};

struct ImportStateResponse {
    std::vector<ImportOutcome> outcomes;
    std::uint32_t added = 0;
    std::uint32_t skipped = 0;
    std::uint32_t failed = 0;
    std::vector<std::string> warnings;

    bool operator==(const ImportStateResponse&) const = default;
};

struct ScanAutoAddResponse {
    std::uint32_t added = 0;
    std::uint32_t duplicates = 0;
    std::uint32_t failed = 0;
    std::uint32_t invalid = 0;
    std::uint32_t deferred = 0;

    bool operator==(const ScanAutoAddResponse&) const = default;
};

struct GetAutoAddStatusResponse {
    std::vector<AutoAddDirStatus> dirs;

    bool operator==(const GetAutoAddStatusResponse&) const = default;
};

struct GetRssStatusResponse {
    std::vector<RssFeed> feeds;

    bool operator==(const GetRssStatusResponse&) const = default;
};

struct PreviewRssFeedResponse {
    std::vector<RssPreviewItem> items;
    std::uint32_t total = 0;

    bool operator==(const PreviewRssFeedResponse&) const = default;
};

struct GetHookStatusResponse {
    std::uint32_t pending = 0;
    std::vector<HookRun> runs;

    bool operator==(const GetHookStatusResponse&) const = default;
};

struct RefreshBlocklistResponse {
    std::uint32_t ranges = 0;
    std::uint64_t refreshed_unix = 0;
    std::vector<std::string> errors;

    bool operator==(const RefreshBlocklistResponse&) const = default;
};

struct SendTestNotificationResponse {
    std::uint32_t queued = 0;

    bool operator==(const SendTestNotificationResponse&) const = default;
};

struct GetNotificationStatusResponse {
    std::uint32_t pending = 0;
    std::uint32_t dead = 0;
    std::uint32_t channels = 0;

    bool operator==(const GetNotificationStatusResponse&) const = default;
};

}  // namespace quillet
