// The table-driven message codec: one field table per message, one writer and one reader for all.
#include "quillet/protocol/codec.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "quillet/base/utf8.hpp"
#include "quillet/protocol/service.hpp"

namespace quillet {
namespace {

// How a field is held in its record and carried on the wire.
enum class Kind : std::uint8_t {
    UInt64,           // varint, kept whole
    Int64,            // varint, kept whole, signed
    // Higher bits are dropped without an error: a received 4294967301, which is 2^32 + 5, is
    // stored as 5.
    UInt32,           // varint, low 32 bits; written widened with zeros
    Int32,            // varint, low 32 bits; written widened with its sign
    Bool,             // varint, true when not 0
    Float,            // 32-bit, little-endian IEEE 754
    String,           // length-delimited, UTF-8 checked
    Bytes,            // length-delimited, raw
    RepeatedString,   // one length-delimited element per entry
    PackedInt32,      // one length-delimited run of int32 varints (requests only)
    Message,          // a nested record that is always present (requests only)
    OptionalMessage,  // std::optional of a nested record; later occurrences merge into it
    RepeatedMessage,  // std::vector of nested records
};

// Declared ahead because the two types refer to each other: a field points to the spec of its
// nested message, and a spec holds a span of fields.
struct MessageSpec;

struct FieldSpec {
    // Used for the path in error texts, not for finding the field; the wire knows fields by number
    // alone.
    std::string_view name;
    Kind kind;
    // Distance in bytes from the start of the record to the member. It has to belong to the same
    // type as the base pointer passed along with the spec, as nothing checks this at run time.
    std::uint32_t offset;
    // Null for the flat kinds. The Message kind sets it but leaves slot null, since its record
    // lies inside the parent and needs no creating.
    const MessageSpec* nested = nullptr;
    // For the nested kinds: the record to read into (appended or created on first use).
    void* (*slot)(void* field) = nullptr;
};

// The fields of one message, where fields[i] has the field number i + 1.
struct MessageSpec {
    std::string_view name;
    // Position is the protocol here: a new field goes at the end, because a row inserted or
    // removed in the middle renumbers the rows after it. The highest known number equals the size
    // of the span.
    std::span<const FieldSpec> fields;
};

// Gives the one wire type that read_field accepts for a kind. The default branch takes in the
// strings, the packed list and the nested kinds, so a new kind with another wire type needs its
// own case.
constexpr WireType wire_type_of(Kind kind) {
    switch (kind) {
        case Kind::UInt64:
        case Kind::Int64:
        case Kind::UInt32:
        case Kind::Int32:
        case Kind::Bool:
            return WireType::Varint;
        case Kind::Float:
            return WireType::ThirtyTwoBit;
        default:
            return WireType::LengthDelimited;
    }
}

// Lets the reader grow a vector whose element type it does not know. The pointer is good until the
// next append to the same vector; nested() finishes the element before that can happen.
template <class T>
void* append_element(void* field) {
    return &static_cast<std::vector<T>*>(field)->emplace_back();
}

// Creates the record on first use and afterwards returns the same one, which makes repeated
// occurrences merge: a label field with a name followed by another with a color gives one Label
// with both.
template <class T>
void* ensure_present(void* field) {
    auto& value = *static_cast<std::optional<T>*>(field);
    if (!value)
        value.emplace();
    return &*value;
}

// Declared without a body; each table macro adds a specialisation. A nested record's table has to
// stand above the tables that refer to it, which is why Label comes before LabelEntry and the
// records before the responses.
template <class T>
constexpr const MessageSpec& spec_of();

// Takes both the error name and the offset from the member itself, so the two cannot drift apart.
// The kind is chosen by hand and has to fit the member's type: UInt32 on a 64-bit member would
// compile but move just four of its bytes.
#define FIELD(Type, member, kind)                                                 \
    FieldSpec {                                                                   \
#member, Kind::kind, static_cast < std::uint32_t>(offsetof(Type, member)) \
    }
// Adds the nested table and the function that supplies a record to read into: append_element goes
// with a vector, ensure_present with an optional.
#define NESTED(Type, member, kind, Nested, slot_fn)                                \
    FieldSpec {                                                                    \
#member, Kind::kind, static_cast < std::uint32_t>(offsetof(Type, member)), \
            &spec_of < Nested>(), &slot_fn < Nested>                               \
    }
// offsetof is dependable for standard-layout types, hence the assertion in front of the table. The
// macro then defines the field array, the spec that spans it and the spec_of specialisation
// through which the templates find it.
#define MESSAGE_SPEC(Type, ...)                                  \
    static_assert(std::is_standard_layout_v<Type>);              \
    constexpr FieldSpec k##Type##Fields[] = {__VA_ARGS__};       \
    constexpr MessageSpec k##Type##Spec{#Type, k##Type##Fields}; \
    template <>                                                  \
    constexpr const MessageSpec& spec_of<Type>() {               \
        return k##Type##Spec;                                    \
    }
// A separate macro because C++ has no arrays of length zero. The span stays empty, so such a
// message encodes to no bytes, and each field found while reading it counts as unknown and is
// skipped.
#define EMPTY_SPEC(Type)                            \
    constexpr MessageSpec k##Type##Spec{#Type, {}}; \
    template <>                                     \
    constexpr const MessageSpec& spec_of<Type>() {  \
        return k##Type##Spec;                       \
    }

// ---- Records ----

MESSAGE_SPEC(Torrent, FIELD(Torrent, id, UInt64), FIELD(Torrent, name, String),
             FIELD(Torrent, total_bytes, UInt64), FIELD(Torrent, state, Int32),
             FIELD(Torrent, progress, Float), FIELD(Torrent, download_rate, UInt64),
             FIELD(Torrent, upload_rate, UInt64), FIELD(Torrent, error, String),
             FIELD(Torrent, seeds, UInt32), FIELD(Torrent, peers, UInt32),
             FIELD(Torrent, eta_seconds, UInt32), FIELD(Torrent, save_path, String),
             FIELD(Torrent, queue_position, Int32), FIELD(Torrent, infohash, String),
             FIELD(Torrent, pause_reasons, UInt32), FIELD(Torrent, label, String),
             FIELD(Torrent, sequential, Bool), FIELD(Torrent, super_seeding, Bool))

MESSAGE_SPEC(TorrentFile, FIELD(TorrentFile, path, String), FIELD(TorrentFile, size, UInt64),
             FIELD(TorrentFile, progress, Float), FIELD(TorrentFile, priority, Int32))

MESSAGE_SPEC(TorrentPeer, FIELD(TorrentPeer, endpoint, String), FIELD(TorrentPeer, client, String),
             FIELD(TorrentPeer, progress, Float), FIELD(TorrentPeer, download_rate, UInt64),
             FIELD(TorrentPeer, upload_rate, UInt64))

MESSAGE_SPEC(TorrentTracker, FIELD(TorrentTracker, url, String),
             FIELD(TorrentTracker, status, String), FIELD(TorrentTracker, seeds, Int32),
             FIELD(TorrentTracker, leechers, Int32), FIELD(TorrentTracker, message, String),
             FIELD(TorrentTracker, next_announce, UInt32), FIELD(TorrentTracker, fails, UInt32))

MESSAGE_SPEC(Label, FIELD(Label, name, String), FIELD(Label, color, String),
             FIELD(Label, move_completed_path, String), FIELD(Label, download_rate_limit, UInt64),
             FIELD(Label, upload_rate_limit, UInt64), FIELD(Label, connections_limit, UInt32),
             FIELD(Label, upload_slots_limit, UInt32), FIELD(Label, match_trackers, RepeatedString),
             FIELD(Label, match_name, String))

MESSAGE_SPEC(LabelEntry, NESTED(LabelEntry, label, OptionalMessage, Label, ensure_present),
             FIELD(LabelEntry, torrent_count, UInt32))

MESSAGE_SPEC(DiskZone, FIELD(DiskZone, path, String), FIELD(DiskZone, label, String),
             FIELD(DiskZone, staging, Bool), FIELD(DiskZone, enabled, Bool))

MESSAGE_SPEC(Disk, FIELD(Disk, mount, String), FIELD(Disk, device, String), FIELD(Disk, fs, String),
             FIELD(Disk, total_bytes, UInt64), FIELD(Disk, free_bytes, UInt64),
             FIELD(Disk, used_bytes, UInt64), FIELD(Disk, low, Bool), FIELD(Disk, torrents, UInt32),
             FIELD(Disk, labels, RepeatedString),
             NESTED(Disk, zones, RepeatedMessage, DiskZone, append_element))

MESSAGE_SPEC(ImportTorrentEntry, FIELD(ImportTorrentEntry, name, String),
             FIELD(ImportTorrentEntry, info_hash, String),
             FIELD(ImportTorrentEntry, total_bytes, UInt64),
             FIELD(ImportTorrentEntry, label, String),
             FIELD(ImportTorrentEntry, already_present, Bool))

MESSAGE_SPEC(ImportOutcome, FIELD(ImportOutcome, name, String),
             FIELD(ImportOutcome, info_hash, String), FIELD(ImportOutcome, status, String),
             FIELD(ImportOutcome, detail, String))

MESSAGE_SPEC(AutoAddDirStatus, FIELD(AutoAddDirStatus, path, String),
             FIELD(AutoAddDirStatus, enabled, Bool), FIELD(AutoAddDirStatus, label, String),
             FIELD(AutoAddDirStatus, move_to, String), FIELD(AutoAddDirStatus, pending, UInt32),
             FIELD(AutoAddDirStatus, added, UInt32), FIELD(AutoAddDirStatus, duplicates, UInt32),
             FIELD(AutoAddDirStatus, invalid, UInt32), FIELD(AutoAddDirStatus, last_error, String),
             FIELD(AutoAddDirStatus, last_scan_unix, UInt64),
             FIELD(AutoAddDirStatus, deferred, UInt32))

MESSAGE_SPEC(RssFeed, FIELD(RssFeed, url, String), FIELD(RssFeed, label, String),
             FIELD(RssFeed, last_poll, UInt64), FIELD(RssFeed, error, String),
             FIELD(RssFeed, added, UInt64), FIELD(RssFeed, seen, UInt64))

MESSAGE_SPEC(RssPreviewItem, FIELD(RssPreviewItem, title, String),
             FIELD(RssPreviewItem, torrent_url, String), FIELD(RssPreviewItem, matched, Bool),
             FIELD(RssPreviewItem, reason, String))

MESSAGE_SPEC(HookRun, FIELD(HookRun, event, String), FIELD(HookRun, torrent_id, UInt64),
             FIELD(HookRun, torrent_name, String), FIELD(HookRun, command, String),
             FIELD(HookRun, succeeded, Bool), FIELD(HookRun, exit_code, Int32),
             FIELD(HookRun, timed_out, Bool), FIELD(HookRun, duration_ms, UInt64),
             FIELD(HookRun, stdout, String), FIELD(HookRun, stderr, String),
             FIELD(HookRun, at_unix, UInt64))

// ---- Requests ----

EMPTY_SPEC(GetStatusRequest)
EMPTY_SPEC(GetStatsRequest)
EMPTY_SPEC(GetConfigRequest)
EMPTY_SPEC(GetDisksRequest)
EMPTY_SPEC(ListLabelsRequest)
EMPTY_SPEC(GetAutoAddStatusRequest)
EMPTY_SPEC(GetRssStatusRequest)
EMPTY_SPEC(GetNotificationStatusRequest)
EMPTY_SPEC(SendTestNotificationRequest)
EMPTY_SPEC(RefreshBlocklistRequest)

MESSAGE_SPEC(PauseTorrentRequest, FIELD(PauseTorrentRequest, id, UInt64))
MESSAGE_SPEC(ResumeTorrentRequest, FIELD(ResumeTorrentRequest, id, UInt64))
MESSAGE_SPEC(RecheckTorrentRequest, FIELD(RecheckTorrentRequest, id, UInt64))
MESSAGE_SPEC(GetTorrentFilesRequest, FIELD(GetTorrentFilesRequest, id, UInt64))
MESSAGE_SPEC(GetTorrentPeersRequest, FIELD(GetTorrentPeersRequest, id, UInt64))
MESSAGE_SPEC(GetTorrentTrackersRequest, FIELD(GetTorrentTrackersRequest, id, UInt64))
MESSAGE_SPEC(GetWebSeedsRequest, FIELD(GetWebSeedsRequest, id, UInt64))
MESSAGE_SPEC(GetHookStatusRequest, FIELD(GetHookStatusRequest, limit, UInt32))

MESSAGE_SPEC(RemoveTorrentRequest, FIELD(RemoveTorrentRequest, id, UInt64),
             FIELD(RemoveTorrentRequest, delete_data, Bool))
MESSAGE_SPEC(SetSequentialRequest, FIELD(SetSequentialRequest, id, UInt64),
             FIELD(SetSequentialRequest, enabled, Bool))
MESSAGE_SPEC(SetSuperSeedingRequest, FIELD(SetSuperSeedingRequest, id, UInt64),
             FIELD(SetSuperSeedingRequest, enabled, Bool))

MESSAGE_SPEC(AddTrackerRequest, FIELD(AddTrackerRequest, id, UInt64),
             FIELD(AddTrackerRequest, url, String))
MESSAGE_SPEC(RemoveTrackerRequest, FIELD(RemoveTrackerRequest, id, UInt64),
             FIELD(RemoveTrackerRequest, url, String))
MESSAGE_SPEC(SetTorrentLabelRequest, FIELD(SetTorrentLabelRequest, id, UInt64),
             FIELD(SetTorrentLabelRequest, label, String))

MESSAGE_SPEC(DeleteLabelRequest, FIELD(DeleteLabelRequest, name, String))
MESSAGE_SPEC(ScanAutoAddRequest, FIELD(ScanAutoAddRequest, path, String))

MESSAGE_SPEC(CreateLabelRequest,
             (FieldSpec{"label", Kind::Message,
                        static_cast<std::uint32_t>(offsetof(CreateLabelRequest, label)),
                        &spec_of<Label>()}))
MESSAGE_SPEC(UpdateLabelRequest,
             (FieldSpec{"label", Kind::Message,
                        static_cast<std::uint32_t>(offsetof(UpdateLabelRequest, label)),
                        &spec_of<Label>()}))

MESSAGE_SPEC(ListTorrentsRequest, FIELD(ListTorrentsRequest, search, String),
             FIELD(ListTorrentsRequest, sort, Int32), FIELD(ListTorrentsRequest, descending, Bool),
             FIELD(ListTorrentsRequest, offset, UInt32), FIELD(ListTorrentsRequest, limit, UInt32),
             FIELD(ListTorrentsRequest, state, Int32), FIELD(ListTorrentsRequest, label, String))

MESSAGE_SPEC(AddTorrentRequest, FIELD(AddTorrentRequest, name, String),
             FIELD(AddTorrentRequest, metainfo, Bytes), FIELD(AddTorrentRequest, save_path, String),
             FIELD(AddTorrentRequest, spare_number, UInt64),
             FIELD(AddTorrentRequest, label, String), FIELD(AddTorrentRequest, spare_text, String),
             FIELD(AddTorrentRequest, spare_flag, Bool))

MESSAGE_SPEC(CreateTorrentRequest, FIELD(CreateTorrentRequest, path, String),
             FIELD(CreateTorrentRequest, spare_number, UInt32),
             FIELD(CreateTorrentRequest, spare_list, RepeatedString))

MESSAGE_SPEC(MoveTorrentRequest, FIELD(MoveTorrentRequest, id, UInt64),
             FIELD(MoveTorrentRequest, direction, Int32))

MESSAGE_SPEC(SetConfigRequest, FIELD(SetConfigRequest, toml, String),
             FIELD(SetConfigRequest, expected_revision, UInt64))

MESSAGE_SPEC(SetWebSeedsRequest, FIELD(SetWebSeedsRequest, id, UInt64),
             FIELD(SetWebSeedsRequest, urls, RepeatedString))

MESSAGE_SPEC(RenameTorrentFileRequest, FIELD(RenameTorrentFileRequest, id, UInt64),
             FIELD(RenameTorrentFileRequest, file_index, UInt32),
             FIELD(RenameTorrentFileRequest, new_name, String))

MESSAGE_SPEC(SetFilePrioritiesRequest, FIELD(SetFilePrioritiesRequest, id, UInt64),
             FIELD(SetFilePrioritiesRequest, priorities, PackedInt32))

MESSAGE_SPEC(ImportPreviewRequest, FIELD(ImportPreviewRequest, source, String),
             FIELD(ImportPreviewRequest, state_dir, String),
             FIELD(ImportPreviewRequest, plugin_config_dir, String))

MESSAGE_SPEC(ImportStateRequest, FIELD(ImportStateRequest, source, String),
             FIELD(ImportStateRequest, state_dir, String),
             FIELD(ImportStateRequest, plugin_config_dir, String),
             FIELD(ImportStateRequest, add_paused, Bool))

MESSAGE_SPEC(PreviewRssFeedRequest, FIELD(PreviewRssFeedRequest, url, String),
             FIELD(PreviewRssFeedRequest, filter, String))

// ---- Responses ----

EMPTY_SPEC(EmptyResponse)

MESSAGE_SPEC(ListTorrentsResponse,
             NESTED(ListTorrentsResponse, torrents, RepeatedMessage, Torrent, append_element),
             FIELD(ListTorrentsResponse, total, UInt32))

MESSAGE_SPEC(AddTorrentResponse, FIELD(AddTorrentResponse, id, UInt64),
             FIELD(AddTorrentResponse, duplicate, Bool))

MESSAGE_SPEC(CreateTorrentResponse, FIELD(CreateTorrentResponse, metainfo, Bytes),
             FIELD(CreateTorrentResponse, infohash, String))

MESSAGE_SPEC(SetTorrentLabelResponse, FIELD(SetTorrentLabelResponse, label, String))

MESSAGE_SPEC(GetTorrentFilesResponse,
             NESTED(GetTorrentFilesResponse, files, RepeatedMessage, TorrentFile, append_element))
MESSAGE_SPEC(RenameTorrentFileResponse,
             NESTED(RenameTorrentFileResponse, files, RepeatedMessage, TorrentFile, append_element))
MESSAGE_SPEC(SetFilePrioritiesResponse,
             NESTED(SetFilePrioritiesResponse, files, RepeatedMessage, TorrentFile, append_element))

MESSAGE_SPEC(GetTorrentPeersResponse,
             NESTED(GetTorrentPeersResponse, peers, RepeatedMessage, TorrentPeer, append_element))

MESSAGE_SPEC(GetTorrentTrackersResponse, NESTED(GetTorrentTrackersResponse, trackers,
                                                RepeatedMessage, TorrentTracker, append_element))

MESSAGE_SPEC(GetWebSeedsResponse, FIELD(GetWebSeedsResponse, urls, RepeatedString))
MESSAGE_SPEC(SetWebSeedsResponse, FIELD(SetWebSeedsResponse, urls, RepeatedString))

MESSAGE_SPEC(
    GetStatusResponse, FIELD(GetStatusResponse, torrent_count, UInt32),
    FIELD(GetStatusResponse, download_rate, UInt64), FIELD(GetStatusResponse, upload_rate, UInt64),
    FIELD(GetStatusResponse, free_space_bytes, UInt64),
    FIELD(GetStatusResponse, downloading_count, UInt32),
    FIELD(GetStatusResponse, seeding_count, UInt32), FIELD(GetStatusResponse, queued_count, UInt32),
    FIELD(GetStatusResponse, paused_count, UInt32), FIELD(GetStatusResponse, error_count, UInt32),
    FIELD(GetStatusResponse, checking_count, UInt32),
    FIELD(GetStatusResponse, active_count, UInt32), FIELD(GetStatusResponse, moving_count, UInt32),
    FIELD(GetStatusResponse, scheduler_enabled, Bool),
    FIELD(GetStatusResponse, scheduler_level, String),
    FIELD(GetStatusResponse, scheduler_next_unix, UInt64),
    FIELD(GetStatusResponse, blocklist_ranges, UInt32),
    FIELD(GetStatusResponse, blocklist_refreshed_unix, UInt64),
    FIELD(GetStatusResponse, blocklist_error, String))

MESSAGE_SPEC(
    GetStatsResponse, FIELD(GetStatsResponse, downloaded_bytes, UInt64),
    FIELD(GetStatsResponse, uploaded_bytes, UInt64), FIELD(GetStatsResponse, ratio, Float),
    FIELD(GetStatsResponse, torrent_count, UInt32),
    FIELD(GetStatsResponse, downloading_count, UInt32),
    FIELD(GetStatsResponse, seeding_count, UInt32), FIELD(GetStatsResponse, queued_count, UInt32),
    FIELD(GetStatsResponse, paused_count, UInt32), FIELD(GetStatsResponse, checking_count, UInt32),
    FIELD(GetStatsResponse, error_count, UInt32), FIELD(GetStatsResponse, moving_count, UInt32),
    FIELD(GetStatsResponse, peers, UInt64), FIELD(GetStatsResponse, uptime_secs, Int64),
    FIELD(GetStatsResponse, download_rate, UInt64), FIELD(GetStatsResponse, upload_rate, UInt64))

MESSAGE_SPEC(GetConfigResponse, FIELD(GetConfigResponse, toml, String),
             FIELD(GetConfigResponse, revision, UInt64),
             FIELD(GetConfigResponse, env_locked, RepeatedString))

MESSAGE_SPEC(SetConfigResponse, FIELD(SetConfigResponse, revision, UInt64))

MESSAGE_SPEC(GetDisksResponse,
             NESTED(GetDisksResponse, disks, RepeatedMessage, Disk, append_element),
             FIELD(GetDisksResponse, unknown, RepeatedString),
             FIELD(GetDisksResponse, total_free_bytes, UInt64),
             FIELD(GetDisksResponse, min_free_bytes, UInt64),
             FIELD(GetDisksResponse, margin_bytes, UInt64), FIELD(GetDisksResponse, enabled, Bool))

MESSAGE_SPEC(LabelResponse, NESTED(LabelResponse, label, OptionalMessage, Label, ensure_present))

MESSAGE_SPEC(ListLabelsResponse,
             NESTED(ListLabelsResponse, labels, RepeatedMessage, LabelEntry, append_element))

MESSAGE_SPEC(DeleteLabelResponse, FIELD(DeleteLabelResponse, removed, Bool),
             FIELD(DeleteLabelResponse, cleared_assignments, UInt32))

MESSAGE_SPEC(ImportPreviewResponse,
             NESTED(ImportPreviewResponse, torrents, RepeatedMessage, ImportTorrentEntry,
                    append_element),
             FIELD(ImportPreviewResponse, labels, RepeatedString),
             FIELD(ImportPreviewResponse, warnings, RepeatedString),
             FIELD(ImportPreviewResponse, present, UInt32))

MESSAGE_SPEC(ImportStateResponse,
             NESTED(ImportStateResponse, outcomes, RepeatedMessage, ImportOutcome, append_element),
             FIELD(ImportStateResponse, added, UInt32), FIELD(ImportStateResponse, skipped, UInt32),
             FIELD(ImportStateResponse, failed, UInt32),
             FIELD(ImportStateResponse, warnings, RepeatedString))

MESSAGE_SPEC(ScanAutoAddResponse, FIELD(ScanAutoAddResponse, added, UInt32),
             FIELD(ScanAutoAddResponse, duplicates, UInt32),
             FIELD(ScanAutoAddResponse, failed, UInt32),
             FIELD(ScanAutoAddResponse, invalid, UInt32),
             FIELD(ScanAutoAddResponse, deferred, UInt32))

MESSAGE_SPEC(GetAutoAddStatusResponse, NESTED(GetAutoAddStatusResponse, dirs, RepeatedMessage,
                                              AutoAddDirStatus, append_element))

MESSAGE_SPEC(GetRssStatusResponse,
             NESTED(GetRssStatusResponse, feeds, RepeatedMessage, RssFeed, append_element))

MESSAGE_SPEC(PreviewRssFeedResponse,
             NESTED(PreviewRssFeedResponse, items, RepeatedMessage, RssPreviewItem, append_element),
             FIELD(PreviewRssFeedResponse, total, UInt32))

MESSAGE_SPEC(GetHookStatusResponse, FIELD(GetHookStatusResponse, pending, UInt32),
             NESTED(GetHookStatusResponse, runs, RepeatedMessage, HookRun, append_element))

MESSAGE_SPEC(RefreshBlocklistResponse, FIELD(RefreshBlocklistResponse, ranges, UInt32),
             FIELD(RefreshBlocklistResponse, refreshed_unix, UInt64),
             FIELD(RefreshBlocklistResponse, errors, RepeatedString))

MESSAGE_SPEC(SendTestNotificationResponse, FIELD(SendTestNotificationResponse, queued, UInt32))

MESSAGE_SPEC(GetNotificationStatusResponse, FIELD(GetNotificationStatusResponse, pending, UInt32),
             FIELD(GetNotificationStatusResponse, dead, UInt32),
             FIELD(GetNotificationStatusResponse, channels, UInt32))

#undef FIELD
#undef NESTED
#undef MESSAGE_SPEC
#undef EMPTY_SPEC

// ---- Field access ----

template <class T>
T load(const void* base, std::uint32_t offset) {
    // Copying the bytes allows a member to be read as another type of the same size, such as a
    // float or an enum as a 32-bit number, which a cast pointer could not do without breaking the
    // aliasing rules.
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(T));
    return value;
}

// The counterpart of load. It writes sizeof(T) bytes, so T has to be as wide as the member;
// read_field passes a uint32 for the UInt32, Int32 and Float kinds and a bool for Bool.
template <class T>
void store(void* base, std::uint32_t offset, T value) {
    std::memcpy(static_cast<char*>(base) + offset, &value, sizeof(T));
}

// For strings and vectors, which cannot be copied as raw bytes. T has to be the member's exact
// type, since the result is a live reference to it.
template <class T>
T& member(void* base, std::uint32_t offset) {
    return *reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

template <class T>
const T& member(const void* base, std::uint32_t offset) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(base) + offset);
}

