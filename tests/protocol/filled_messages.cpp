// Messages with every field filled, as libprotobuf messages and as our records.
#include "filled_messages.hpp"

#include <google/protobuf/descriptor.h>

#include <gtest/gtest.h>

#include "quillet/protocol/codec.hpp"
#include "quillet/protocol/service.hpp"
#include "quillet/v1/quillet.pb.h"

namespace quillet::testing {
namespace {

namespace pb = google::protobuf;

// Values that need every varint byte, a sign, or UTF-8 beyond ASCII; distinct per field and salt.
std::uint64_t u64(int field, int salt) {
    // Bit 56 is set, so the varint takes nine bytes of seven bits each. Field 2 with salt 1 gives
    // 2^56 + 2001; salts below 1000 cannot run into the next field's values.
    return (1ull << 56) + field * 1000 + salt;
}
// Sets the top bit, so the varint takes five bytes and a reader that went through a signed 32-bit
// type would show a negative number.
std::uint32_t u32(int field, int salt) {
    return 0x80000000u + field * 1000 + salt;
}
// Negative for the field numbers and salts used here: field 2 with salt 1 gives -2002. A plain
// protobuf int32 is sign-extended to 64 bits, so such a value takes ten varint bytes, which a
// codec that stops at 32 bits would get wrong.
std::int32_t i32(int field, int salt) {
    return -(field * 1000 + salt) - 1;
}
// Lies below the 32-bit range, so a truncated read cannot give the same value. The 64-bit literal
// matters, because shifting a plain int by 40 would be undefined.
std::int64_t i64(int field, int salt) {
    return -(std::int64_t{1} << 40) - field * 1000 - salt;
}
// Adds eighths and a quarter to a small whole number, which a float holds exactly, so the tests
// can compare with == and need no tolerance. Field 3 with salt 1 gives 3 + 0.125 + 0.25 = 3.375.
float f32(int field, int salt) {
    return static_cast<float>(field) + salt / 8.0f + 0.25f;
}
// Starts with a readable tag, so a mismatch shows where the value came from: field 2, salt 1,
// element 0 begins with "f2s1e0". The element differs only inside repeated fields.
std::string str(int field, int salt, int element = 0) {
    // A \x escape swallows every hex digit after it, so a character from 0 to 9 or a to f placed
    // directly behind one of these would change the byte.
    return "f" + std::to_string(field) + "s" + std::to_string(salt) + "e" +
           std::to_string(element) + " \xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91 \xF0\x9F\x90\xA7";
}
// For bytes fields only. The tail is not valid UTF-8, which a protobuf string field must be.
std::string raw(int field, int salt) {
    // The length of 3 is needed because the literal contains a zero byte; without it the string
    // would end after the first byte.
    return str(field, salt) + std::string("\xFF\x00\xFE", 3);
}
// Gives the two elements that fill() adds to a repeated string field, in the same order and with
// the same element numbers.
std::vector<std::string> strs(int field, int salt) {
    return {str(field, salt, 0), str(field, salt, 1)};
}
// Derives the salt of a nested message from its parent's, so values differ by depth and position.
// Salt 1 gives 11 and 12 for the two elements, and 11 in turn gives 111 and 112. A singular nested
// message uses element 0, the same salt as a first repeated element.
int child(int salt, int element = 0) {
    return salt * 10 + 1 + element;
}

// Walks the descriptor through reflection and sets each field to a value derived from its number,
// its type and the salt, going down into nested messages. A field added to the schema is therefore
// filled without a change here, and the matching record builder below must then set it too. The
// recursion ends only because the messages do not contain themselves; a self-referencing type
// would never finish.
void fill(pb::Message& m, int salt) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldDescriptor* f = d->field(i);
        // The field number, not the loop index, feeds the value helpers. The record builders below
        // pass the same numbers, so reordering declarations in the schema changes nothing.
        const int n = f->number();
        if (f->is_repeated()) {
            // Two elements are enough to show that order is kept and that a reader appends instead
            // of overwriting. strs(), files() and two() produce the same count.
            for (int e = 0; e < 2; ++e) {
                switch (f->cpp_type()) {
                    case pb::FieldDescriptor::CPPTYPE_STRING:
                        r->AddString(&m, f, str(n, salt, e));
                        break;
                    case pb::FieldDescriptor::CPPTYPE_INT32:
                        // Here the element shifts the salt, since i32() has no element argument.
                        // Field 2 with salt 1 gives -2002 and then -2003, which is what the
                        // SetFilePrioritiesRequest case lists.
                        r->AddInt32(&m, f, i32(n, salt + e));
                        break;
                    case pb::FieldDescriptor::CPPTYPE_MESSAGE:
                        // AddMessage returns a pointer to the new element, which stays owned by
                        // the parent, so filling it in place is all that is needed.
                        fill(*r->AddMessage(&m, f), child(salt, e));
                        break;
                    default:
                        // Does not stop the walk: the element stays unadded and the failure is
                        // recorded for each of the two rounds. A new repeated type needs a case
                        // here and the same values in the record builders.
                        ADD_FAILURE() << "no filler for repeated " << f->full_name();
                }
            }
            continue;
        }
        switch (f->cpp_type()) {
            case pb::FieldDescriptor::CPPTYPE_UINT64:
                r->SetUInt64(&m, f, u64(n, salt));
                break;
            case pb::FieldDescriptor::CPPTYPE_INT64:
                r->SetInt64(&m, f, i64(n, salt));
                break;
            case pb::FieldDescriptor::CPPTYPE_UINT32:
                r->SetUInt32(&m, f, u32(n, salt));
                break;
            case pb::FieldDescriptor::CPPTYPE_INT32:
                r->SetInt32(&m, f, i32(n, salt));
                break;
            case pb::FieldDescriptor::CPPTYPE_BOOL:
                // True is the only value that differs from the default; a false could not be told
                // from a field that was never read.
                r->SetBool(&m, f, true);
                break;
            case pb::FieldDescriptor::CPPTYPE_FLOAT:
                r->SetFloat(&m, f, f32(n, salt));
                break;
            case pb::FieldDescriptor::CPPTYPE_STRING:
                // Protobuf reports string and bytes under the same C++ type, so the declared type
                // decides whether the value may hold bytes that are not UTF-8.
                r->SetString(
                    &m, f,
                    f->type() == pb::FieldDescriptor::TYPE_BYTES ? raw(n, salt) : str(n, salt));
                break;
            case pb::FieldDescriptor::CPPTYPE_MESSAGE:
                // MutableMessage creates the submessage and marks it present. The salt matches the
                // child(s) that the record builders pass for a singular nested record.
                fill(*r->MutableMessage(&m, f), child(salt));
                break;
            default:
                // Enum and double fields, among others, end up here. The test fails but the rest
                // of the message is still filled.
                ADD_FAILURE() << "no filler for " << f->full_name();
        }
    }
}