// ---- Writing ----

std::size_t varint_len(std::uint64_t value) {
    // Starts at 1 because even the value 0 takes one byte.
    std::size_t n = 1;
    // Each further group of seven bits costs a byte. For 300 the loop runs once, leaving 300 >> 7
    // = 2, so the length is 2; the largest 64-bit value needs 10.
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// Writes the low seven bits first and sets the top bit on each byte except the last: 300 becomes
// AC 02. There is no bounds check, so the caller has to have reserved varint_len(value) bytes.
char* put_varint(char* p, std::uint64_t value) {
    while (value >= 0x80) {
        *p++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<char>(value);
    return p;
}

// The index counts from 0 and the field number from 1. The low three bits hold the wire type, so a
// string at index 0 gets the key (1 << 3) | 2 = 0A.
char* put_key(char* p, std::size_t index, WireType wire) {
    return put_varint(
        p, (static_cast<std::uint64_t>(index + 1) << 3) | static_cast<std::uint64_t>(wire));
}

// The wire type can be left out, as it fills three bits that the shift has already made room for.
// Indexes 0 to 14 take one byte; index 15 is field 16, whose key starts at 128 and takes two.
std::size_t key_len(std::size_t index) {
    return varint_len((index + 1) << 3);
}

// Goes through int64 so that the sign fills the upper half: -1 becomes 2^64 - 1 and takes ten
// bytes. Going through uint32 would give 4294967295, which a reader of 64-bit values would take
// for a positive number.
std::uint64_t sign_widen(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

std::size_t message_len(const MessageSpec& spec, const void* base);

// Zeros count as well, one byte each, so 0, 4, 7 gives 3. Leaving them out would shift the later
// entries.
std::size_t packed_payload_len(const std::vector<std::int32_t>& values) {
    std::size_t n = 0;
    for (std::int32_t v : values)
        n += varint_len(sign_widen(v));
    return n;
}

// Counts the exact bytes that write_message will produce. The two switches have to agree case by
// case, because append_message reserves this much and the writer does not check for room.
std::size_t message_len(const MessageSpec& spec, const void* base) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        const FieldSpec& f = spec.fields[i];
        const std::size_t key = key_len(i);
        switch (f.kind) {
            case Kind::UInt64:
            case Kind::Int64:
                // Int64 is read as unsigned too; the bits are the same and so is the varint. A
                // zero adds nothing, as the reader's default already stands for it.
                if (auto v = load<std::uint64_t>(base, f.offset))
                    total += key + varint_len(v);
                break;
            case Kind::UInt32:
                if (auto v = load<std::uint32_t>(base, f.offset))
                    total += key + varint_len(v);
                break;
            case Kind::Int32:
                if (auto v = load<std::int32_t>(base, f.offset)) {
                    total += key + varint_len(sign_widen(v));
                }
                break;
            case Kind::Bool:
                if (load<bool>(base, f.offset))
                    total += key + 1;
                break;
            case Kind::Float:
                // Tests the bits and not the number, so 0.0 is left out but -0.0, whose bits are
                // 80000000, is written and keeps its sign.
                if (load<std::uint32_t>(base, f.offset) != 0)
                    total += key + 4;
                break;
            case Kind::String:
            case Kind::Bytes: {
                const auto& s = member<std::string>(base, f.offset);
                if (!s.empty())
                    total += key + varint_len(s.size()) + s.size();
                break;
            }
            case Kind::RepeatedString:
                // No test for empty strings here: an empty entry still takes its key and a zero
                // length, otherwise the list would arrive shorter.
                for (const auto& s : member<std::vector<std::string>>(base, f.offset)) {
                    total += key + varint_len(s.size()) + s.size();
                }
                break;
            case Kind::PackedInt32: {
                const auto& values = member<std::vector<std::int32_t>>(base, f.offset);
                if (!values.empty()) {
                    // The length prefix is itself a varint, so the payload has to be measured
                    // before the size of its prefix is known.
                    const std::size_t payload = packed_payload_len(values);
                    total += key + varint_len(payload) + payload;
                }
                break;
            }
            case Kind::Message: {
                // The nested record lies inside the parent, so its address is the field's address.
                // It is counted even when it is empty: a CreateLabelRequest with a default label
                // is the two bytes 0A 00.
                const std::size_t inner =
                    message_len(*f.nested, static_cast<const char*>(base) + f.offset);
                total += key + varint_len(inner) + inner;
                break;
            }
            case Kind::OptionalMessage:
            case Kind::RepeatedMessage:
                break;  // no request carries these
        }
    }
    return total;
}

// Writes key, length and raw bytes, also for an empty string; whether an empty one should be
// written is decided by the caller, differently for single and repeated strings.
char* put_bytes(char* p, std::size_t index, const std::string& s) {
    p = put_key(p, index, WireType::LengthDelimited);
    p = put_varint(p, s.size());
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// Writes the fields in ascending number order and returns the position just past the last byte.
// The memory at p has to hold message_len(spec, base) bytes, and the record must not change
// between measuring and writing.
char* write_message(const MessageSpec& spec, const void* base, char* p) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        const FieldSpec& f = spec.fields[i];
        switch (f.kind) {
            case Kind::UInt64:
            case Kind::Int64:
                if (auto v = load<std::uint64_t>(base, f.offset)) {
                    p = put_varint(put_key(p, i, WireType::Varint), v);
                }
                break;
            case Kind::UInt32:
                if (auto v = load<std::uint32_t>(base, f.offset)) {
                    p = put_varint(put_key(p, i, WireType::Varint), v);
                }
                break;
            case Kind::Int32:
                if (auto v = load<std::int32_t>(base, f.offset)) {
                    p = put_varint(put_key(p, i, WireType::Varint), sign_widen(v));
                }
                break;
            case Kind::Bool:
                if (load<bool>(base, f.offset)) {
                    p = put_key(p, i, WireType::Varint);
                    *p++ = 1;
                }
                break;
            case Kind::Float:
                if (const auto bits = load<std::uint32_t>(base, f.offset)) {
                    p = put_key(p, i, WireType::ThirtyTwoBit);
                    // Shifting sends the lowest byte first on a machine of either byte order: 1.0
                    // has the bits 3F800000 and is written as 00 00 80 3F.
                    for (int b = 0; b < 4; ++b)
                        *p++ = static_cast<char>(bits >> (8 * b));
                }
                break;
            case Kind::String:
            case Kind::Bytes: {
                const auto& s = member<std::string>(base, f.offset);
                if (!s.empty())
                    p = put_bytes(p, i, s);
                break;
            }
            case Kind::RepeatedString:
                for (const auto& s : member<std::vector<std::string>>(base, f.offset)) {
                    p = put_bytes(p, i, s);
                }
                break;
            case Kind::PackedInt32: {
                const auto& values = member<std::vector<std::int32_t>>(base, f.offset);
                if (!values.empty()) {
                    p = put_key(p, i, WireType::LengthDelimited);
                    // The length stands in front of the numbers, so it is worked out again here
                    // before any of them is written.
                    p = put_varint(p, packed_payload_len(values));
                    for (std::int32_t v : values)
                        p = put_varint(p, sign_widen(v));
                }
                break;
            }
            case Kind::Message: {
                const void* inner = static_cast<const char*>(base) + f.offset;
                p = put_key(p, i, WireType::LengthDelimited);
                // Nested lengths are not remembered from the first pass, so the label is measured
                // again. With one level of nesting in the requests this costs one extra walk over
                // a small record.
                p = put_varint(p, message_len(*f.nested, inner));
                p = write_message(*f.nested, inner, p);
                break;
            }
            case Kind::OptionalMessage:
            case Kind::RepeatedMessage:
                // Writes nothing, to match message_len, which counts nothing for these kinds.
                // Supporting them for a request means changing both functions together.
                break;
        }
    }
    return p;
}

// Measures first, grows the string once and then writes straight into it. What out already holds
// stays in front of the message.
void append_message(const MessageSpec& spec, const void* base, std::string& out) {
    const std::size_t len = message_len(spec, base);
    if (len == 0)
        return;
    const std::size_t start = out.size();
    // Resizing may move the string's storage, so data() is taken after this call and the start is
    // kept as an index, not as a pointer.
    out.resize(start + len);
    write_message(spec, base, out.data() + start);
}

// ---- Reading ----

// Reads with the rules of the daemon's own decoder: every read is bounded by the end of the
// whole input, and a nested message checks its declared length only once its last field ends.
class Reader {
  public:
    // Keeps pointers into the caller's bytes without copying them, so the input has to outlive the
    // reader. Bytes are handled as unsigned to keep comparisons such as < 0x80 free of sign
    // trouble.
    Reader(const char* begin, const char* end)
        : p_(reinterpret_cast<const std::uint8_t*>(begin)),
          end_(reinterpret_cast<const std::uint8_t*>(end)) {}

    // Reads fields until the input is used up, so empty input succeeds and leaves the record as it
    // was. After a failure the record keeps the fields read up to that point.
    bool read_message(const MessageSpec& spec, void* base, int depth) {
        while (p_ < end_) {
            if (!read_field(spec, base, depth))
                return false;
        }
        return true;
    }