// ---- Our records, filled the same way ----

Torrent torrent(int s) {
    // The number passed to each helper is the field's protobuf number and the helper follows its
    // schema type; both have to agree with what fill() picks, or the comparison fails. The
    // designators must also stay in the order in which the struct declares its members.
    return {.id = u64(1, s),
            .name = str(2, s),
            .total_bytes = u64(3, s),
            .state = static_cast<TorrentState>(i32(4, s)),
            .progress = f32(5, s),
            .download_rate = u64(6, s),
            .upload_rate = u64(7, s),
            .error = str(8, s),
            .seeds = u32(9, s),
            .peers = u32(10, s),
            .eta_seconds = u32(11, s),
            .save_path = str(12, s),
            .queue_position = i32(13, s),
            .infohash = str(14, s),
            .pause_reasons = u32(15, s),
            .label = str(16, s),
            .sequential = true,
            .super_seeding = true};
}

TorrentFile torrent_file(int s) {
    return {.path = str(1, s), .size = u64(2, s), .progress = f32(3, s), .priority = i32(4, s)};
}

// Takes the salt of the enclosing response and derives the element salts itself, so callers pass s
// and not child(s). Three responses share this list because their files field gets the same salt
// and the element values depend on nothing else.
std::vector<TorrentFile> files(int s) {
    return {torrent_file(child(s, 0)), torrent_file(child(s, 1))};
}

// Built with an element salt such as 11, which two() supplies; passing the response's own salt
// would give values that fill() never writes there.
TorrentPeer peer(int s) {
    return {.endpoint = str(1, s),
            .client = str(2, s),
            .progress = f32(3, s),
            .download_rate = u64(4, s),
            .upload_rate = u64(5, s)};
}

// Seeds and leechers go through i32() and so are negative, unlike the unsigned seeds and peers of
// a torrent. This checks that the sign survives decoding.
TorrentTracker tracker(int s) {
    return {.url = str(1, s),
            .status = str(2, s),
            .seeds = i32(3, s),
            .leechers = i32(4, s),
            .message = str(5, s),
            .next_announce = u32(6, s),
            .fails = u32(7, s)};
}

// Used in requests as well as responses, so it checks both directions of the codec. The caller
// passes the label's own salt: child(s) when the label sits directly in a message.
Label label(int s) {
    return {.name = str(1, s),
            .color = str(2, s),
            .move_completed_path = str(3, s),
            .download_rate_limit = u64(4, s),
            .upload_rate_limit = u64(5, s),
            .connections_limit = u32(6, s),
            .upload_slots_limit = u32(7, s),
            .match_trackers = strs(8, s),
            .match_name = str(9, s)};
}

// Sits one level down and holds a record another level down. With entry salt 11 the count is built
// from 11, while the label is built from child(11) = 111.
LabelEntry label_entry(int s) {
    return {.label = label(child(s)), .torrent_count = u32(2, s)};
}

// Both flags are true, so a mix-up between the two would not show here; the strings carry the
// field numbers that tell members apart.
DiskZone zone(int s) {
    return {.path = str(1, s), .label = str(2, s), .staging = true, .enabled = true};
}

// Mixes a list of strings with a list of records: labels keep the disk's own salt and vary by
// element, while zones take child salts. Disk salt 11 gives zones with salts 111 and 112.
Disk disk(int s) {
    return {.mount = str(1, s),
            .device = str(2, s),
            .fs = str(3, s),
            .total_bytes = u64(4, s),
            .free_bytes = u64(5, s),
            .used_bytes = u64(6, s),
            .low = true,
            .torrents = u32(8, s),
            .labels = strs(9, s),
            .zones = {zone(child(s, 0)), zone(child(s, 1))}};
}

// The closing flag has no helper call, as fill() sets bools to true whatever their number or salt.
ImportTorrentEntry import_entry(int s) {
    return {.name = str(1, s),
            .info_hash = str(2, s),
            .total_bytes = u64(3, s),
            .label = str(4, s),
            .already_present = true};
}

// Four strings in a row would hide a swapped pair if they were equal; the field number in each tag
// keeps them distinct.
ImportOutcome import_outcome(int s) {
    return {.name = str(1, s), .info_hash = str(2, s), .status = str(3, s), .detail = str(4, s)};
}

// The helper numbers go from 1 to 3 because the bool between them takes no number here.
// Renumbering the later ones to close the gap would break the match with fill().
AutoAddDirStatus watch_dir(int s) {
    return {.path = str(1, s),
            .enabled = true,
            .label = str(3, s),
            .move_to = str(4, s),
            .pending = u32(5, s),
            .added = u32(6, s),
            .duplicates = u32(7, s),
            .invalid = u32(8, s),
            .last_error = str(9, s),
            .last_scan_unix = u64(10, s),
            .deferred = u32(11, s)};
}

// The 64-bit counters differ only in their low digits: with salt 11, added is 2^56 + 5011 and seen
// is 2^56 + 6011, so reading one into the other is caught.
RssFeed feed(int s) {
    return {.url = str(1, s),
            .label = str(2, s),
            .last_poll = u64(3, s),
            .error = str(4, s),
            .added = u64(5, s),
            .seen = u64(6, s)};
}