    // Worth reading after a false result. It is a plain reference so that read_into can move the
    // path out.
    DecodeError& error() { return error_; }

  private:
    // Returns false so that a caller can record the fault and leave in one statement. The path and
    // the two wire types are left alone; they are filled in elsewhere.
    bool fail(DecodeErrorKind kind, std::uint64_t value = 0) {
        error_.kind = kind;
        error_.value = value;
        return false;
    }

    // Called while the calls unwind, so the innermost field is added first. A bad name in a label
    // list gives Label.name, then LabelEntry.label, then ListLabelsResponse.labels, and text()
    // prints them in that order.
    bool fail_with_path(const MessageSpec& spec, const FieldSpec& field) {
        error_.path.emplace_back(spec.name, field.name);
        return false;
    }

    bool varint(std::uint64_t& value) {
        // Values below 128, which include the keys of fields 1 to 15, end within their first byte
        // and avoid the loop.
        if (p_ < end_ && *p_ < 0x80) {
            value = *p_++;
            return true;
        }
        return varint_slow(value);
    }

    bool varint_slow(std::uint64_t& value) {
        std::uint64_t result = 0;
        const std::size_t available = static_cast<std::size_t>(end_ - p_);
        // A 64-bit number needs at most ten groups of seven bits, so no varint is followed
        // further, nor past the end of the input.
        const std::size_t limit = available < 10 ? available : 10;
        for (std::size_t i = 0; i < limit; ++i) {
            const std::uint8_t byte = p_[i];
            // Each byte adds seven bits above the earlier ones: AC 02 gives 44 + (2 << 7) = 300.
            result |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80) {
                // Nine bytes cover 63 bits, which leaves one bit for the tenth. A larger last byte
                // would not fit in 64 bits and is refused instead of being cut off.
                if (i == 9 && byte > 1)
                    return fail(DecodeErrorKind::InvalidVarint);
                // Position and value change together and on success alone, so a failed read
                // consumes nothing.
                p_ += i + 1;
                value = result;
                return true;
            }
        }
        // Reached when the input ends in the middle of a number and also when ten bytes have all
        // asked for another; both are reported as the same fault.
        return fail(DecodeErrorKind::InvalidVarint);
    }

    bool key(std::uint64_t& number, WireType& wire) {
        std::uint64_t k;
        if (!varint(k))
            return false;
        // Checked on the full 64 bits before the key is split, so an oversized key is reported
        // with its value. After this test the field number is at most 2^29 - 1.
        if (k > 0xFFFFFFFFu)
            return fail(DecodeErrorKind::InvalidKeyValue, k);
        const std::uint64_t w = k & 7;
        // Three bits can hold 6 and 7, which name no wire type. Refusing them here keeps the cast
        // below within the enum.
        if (w > 5)
            return fail(DecodeErrorKind::InvalidWireTypeValue, w);
        number = k >> 3;
        // Field numbers start at 1. read_field subtracts 1 to get an index, so a 0 let through
        // would wrap around to a huge one.
        if (number == 0)
            return fail(DecodeErrorKind::InvalidTagValue);
        wire = static_cast<WireType>(w);
        return true;
    }

    bool length(std::size_t& len) {
        std::uint64_t v;
        if (!varint(v))
            return false;
        // Compared as 64-bit numbers before narrowing, so a huge length cannot wrap into a small
        // one. Once this passes, the caller can read len bytes from p_.
        if (v > static_cast<std::uint64_t>(end_ - p_)) {
            return fail(DecodeErrorKind::BufferUnderflow);
        }
        len = static_cast<std::size_t>(v);
        return true;
    }

    // Replaces what out held, so the last occurrence of a single string field wins. The check runs
    // before the assignment, which leaves out untouched when the text is not UTF-8.
    bool text(std::string& out, bool check_utf8) {
        std::size_t len;
        if (!length(len))
            return false;
        const char* data = reinterpret_cast<const char*>(p_);
        if (check_utf8 && !is_valid_utf8(std::string_view(data, len))) {
            return fail(DecodeErrorKind::InvalidStringValue);
        }
        out.assign(data, len);
        p_ += len;
        return true;
    }

    bool read_field(const MessageSpec& spec, void* base, int depth) {
        std::uint64_t number;
        WireType wire;
        // No path entry for a broken key, since it is not known which field it would have been.
        // The enclosing fields still add theirs.
        if (!key(number, wire))
            return false;
        // A number above the table belongs to a field this client does not know. Stepping over it
        // lets a daemon with more fields be read by this code.
        if (number > spec.fields.size())
            return skip(number, wire, depth);
        const FieldSpec& f = spec.fields[number - 1];
        const WireType expected = wire_type_of(f.kind);
        // A known field with another wire type is an error and is not skipped. A Torrent.id sent
        // as a string is reported as "Torrent.id: ListTorrentsResponse.torrents: invalid wire
        // type: LengthDelimited (expected Varint)".
        if (wire != expected) {
            error_.actual = wire;
            error_.expected = expected;
            fail(DecodeErrorKind::InvalidWireType);
            return fail_with_path(spec, f);
        }
        bool ok = true;
        switch (f.kind) {
            case Kind::UInt64:
            case Kind::Int64: {
                std::uint64_t v;
                // Stored as unsigned bits for both kinds; in an int64 member the same bits read as
                // the signed value.
                if ((ok = varint(v)))
                    store(base, f.offset, v);
                break;
            }
            case Kind::UInt32:
            case Kind::Int32: {
                std::uint64_t v;
                // Keeping the low 32 bits undoes the widening of negative numbers: -1 arrives as
                // ten bytes, is cut to FFFFFFFF and reads as -1 in an int32 member.
                if ((ok = varint(v)))
                    store(base, f.offset, static_cast<std::uint32_t>(v));
                break;
            }
            case Kind::Bool: {
                std::uint64_t v;
                // Any value but 0 counts as true. Comparing first means a real bool is stored,
                // never a byte such as 2 that no bool may hold.
                if ((ok = varint(v)))
                    store(base, f.offset, v != 0);
                break;
            }
            case Kind::Float:
                if (end_ - p_ < 4) {
                    ok = fail(DecodeErrorKind::BufferUnderflow);
                } else {
                    // Put together by shifts, so the result does not depend on the machine's byte
                    // order, and widened first so that the top byte is not shifted into a sign
                    // bit.
                    const std::uint32_t bits = static_cast<std::uint32_t>(p_[0]) |
                                               static_cast<std::uint32_t>(p_[1]) << 8 |
                                               static_cast<std::uint32_t>(p_[2]) << 16 |
                                               static_cast<std::uint32_t>(p_[3]) << 24;
                    store(base, f.offset, bits);
                    p_ += 4;
                }
                break;
            case Kind::String:
                ok = text(member<std::string>(base, f.offset), true);
                break;
            case Kind::Bytes:
                ok = text(member<std::string>(base, f.offset), false);
                break;
            case Kind::RepeatedString:
                // The entry is appended before its text is read, so after a failure the list ends
                // with an empty string.
                ok = text(member<std::vector<std::string>>(base, f.offset).emplace_back(), true);
                break;
            case Kind::OptionalMessage:
            case Kind::RepeatedMessage:
            case Kind::Message:
                ok = nested(f, static_cast<char*>(base) + f.offset, depth);
                break;
            case Kind::PackedInt32:
                ok = skip(number, wire, depth);  // no response carries packed numbers
                break;
        }
        // Covers the faults met inside the cases above; the wire type mismatch has already added
        // its own path entry and returned.
        if (!ok)
            return fail_with_path(spec, f);
        return true;
    }

    // Fills a nested record from a length and that many bytes of fields. Scalars missing from the
    // bytes keep what the record already had, which is what turns a second occurrence of an
    // optional record into a merge.
    bool nested(const FieldSpec& f, void* field, int depth) {
        std::size_t len;
        if (!length(len))
            return false;
        const std::uint8_t* limit = p_ + len;
        // Asked for after the length has been accepted, so a bad length creates no record. A
        // length of 0 still gets here, which is how 0A 00 yields a present record with defaults.
        void* record = f.kind == Kind::Message ? field : f.slot(field);
        while (p_ < limit) {
            // The lower depth matters to unknown fields, as skip() is what tests it. Known nesting
            // is bounded by the tables, none of which refers back to itself.
            if (!read_field(*f.nested, record, depth - 1))
                return false;
        }
        // A field may run past the declared end because its own checks look at the whole input.
        // With a declared length of 3 and an inner string of 7 bytes in all, p_ ends 4 bytes too
        // far and the message is refused here.
        if (p_ != limit)
            return fail(DecodeErrorKind::DelimitedLengthExceeded);
        return true;
    }

    // Steps over one unknown field whose key has been read. Fixed sizes and lengths are gathered
    // in len and consumed at the end, while varints and groups move the position themselves and
    // leave len at 0.
    bool skip(std::uint64_t number, WireType wire, int depth) {
        // Tested before the wire type, so even a plain number is refused once the allowance is
        // used up. Groups call this function again for each inner field, and the limit keeps
        // deeply nested input from exhausting the stack.
        if (depth <= 0)
            return fail(DecodeErrorKind::RecursionLimitReached);
        std::size_t len = 0;
        switch (wire) {
            case WireType::Varint: {
                std::uint64_t ignored;
                if (!varint(ignored))
                    return false;
                break;
            }
            case WireType::SixtyFourBit:
                len = 8;
                break;
            case WireType::ThirtyTwoBit:
                len = 4;
                break;
            case WireType::LengthDelimited:
                if (!length(len))
                    return false;
                break;
            case WireType::StartGroup:
                // A group has no length, so the way to find its end is to skip field after field
                // until an end key turns up. Running out of input inside it fails in key().
                while (true) {
                    std::uint64_t inner_number;
                    WireType inner_wire;
                    if (!key(inner_number, inner_wire))
                        return false;
                    if (inner_wire == WireType::EndGroup) {
                        // The end key has to carry the number of the group it closes; groups may
                        // nest but not overlap.
                        if (inner_number != number) {
                            return fail(DecodeErrorKind::UnexpectedEndGroupTag);
                        }
                        break;
                    }
                    if (!skip(inner_number, inner_wire, depth - 1))
                        return false;
                }
                break;
            case WireType::EndGroup:
                // The loop above takes the end key of an open group before calling skip(), so one
                // that arrives here closes nothing.
                return fail(DecodeErrorKind::UnexpectedEndGroupTag);
        }
        // Guards the fixed sizes; a length-delimited field has already passed the same test in
        // length().
        if (len > static_cast<std::size_t>(end_ - p_)) {
            return fail(DecodeErrorKind::BufferUnderflow);
        }
        p_ += len;
        return true;
    }

    // The next unread byte. It moves forward alone and never past end_, which keeps the
    // subtraction end_ - p_ from going negative.
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    DecodeError error_;
};