// The reason uses number 4 and not 3, as the bool before it holds a place in the numbering without
// naming it.
RssPreviewItem preview_item(int s) {
    return {.title = str(1, s), .torrent_url = str(2, s), .matched = true, .reason = str(4, s)};
}

// Covers a negative exit code, -6012 for salt 11, next to unsigned values and two flags that skip
// a number in the helper calls.
HookRun hook_run(int s) {
    return {.event = str(1, s),
            .torrent_id = u64(2, s),
            .torrent_name = str(3, s),
            .command = str(4, s),
            .succeeded = true,
            .exit_code = i32(6, s),
            .timed_out = true,
            .duration_ms = u64(8, s),
            .stdout = str(9, s),
            .stderr = str(10, s),
            .at_unix = u64(11, s)};
}

// Builds the two elements of a repeated message field, with the salts fill() gives them:
// two(torrent, 1) is torrent(11) followed by torrent(12). The element type is deduced from the
// builder, which must be a plain function taking one int.
template <class T>
std::vector<T> two(T (*make)(int), int s) {
    return {make(child(s, 0)), make(child(s, 1))};
}

// The top-level salt of the records in the maps below. It has to equal the salt filled_proto()
// uses when it is called with a name alone, as response() does; otherwise no record with fields
// would match its message.
constexpr int kSalt = 1;

// Makes a map entry that encodes the record only when called, so the size check runs inside a test
// and is reported there. The record is copied into the closure, which outlives this call inside a
// static map.
template <class Request>
std::pair<const std::string, std::function<std::string()>> request(const char* name,
                                                                   Request value) {
    return {name, [value] {
                std::string out = encode_to_string(value);
                // The announced length and the bytes written come from separate calls, and a
                // caller that sizes a buffer or a length prefix from the first needs them to
                // agree.
                EXPECT_EQ(out.size(), encoded_len(value)) << Rpc<Request>::path;
                return out;
            }};
}

// Makes a map entry that lets libprotobuf write the filled message, decodes those bytes with our
// codec and compares the result with the expected record. The name selects the schema message and
// the template argument our type, so one record type can serve several messages.
template <class Response>
std::pair<const std::string, std::function<void()>> response(std::string name, Response expected) {
    return {name, [name, expected] {
                const std::string bytes = filled_proto(name)->SerializeAsString();
                auto ours = decode<Response>(bytes);
                // Fatal, because the next line dereferences the result. ASSERT macros need a
                // function that returns void, which is why these closures return nothing.
                ASSERT_TRUE(ours.ok()) << name << ": " << ours.error();
                EXPECT_TRUE(*ours == expected) << name;
            }};
}

// Makes a map entry that feeds the same bytes to both decoders and classifies the outcome. The
// bytes may be malformed, so nothing is asserted; the caller decides which outcomes are
// acceptable.
template <class Response>
std::pair<const std::string, std::function<ReadComparison(const std::string&)>> differential(
    std::string name) {
    return {name, [name](const std::string& bytes) -> ReadComparison {
                auto ours = decode<Response>(bytes);
                // Kept as text up front because several outcomes below carry it; it is empty when
                // our decoder succeeded.
                const std::string our_error = ours.ok() ? std::string() : ours.error();
                auto theirs = empty_proto(name);
                if (!theirs->ParseFromString(bytes)) {
                    // With libprotobuf refusing the input there is no value to compare, so only
                    // our own success or failure picks the outcome.
                    return {ours.ok() ? ReadAgreement::OnlyOursRead : ReadAgreement::BothFailed,
                            our_error};
                }
                if (!ours.ok())
                    return {ReadAgreement::OnlyOursFailed, our_error};
                // libprotobuf's message cannot be compared with our record directly, so it is
                // written out again and read by our codec. Rewriting puts known fields in number
                // order and merges repeated occurrences of a singular field, so two encodings of
                // the same content compare equal.
                auto canonical = decode<Response>(theirs->SerializeAsString());
                // A failure to read libprotobuf's own output counts as a difference too; the check
                // comes first so that a failed result is not dereferenced.
                if (!canonical.ok() || !(*canonical == *ours))
                    return {ReadAgreement::Differ, ""};
                return {ReadAgreement::BothRead, ""};
            }};
}

}  // namespace