// The skipping allowance at the top of every response.
constexpr int kTopDepth = 100;

// An empty result means success. The error is moved out because the reader, with the path it
// gathered, ends with this function.
std::optional<DecodeError> read_into(const MessageSpec& spec, std::string_view bytes, void* base) {
    Reader reader(bytes.data(), bytes.data() + bytes.size());
    if (reader.read_message(spec, base, kTopDepth))
        return std::nullopt;
    return std::move(reader.error());
}

// The names appear in the text of a wire type mismatch, so changing one changes the message that
// callers see.
std::string_view wire_type_name(WireType wire) {
    switch (wire) {
        case WireType::Varint:
            return "Varint";
        case WireType::SixtyFourBit:
            return "SixtyFourBit";
        case WireType::LengthDelimited:
            return "LengthDelimited";
        case WireType::StartGroup:
            return "StartGroup";
        case WireType::EndGroup:
            return "EndGroup";
        case WireType::ThirtyTwoBit:
            return "ThirtyTwoBit";
    }
    return "Unknown";
}

}  // namespace

// Builds the prefix, then the path from the innermost field outwards, then the fault. The number
// in value is printed for the two kinds whose fail() call passes one.
std::string DecodeError::text() const {
    std::string out = "failed to decode Protobuf message: ";
    for (const auto& [message, field] : path) {
        out.append(message);
        out.push_back('.');
        out.append(field);
        out.append(": ");
    }
    switch (kind) {
        case DecodeErrorKind::InvalidVarint:
            out += "invalid varint";
            break;
        case DecodeErrorKind::RecursionLimitReached:
            out += "recursion limit reached";
            break;
        case DecodeErrorKind::InvalidWireTypeValue:
            out += "invalid wire type value: " + std::to_string(value);
            break;
        case DecodeErrorKind::InvalidKeyValue:
            out += "invalid key value: " + std::to_string(value);
            break;
        // The 0 is fixed text, since this fault is raised for field number 0 alone.
        case DecodeErrorKind::InvalidTagValue:
            out += "invalid tag value: 0";
            break;
        case DecodeErrorKind::InvalidWireType:
            out += "invalid wire type: ";
            out += wire_type_name(actual);
            out += " (expected ";
            out += wire_type_name(expected);
            out += ")";
            break;
        case DecodeErrorKind::BufferUnderflow:
            out += "buffer underflow";
            break;
        case DecodeErrorKind::DelimitedLengthExceeded:
            out += "delimited length exceeded";
            break;
        case DecodeErrorKind::UnexpectedEndGroupTag:
            out += "unexpected end group tag";
            break;
        case DecodeErrorKind::InvalidStringValue:
            out += "invalid string value: data is not UTF-8 encoded";
            break;
    }
    return out;
}