std::unique_ptr<pb::Message> empty_proto(const std::string& name) {
    // Referencing one generated type keeps the generated descriptors linked in.
    static const bool linked = v1::Torrent::descriptor() != nullptr;
    (void)linked;
    // Callers pass the bare message name and the package is added here, so an already qualified
    // name would not be found.
    const pb::Descriptor* d =
        pb::DescriptorPool::generated_pool()->FindMessageTypeByName("quillet.v1." + name);
    if (d == nullptr) {
        ADD_FAILURE() << "no message quillet.v1." << name;
        // Hands back a valid message instead of null, since callers such as filled_proto()
        // dereference the result at once. The test is already marked as failed by then.
        return std::make_unique<v1::PauseTorrentResponse>();
    }
    // The prototype belongs to the factory and must not be freed; New() makes a separate empty
    // message, which the returned pointer owns.
    return std::unique_ptr<pb::Message>(
        pb::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

// Gives equal content for the same name and salt, which lets the tests build the message again
// instead of sharing one. An unknown name records a failure and fills the fallback message.
std::unique_ptr<pb::Message> filled_proto(const std::string& name, int salt) {
    auto m = empty_proto(name);
    fill(*m, salt);
    return m;
}

// Keyed by the request type name that the operation table uses. A new request needs an entry here,
// or the cross-check fails at its lookup. A repeated key would be dropped silently, as a map keeps
// the first of two equal keys.
const std::map<std::string, std::function<std::string()>>& encoded_filled_requests() {
    const int s = kSalt;
    // Built once, on the first call, and kept for the rest of the run, so the returned reference
    // stays valid. Requests listed with empty braces must encode to the same bytes as their filled
    // message; a field added to one in the schema makes that comparison fail.
    static const std::map<std::string, std::function<std::string()>> cases = {
        request("GetStatusRequest", GetStatusRequest{}),
        request("GetStatsRequest", GetStatsRequest{}),
        request("GetConfigRequest", GetConfigRequest{}),
        request("GetDisksRequest", GetDisksRequest{}),
        request("ListLabelsRequest", ListLabelsRequest{}),
        request("GetAutoAddStatusRequest", GetAutoAddStatusRequest{}),
        request("GetRssStatusRequest", GetRssStatusRequest{}),
        request("GetNotificationStatusRequest", GetNotificationStatusRequest{}),
        request("SendTestNotificationRequest", SendTestNotificationRequest{}),
        request("RefreshBlocklistRequest", RefreshBlocklistRequest{}),
        request("PauseTorrentRequest", PauseTorrentRequest{u64(1, s)}),
        request("ResumeTorrentRequest", ResumeTorrentRequest{u64(1, s)}),
        request("RecheckTorrentRequest", RecheckTorrentRequest{u64(1, s)}),
        request("GetTorrentFilesRequest", GetTorrentFilesRequest{u64(1, s)}),
        request("GetTorrentPeersRequest", GetTorrentPeersRequest{u64(1, s)}),
        request("GetTorrentTrackersRequest", GetTorrentTrackersRequest{u64(1, s)}),
        request("GetWebSeedsRequest", GetWebSeedsRequest{u64(1, s)}),
        request("GetHookStatusRequest", GetHookStatusRequest{u32(1, s)}),
        request("RemoveTorrentRequest", RemoveTorrentRequest{.id = u64(1, s), .delete_data = true}),
        request("SetSequentialRequest", SetSequentialRequest{.id = u64(1, s), .enabled = true}),
        request("SetSuperSeedingRequest", SetSuperSeedingRequest{.id = u64(1, s), .enabled = true}),
        request("AddTrackerRequest", AddTrackerRequest{.id = u64(1, s), .url = str(2, s)}),
        request("RemoveTrackerRequest", RemoveTrackerRequest{.id = u64(1, s), .url = str(2, s)}),
        request("SetTorrentLabelRequest",
                SetTorrentLabelRequest{.id = u64(1, s), .label = str(2, s)}),
        request("DeleteLabelRequest", DeleteLabelRequest{.name = str(1, s)}),
        request("ScanAutoAddRequest", ScanAutoAddRequest{.path = str(1, s)}),
        request("CreateLabelRequest", CreateLabelRequest{.label = label(child(s))}),
        request("UpdateLabelRequest", UpdateLabelRequest{.label = label(child(s))}),
        request("ListTorrentsRequest",
                ListTorrentsRequest{.search = str(1, s),
                                    .sort = static_cast<SortField>(i32(2, s)),
                                    .descending = true,
                                    .offset = u32(4, s),
                                    .limit = u32(5, s),
                                    .state = i32(6, s),
                                    .label = str(7, s)}),
        request("AddTorrentRequest", AddTorrentRequest{.name = str(1, s),
                                                       .metainfo = raw(2, s),
                                                       .save_path = str(3, s),
                                                       .spare_number = u64(4, s),
                                                       .label = str(5, s),
                                                       .spare_text = str(6, s),
                                                       .spare_flag = true}),
        request("CreateTorrentRequest",
                CreateTorrentRequest{
                    .path = str(1, s), .spare_number = u32(2, s), .spare_list = strs(3, s)}),
        request("MoveTorrentRequest",
                MoveTorrentRequest{.id = u64(1, s),
                                   .direction = static_cast<QueueDirection>(i32(2, s))}),
        request("SetConfigRequest",
                SetConfigRequest{.toml = str(1, s), .expected_revision = u64(2, s)}),
        request("SetWebSeedsRequest", SetWebSeedsRequest{.id = u64(1, s), .urls = strs(2, s)}),
        request("RenameTorrentFileRequest",
                RenameTorrentFileRequest{
                    .id = u64(1, s), .file_index = u32(2, s), .new_name = str(3, s)}),
        request(
            "SetFilePrioritiesRequest",
            SetFilePrioritiesRequest{.id = u64(1, s), .priorities = {i32(2, s), i32(2, s + 1)}}),
        request("ImportPreviewRequest",
                ImportPreviewRequest{
                    .source = str(1, s), .state_dir = str(2, s), .plugin_config_dir = str(3, s)}),
        request("ImportStateRequest", ImportStateRequest{.source = str(1, s),
                                                         .state_dir = str(2, s),
                                                         .plugin_config_dir = str(3, s),
                                                         .add_paused = true}),
        request("PreviewRssFeedRequest",
                PreviewRssFeedRequest{.url = str(1, s), .filter = str(2, s)}),
    };
    return cases;
}

// Keyed by response type name, with one closure per message that runs the whole check when called.
// Several names use EmptyResponse, which expects nothing from the bytes; a field added to one of
// those messages is not described by that record.
const std::map<std::string, std::function<void()>>& filled_response_checks() {
    const int s = kSalt;
    // Nested records receive s through two() or files(), which derive the child salts, while a
    // single nested label needs child(s) written out. Passing s directly to label() would build
    // values for salt 1 where the message holds those for salt 11.
    static const std::map<std::string, std::function<void()>> cases = {
        response("PauseTorrentResponse", EmptyResponse{}),
        response("ResumeTorrentResponse", EmptyResponse{}),
        response("RemoveTorrentResponse", EmptyResponse{}),
        response("RecheckTorrentResponse", EmptyResponse{}),
        response("MoveTorrentResponse", EmptyResponse{}),
        response("SetSequentialResponse", EmptyResponse{}),
        response("SetSuperSeedingResponse", EmptyResponse{}),
        response("AddTrackerResponse", EmptyResponse{}),
        response("RemoveTrackerResponse", EmptyResponse{}),
        response("ListTorrentsResponse",
                 ListTorrentsResponse{.torrents = two(torrent, s), .total = u32(2, s)}),
        response("AddTorrentResponse", AddTorrentResponse{.id = u64(1, s), .duplicate = true}),
        response("CreateTorrentResponse",
                 CreateTorrentResponse{.metainfo = raw(1, s), .infohash = str(2, s)}),
        response("SetTorrentLabelResponse", SetTorrentLabelResponse{.label = str(1, s)}),
        response("GetTorrentFilesResponse", GetTorrentFilesResponse{.files = files(s)}),
        response("RenameTorrentFileResponse", RenameTorrentFileResponse{.files = files(s)}),
        response("SetFilePrioritiesResponse", SetFilePrioritiesResponse{.files = files(s)}),
        response("GetTorrentPeersResponse", GetTorrentPeersResponse{.peers = two(peer, s)}),
        response("GetTorrentTrackersResponse",
                 GetTorrentTrackersResponse{.trackers = two(tracker, s)}),
        response("GetWebSeedsResponse", GetWebSeedsResponse{.urls = strs(1, s)}),
        response("SetWebSeedsResponse", SetWebSeedsResponse{.urls = strs(1, s)}),
        response("GetStatusResponse", GetStatusResponse{.torrent_count = u32(1, s),
                                                        .download_rate = u64(2, s),
                                                        .upload_rate = u64(3, s),
                                                        .free_space_bytes = u64(4, s),
                                                        .downloading_count = u32(5, s),
                                                        .seeding_count = u32(6, s),
                                                        .queued_count = u32(7, s),
                                                        .paused_count = u32(8, s),
                                                        .error_count = u32(9, s),
                                                        .checking_count = u32(10, s),
                                                        .active_count = u32(11, s),
                                                        .moving_count = u32(12, s),
                                                        .scheduler_enabled = true,
                                                        .scheduler_level = str(14, s),
                                                        .scheduler_next_unix = u64(15, s),
                                                        .blocklist_ranges = u32(16, s),
                                                        .blocklist_refreshed_unix = u64(17, s),
                                                        .blocklist_error = str(18, s)}),
        response("GetStatsResponse", GetStatsResponse{.downloaded_bytes = u64(1, s),
                                                      .uploaded_bytes = u64(2, s),
                                                      .ratio = f32(3, s),
                                                      .torrent_count = u32(4, s),
                                                      .downloading_count = u32(5, s),
                                                      .seeding_count = u32(6, s),
                                                      .queued_count = u32(7, s),
                                                      .paused_count = u32(8, s),
                                                      .checking_count = u32(9, s),
                                                      .error_count = u32(10, s),
                                                      .moving_count = u32(11, s),
                                                      .peers = u64(12, s),
                                                      .uptime_secs = i64(13, s),
                                                      .download_rate = u64(14, s),
                                                      .upload_rate = u64(15, s)}),
        response(
            "GetConfigResponse",
            GetConfigResponse{.toml = str(1, s), .revision = u64(2, s), .env_locked = strs(3, s)}),
        response("SetConfigResponse", SetConfigResponse{.revision = u64(1, s)}),
        response("GetDisksResponse", GetDisksResponse{.disks = two(disk, s),
                                                      .unknown = strs(2, s),
                                                      .total_free_bytes = u64(3, s),
                                                      .min_free_bytes = u64(4, s),
                                                      .margin_bytes = u64(5, s),
                                                      .enabled = true}),
        response("LabelResponse", LabelResponse{.label = label(child(s))}),
        response("ListLabelsResponse", ListLabelsResponse{.labels = two(label_entry, s)}),
        response("DeleteLabelResponse",
                 DeleteLabelResponse{.removed = true, .cleared_assignments = u32(2, s)}),
        response("ImportPreviewResponse", ImportPreviewResponse{.torrents = two(import_entry, s),
                                                                .labels = strs(2, s),
                                                                .warnings = strs(3, s),
                                                                .present = u32(4, s)}),
        response("ImportStateResponse", ImportStateResponse{.outcomes = two(import_outcome, s),
                                                            .added = u32(2, s),
                                                            .skipped = u32(3, s),
                                                            .failed = u32(4, s),
                                                            .warnings = strs(5, s)}),
        response("ScanAutoAddResponse", ScanAutoAddResponse{.added = u32(1, s),
                                                            .duplicates = u32(2, s),
                                                            .failed = u32(3, s),
                                                            .invalid = u32(4, s),
                                                            .deferred = u32(5, s)}),
        response("GetAutoAddStatusResponse", GetAutoAddStatusResponse{.dirs = two(watch_dir, s)}),
        response("GetRssStatusResponse", GetRssStatusResponse{.feeds = two(feed, s)}),
        response("PreviewRssFeedResponse",
                 PreviewRssFeedResponse{.items = two(preview_item, s), .total = u32(2, s)}),
        response("GetHookStatusResponse",
                 GetHookStatusResponse{.pending = u32(1, s), .runs = two(hook_run, s)}),
        response("RefreshBlocklistResponse", RefreshBlocklistResponse{.ranges = u32(1, s),
                                                                      .refreshed_unix = u64(2, s),
                                                                      .errors = strs(3, s)}),
        response("SendTestNotificationResponse", SendTestNotificationResponse{.queued = u32(1, s)}),
        response("GetNotificationStatusResponse",
                 GetNotificationStatusResponse{
                     .pending = u32(1, s), .dead = u32(2, s), .channels = u32(3, s)}),
    };
    return cases;
}

// Keyed like the response checks but with fewer names; EmptyResponse, for one, has a single entry.
// Code that looks up a name has to allow for a miss. The entries take the bytes as an argument and
// hold no expected record, so no salt is involved.
const std::map<std::string, std::function<ReadComparison(const std::string&)>>&
response_differentials() {
    static const std::map<std::string, std::function<ReadComparison(const std::string&)>> cases = {
        differential<EmptyResponse>("PauseTorrentResponse"),
        differential<ListTorrentsResponse>("ListTorrentsResponse"),
        differential<AddTorrentResponse>("AddTorrentResponse"),
        differential<CreateTorrentResponse>("CreateTorrentResponse"),
        differential<SetTorrentLabelResponse>("SetTorrentLabelResponse"),
        differential<GetTorrentFilesResponse>("GetTorrentFilesResponse"),
        differential<GetTorrentPeersResponse>("GetTorrentPeersResponse"),
        differential<GetTorrentTrackersResponse>("GetTorrentTrackersResponse"),
        differential<GetWebSeedsResponse>("GetWebSeedsResponse"),
        differential<GetStatusResponse>("GetStatusResponse"),
        differential<GetStatsResponse>("GetStatsResponse"),
        differential<GetConfigResponse>("GetConfigResponse"),
        differential<SetConfigResponse>("SetConfigResponse"),
        differential<GetDisksResponse>("GetDisksResponse"),
        differential<LabelResponse>("LabelResponse"),
        differential<ListLabelsResponse>("ListLabelsResponse"),
        differential<DeleteLabelResponse>("DeleteLabelResponse"),
        differential<ImportPreviewResponse>("ImportPreviewResponse"),
        differential<ImportStateResponse>("ImportStateResponse"),
        differential<ScanAutoAddResponse>("ScanAutoAddResponse"),
        differential<GetAutoAddStatusResponse>("GetAutoAddStatusResponse"),
        differential<GetRssStatusResponse>("GetRssStatusResponse"),
        differential<PreviewRssFeedResponse>("PreviewRssFeedResponse"),
        differential<GetHookStatusResponse>("GetHookStatusResponse"),
        differential<RefreshBlocklistResponse>("RefreshBlocklistResponse"),
        differential<SendTestNotificationResponse>("SendTestNotificationResponse"),
        differential<GetNotificationStatusResponse>("GetNotificationStatusResponse"),
    };
    return cases;
}

}  // namespace quillet::testing