// The length without any framing, worked out by walking the request once. It equals the number of
// bytes encode() appends.
template <class Request>
std::size_t encoded_len(const Request& request) {
    return message_len(spec_of<Request>(), &request);
}

// Appends to out and does not clear it. A request whose fields are all left out adds nothing,
// which is a valid encoding and not a failure.
template <class Request>
void encode(const Request& request, std::string& out) {
    append_message(spec_of<Request>(), &request, out);
}

// Reads into out as it is: absent fields keep their old values and repeated fields grow, so pass a
// fresh record for a plain decode. On an error out may be partly filled.
template <class Response>
std::optional<DecodeError> decode_into(std::string_view bytes, Response& out) {
    return read_into(spec_of<Response>(), bytes, &out);
}

// The template bodies are in this source file, so other files can link only to the types
// instantiated here. The operation list works for requests because each appears once; response
// types repeat in it, so the readers below are listed by name and a new response type has to be
// added there.
#define QUILLET_INSTANTIATE_CODEC(op, Req, Resp)       \
    template std::size_t encoded_len<Req>(const Req&); \
    template void encode<Req>(const Req&, std::string&);
QUILLET_OPERATIONS(QUILLET_INSTANTIATE_CODEC)
#undef QUILLET_INSTANTIATE_CODEC

#define QUILLET_INSTANTIATE_READER(Resp) \
    template std::optional<DecodeError> decode_into<Resp>(std::string_view, Resp&);
QUILLET_INSTANTIATE_READER(EmptyResponse)
QUILLET_INSTANTIATE_READER(ListTorrentsResponse)
QUILLET_INSTANTIATE_READER(AddTorrentResponse)
QUILLET_INSTANTIATE_READER(CreateTorrentResponse)
QUILLET_INSTANTIATE_READER(SetTorrentLabelResponse)
QUILLET_INSTANTIATE_READER(GetTorrentFilesResponse)
QUILLET_INSTANTIATE_READER(RenameTorrentFileResponse)
QUILLET_INSTANTIATE_READER(SetFilePrioritiesResponse)
QUILLET_INSTANTIATE_READER(GetTorrentPeersResponse)
QUILLET_INSTANTIATE_READER(GetTorrentTrackersResponse)
QUILLET_INSTANTIATE_READER(GetWebSeedsResponse)
QUILLET_INSTANTIATE_READER(SetWebSeedsResponse)
QUILLET_INSTANTIATE_READER(GetStatusResponse)
QUILLET_INSTANTIATE_READER(GetStatsResponse)
QUILLET_INSTANTIATE_READER(GetConfigResponse)
QUILLET_INSTANTIATE_READER(SetConfigResponse)
QUILLET_INSTANTIATE_READER(GetDisksResponse)
QUILLET_INSTANTIATE_READER(LabelResponse)
QUILLET_INSTANTIATE_READER(ListLabelsResponse)
QUILLET_INSTANTIATE_READER(DeleteLabelResponse)
QUILLET_INSTANTIATE_READER(ImportPreviewResponse)
QUILLET_INSTANTIATE_READER(ImportStateResponse)
QUILLET_INSTANTIATE_READER(ScanAutoAddResponse)
QUILLET_INSTANTIATE_READER(GetAutoAddStatusResponse)
QUILLET_INSTANTIATE_READER(GetRssStatusResponse)
QUILLET_INSTANTIATE_READER(PreviewRssFeedResponse)
QUILLET_INSTANTIATE_READER(GetHookStatusResponse)
QUILLET_INSTANTIATE_READER(RefreshBlocklistResponse)
QUILLET_INSTANTIATE_READER(SendTestNotificationResponse)
QUILLET_INSTANTIATE_READER(GetNotificationStatusResponse)
#undef QUILLET_INSTANTIATE_READER

// ---- Named encoders ----

std::size_t label_encoded_len(const Label& label) {
    // Measures the label alone, without the key and length that wrap it in a request. A label with
    // just the name "tv" gives 4, while the request around it takes 6 bytes.
    return message_len(kLabelSpec, &label);
}

// UpdateLabelRequest has the same single field at number 1, so these bytes serve for both
// operations. The label is copied into the temporary request.
void encode_label_request(const Label& label, std::string& out) {
    encode(CreateLabelRequest{label}, out);
}
// Fits the requests with an id at field 1 and a flag at field 2: RemoveTorrent, SetSequential and
// SetSuperSeeding. Id 5 with true gives 08 05 10 01, and with false 08 05.
void encode_id_flag_request(std::uint64_t id, bool flag, std::string& out) {
    encode(RemoveTorrentRequest{id, flag}, out);
}
// AddTracker, RemoveTracker and SetTorrentLabel share this layout, an id at field 1 and a string
// at field 2. The text is copied, as the record owns its string.
void encode_id_text_request(std::uint64_t id, std::string_view text, std::string& out) {
    encode(AddTrackerRequest{id, std::string(text)}, out);
}
// Serves DeleteLabel and ScanAutoAdd, whose one field is a string at number 1. Empty text appends
// nothing to out.
void encode_text_request(std::string_view text, std::string& out) {
    encode(DeleteLabelRequest{std::string(text)}, out);
}
// A limit of 0 appends nothing, the same as a request without a limit.
void encode_limit_request(std::uint32_t limit, std::string& out) {
    encode(GetHookStatusRequest{limit}, out);
}

// Gives each remaining request layout an ordinary function, so a caller needs neither the template
// nor a type argument. A changed field table reaches these functions without an edit here.
#define QUILLET_NAMED_ENCODER(name, Req)              \
    void name(const Req& request, std::string& out) { \
        encode(request, out);                         \
    }
QUILLET_NAMED_ENCODER(encode_list_torrents_request, ListTorrentsRequest)
QUILLET_NAMED_ENCODER(encode_add_torrent_request, AddTorrentRequest)
QUILLET_NAMED_ENCODER(encode_create_torrent_request, CreateTorrentRequest)
QUILLET_NAMED_ENCODER(encode_move_torrent_request, MoveTorrentRequest)
QUILLET_NAMED_ENCODER(encode_set_config_request, SetConfigRequest)
QUILLET_NAMED_ENCODER(encode_set_web_seeds_request, SetWebSeedsRequest)
QUILLET_NAMED_ENCODER(encode_rename_torrent_file_request, RenameTorrentFileRequest)
QUILLET_NAMED_ENCODER(encode_set_file_priorities_request, SetFilePrioritiesRequest)
QUILLET_NAMED_ENCODER(encode_import_preview_request, ImportPreviewRequest)
QUILLET_NAMED_ENCODER(encode_import_state_request, ImportStateRequest)
QUILLET_NAMED_ENCODER(encode_preview_rss_feed_request, PreviewRssFeedRequest)
#undef QUILLET_NAMED_ENCODER

}  // namespace quillet
