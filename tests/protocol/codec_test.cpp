// Request bytes and response reading: the fixed byte forms, the reading rules and every error text.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "quillet/protocol/codec.hpp"
#include "quillet/protocol/frame.hpp"
#include "wire.hpp"

namespace quillet {
namespace {

using testing::hex;
using testing::key;
using testing::ld;
using testing::to_hex;
using testing::varint;
using testing::vf;

// Wraps a request of any type as a function without arguments, so that one table can hold them
// all. The request is copied into the function.
template <class Request>
std::function<std::string()> enc(Request request) {
    return [request] {
        std::string out = encode_to_string(request);
        // encoded_len has to predict the size exactly, for every request in the table.
        EXPECT_EQ(out.size(), encoded_len(request));
        return out;
    };
}

// The same for the functions that write a shape straight into a buffer.
std::function<std::string()> shape(std::function<void(std::string&)> write) {
    return [write] {
        std::string out;
        write(out);
        return out;
    };
}

TEST(RequestEncoding, BytesOfEveryShape) {
    // Sets the limit alone, yet the expected bytes are "10 06 28 64": field 2 with value 6, then
    // field 5 with 100. The default sort field is therefore not zero and is written.
    ListTorrentsRequest first_page;
    first_page.limit = 100;
    // A negative int32 is extended to 64 bits before it is written, which takes ten bytes of seven
    // bits each.
    ListTorrentsRequest negative_state = first_page;
    negative_state.state = -1;
    // 32 set bits need five bytes: four with seven bits each make 28, and the last, 0F, holds the
    // other four.
    ListTorrentsRequest last_offset = first_page;
    last_offset.offset = std::numeric_limits<std::uint32_t>::max();
    // Every field differs from its default, so all seven are written, in the order of their
    // numbers. The offset 200 becomes C8 01: its low seven bits are 48, with the continuation bit
    // C8, and 1 remains.
    ListTorrentsRequest full{"ubuntu", SortField::Name, true, 200, 100, 3, "linux"};

    Label all_default;
    Label some;
    some.name = "a";
    some.connections_limit = 3;
    // The empty entry must be written as well, as 42 00; leaving it out would change the length of
    // the list.
    some.match_trackers = {"", "t"};

    AddTorrentRequest add;
    add.name = "a";
    // The length is given because the second byte is zero, and a plain C string would end there.
    add.metainfo = std::string("\xFF\x00", 2);
    add.label = "l";

    // How id 300 becomes 08 AC 02: the key is field 1 shifted left by 3 with wire type 0, so 08.
    // 300 is 2 * 128 + 44; 44 is 2C, with the continuation bit AC, and then comes 02.
    const struct {
        const char* what;
        std::function<std::string()> bytes;
        // Single fields with a default of zero or empty are left out when they hold it, so id 0
        // gives no bytes. A nested label is written even when empty, as 0A 00. An empty priority
        // list is left out, but a priority of 0 within a list is kept, since dropping it would
        // shift those after it.
        const char* expected;
    } cases[] = {
        {"empty request", enc(GetStatusRequest{}), ""},
        {"scan with empty path", enc(ScanAutoAddRequest{}), ""},
        {"id 0", enc(GetTorrentFilesRequest{0}), ""},
        {"remove id 0 without data", enc(RemoveTorrentRequest{0, false}), ""},
        {"id 300", enc(GetTorrentFilesRequest{300}), "08 AC 02"},
        {"move down", enc(MoveTorrentRequest{5, QueueDirection::Down}), "08 05 10 02"},
        {"move up", enc(MoveTorrentRequest{5, QueueDirection::Up}), "08 05 10 01"},
        {"remove keeping data", enc(RemoveTorrentRequest{7, false}), "08 07"},
        {"remove with data", enc(RemoveTorrentRequest{7, true}), "08 07 10 01"},
        {"clear label", enc(SetTorrentLabelRequest{7, ""}), "08 07"},
        {"set label", enc(SetTorrentLabelRequest{7, "tv"}), "08 07 12 02 74 76"},
        {"first page", enc(first_page), "10 06 28 64"},
        {"int32 -1 takes ten bytes", enc(negative_state),
         "10 06 28 64 30 FF FF FF FF FF FF FF FF FF 01"},
        {"uint32 max takes five bytes", enc(last_offset), "10 06 20 FF FF FF FF 0F 28 64"},
        {"every list field", enc(full),
         "0A 06 75 62 75 6E 74 75 10 02 18 01 20 C8 01 28 64 30 03 3A 05 6C 69 6E 75 78"},
        {"web seeds with an empty entry", enc(SetWebSeedsRequest{1, {"", "ab"}}),
         "08 01 12 00 12 02 61 62"},
        {"no priorities", enc(SetFilePrioritiesRequest{1, {}}), "08 01"},
        {"packed priorities", enc(SetFilePrioritiesRequest{1, {0, 7, 4}}), "08 01 12 03 00 07 04"},
        {"packed negative priority", enc(SetFilePrioritiesRequest{1, {-1}}),
         "08 01 12 0A FF FF FF FF FF FF FF FF FF 01"},
        {"all-default label", enc(CreateLabelRequest{all_default}), "0A 00"},
        {"label fields", enc(UpdateLabelRequest{some}), "0A 0A 0A 01 61 30 03 42 00 42 01 74"},
        {"hook status", enc(GetHookStatusRequest{30}), "08 1E"},
        {"add torrent without spare fields", enc(add), "0A 01 61 12 02 FF 00 2A 01 6C"},
        {"create torrent", enc(CreateTorrentRequest{"/srv/a", 0, {}}), "0A 06 2F 73 72 76 2F 61"},
        {"set config", enc(SetConfigRequest{"x", 9}), "0A 01 78 10 09"},
        {"rename", enc(RenameTorrentFileRequest{2, 1, "b"}), "08 02 10 01 1A 01 62"},
        {"import preview", enc(ImportPreviewRequest{"deluge", "/s", ""}),
         "0A 06 64 65 6C 75 67 65 12 02 2F 73"},
        {"import state", enc(ImportStateRequest{"deluge", "/s", "/p", true}),
         "0A 06 64 65 6C 75 67 65 12 02 2F 73 1A 02 2F 70 20 01"},
        {"rss preview", enc(PreviewRssFeedRequest{"u", ""}), "0A 01 75"},
        {"id-flag shape", shape([](auto& o) { encode_id_flag_request(3, true, o); }),
         "08 03 10 01"},
        {"id-text shape", shape([](auto& o) { encode_id_text_request(3, "u", o); }),
         "08 03 12 01 75"},
        {"text shape", shape([](auto& o) { encode_text_request("", o); }), ""},
        {"label shape", shape([](auto& o) { encode_label_request(Label{}, o); }), "0A 00"},
        {"limit shape", shape([](auto& o) { encode_limit_request(30, o); }), "08 1E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_hex(c.bytes()), to_hex(hex(c.expected))) << c.what;
    }
    // The length of the body alone, without the key and length byte in front of it; the request
    // around it is 0A 00.
    EXPECT_EQ(label_encoded_len(Label{}), 0u);
    // Three bytes for the name, two for the limit, two for the empty tracker and three for "t"
    // make 10, the second 0A in the "label fields" case.
    EXPECT_EQ(label_encoded_len(some), 10u);
}

// Encoding adds to what the buffer holds and does not clear it: 78 79 is the "xy" from before, and
// the empty request adds nothing.
TEST(RequestEncoding, AppendsToTheBuffer) {
    std::string out = "xy";
    encode(MoveTorrentRequest{5, QueueDirection::Down}, out);
    encode(GetStatusRequest{}, out);
    EXPECT_EQ(to_hex(out), "78 79 08 05 10 02");
}

TEST(Frame, WrapsAndUnwrapsOneMessage) {
    // The header has five bytes: a compression flag of 0 and the length in four bytes, highest
    // first.
    EXPECT_EQ(to_hex(*frame_message(encode_to_string(GetTorrentFilesRequest{300}))),
              "00 00 00 00 03 08 AC 02");
    // An empty message still gets its header.
    EXPECT_EQ(to_hex(*frame_message(encode_to_string(GetStatusRequest{}))), "00 00 00 00 00");
    // 300 is 012C, which shows the byte order of the length. Five bytes of two digits with four
    // blanks between them make 14 characters.
    EXPECT_EQ(to_hex(*frame_message(std::string(300, 'a'))).substr(0, 14), "00 00 00 01 2C");

    const std::string body = hex("00 00 00 00 03 08 AC 02");
    auto message = unframe_message(body);
    ASSERT_TRUE(message.ok());
    EXPECT_EQ(to_hex(*message), "08 AC 02");

    // The flag is judged by its value: 1 and 2 fail with different texts though the rest of the
    // frame is the same. The other two cases are a body shorter than the header and one that
    // carries fewer bytes than it announces.
    const struct {
        const char* body;
        const char* error;
    } failures[] = {
        {"01 00 00 00 00",
         "protocol error: received message with compressed-flag but no grpc-encoding was "
         "specified"},
        {"02 00 00 00 00",
         "protocol error: received message with invalid compression flag: 2 (valid flags are 0 "
         "and 1) while receiving response with status: OK"},
        {"00 00 00", "protocol error: frame of 3 bytes is shorter than its header"},
        {"00 00 00 00 02 08", "protocol error: frame announces 2 bytes but carries 1"},
    };
    for (const auto& f : failures) {
        const std::string bytes = hex(f.body);
        auto result = unframe_message(bytes);
        ASSERT_FALSE(result.ok()) << f.body;
        EXPECT_EQ(result.error(), f.error);
    }
}

// ---- Reading ----

constexpr std::string_view kPrefix = "failed to decode Protobuf message: ";

// Hides the response type, so that one table can cover many. A successful read gives an empty
// text, a failed one its error.
template <class Response>
std::function<std::string(std::string_view)> reader() {
    return [](std::string_view bytes) -> std::string {
        auto result = decode<Response>(bytes);
        return result.ok() ? std::string() : result.error();
    };
}

// One entry of a torrent list: the given fields, length-delimited, as field 1 of the response.
std::string torrent(std::string_view fields) {
    return ld(1, fields);
}

// Opens the given number of groups, puts innermost in the middle and closes them all; wire type 3
// opens and 4 closes. Nesting may be 100 deep. At the top 100 groups pass and 101 fail; inside a
// torrent, which takes one level itself, 99 pass and 100 fail.
std::string nested_groups(int levels, std::uint32_t field, std::string_view innermost = {}) {
    std::string start, end;
    for (int i = 0; i < levels; ++i) {
        start += key(field, 3);
        end += key(field, 4);
    }
    return start + std::string(innermost) + end;
}

TEST(ResponseReading, ErrorTextsAndPaths) {
    const auto list = reader<ListTorrentsResponse>();
    const auto empty = reader<EmptyResponse>();
    const auto add = reader<AddTorrentResponse>();
    const auto stats = reader<GetStatsResponse>();
    // Nine bytes with the continuation bit set, which carry 63 bits; the cases add the rest. A
    // tenth byte has room for one bit more, so 01 is accepted, 02 is too large, and a tenth FF
    // asks for an eleventh byte.
    const std::string ten_ff = "FF FF FF FF FF FF FF FF FF";
    const struct {
        const char* what;
        std::function<std::string(std::string_view)> read;
        // Two lengths that go wrong differently: in 0A 05 08 01 the torrent claims five bytes
        // where two are left, an underflow at once. In 0A 02 08 96 01 its two bytes exist, but the
        // varint 96 01 runs one byte past them, so the length is exceeded.
        std::string bytes;
        // The path runs from the inside out, with the innermost field first and the field of the
        // response last. Faults in the key itself, such as field number 0 or wire type 7, have no
        // path, even where the field number is a known one.
        std::string error;  // after the common prefix; empty: the read succeeds
    } cases[] = {
        {"key without value", add, hex("08"), "AddTorrentResponse.id: invalid varint"},
        {"varint past ten bytes", add, hex("08 " + ten_ff + " FF 01"),
         "AddTorrentResponse.id: invalid varint"},
        {"tenth varint byte above 1", add, hex("08 " + ten_ff + " 02"),
         "AddTorrentResponse.id: invalid varint"},
        {"tenth varint byte 1", add, hex("08 " + ten_ff + " 01"), ""},
        {"field number 0", empty, hex("00"), "invalid tag value: 0"},
        {"key above 32 bits", empty, varint(1ull << 32), "invalid key value: 4294967296"},
        {"wire type 6", empty, hex("0E"), "invalid wire type value: 6"},
        {"wire type 7", list, hex("0F"), "invalid wire type value: 7"},
        {"known field, wrong wire type", list, hex("15 00 00 00 00"),
         "ListTorrentsResponse.total: invalid wire type: ThirtyTwoBit (expected Varint)"},
        {"known field as 64-bit", list, hex("11 00 00 00 00 00 00 00 00"),
         "ListTorrentsResponse.total: invalid wire type: SixtyFourBit (expected Varint)"},
        {"end group of a known field", list, hex("14"),
         "ListTorrentsResponse.total: invalid wire type: EndGroup (expected Varint)"},
        {"end group of an unknown field", list, key(20, 4), "unexpected end group tag"},
        {"group closed by another number", list, key(20, 3) + key(21, 4),
         "unexpected end group tag"},
        {"group never closed", list, key(20, 3), "invalid varint"},
        {"progress as varint", list, torrent(vf(5, 1)),
         "Torrent.progress: ListTorrentsResponse.torrents: invalid wire type: Varint "
         "(expected ThirtyTwoBit)"},
        {"torrent name not UTF-8", list, torrent(ld(2, "\xC3\x28")),
         "Torrent.name: ListTorrentsResponse.torrents: invalid string value: data is not "
         "UTF-8 encoded"},
        {"torrent ends inside its last field", list, hex("0A 02 08 96 01"),
         "ListTorrentsResponse.torrents: delimited length exceeded"},
        {"torrent longer than the body", list, hex("0A 05 08 01"),
         "ListTorrentsResponse.torrents: buffer underflow"},
        {"torrent length missing", list, hex("0A"),
         "ListTorrentsResponse.torrents: invalid varint"},
        {"string longer than the body", list, torrent(hex("12 05 61")),
         "Torrent.name: ListTorrentsResponse.torrents: buffer underflow"},
        {"string longer than everything", reader<SetTorrentLabelResponse>(), hex("0A 05 61"),
         "SetTorrentLabelResponse.label: buffer underflow"},
        {"float cut short", stats, hex("1D 00 00"), "GetStatsResponse.ratio: buffer underflow"},
        {"unknown 64-bit cut short", stats, hex("81 01 00 00 00"), "buffer underflow"},
        {"unknown 32-bit cut short", stats, hex("85 01 00"), "buffer underflow"},
        {"unknown length beyond the body", stats, hex("82 01 03 00"), "buffer underflow"},
        {"metainfo need not be UTF-8", reader<CreateTorrentResponse>(), ld(1, "\xFF\xFE"), ""},
        {"infohash must be UTF-8", reader<CreateTorrentResponse>(), ld(2, "\xFF\xFE"),
         "CreateTorrentResponse.infohash: invalid string value: data is not UTF-8 encoded"},
        {"100 nested groups at the top", list, nested_groups(100, 30), ""},
        {"101 nested groups at the top", list, nested_groups(101, 30), "recursion limit reached"},
        {"99 nested groups in a torrent", list, torrent(nested_groups(99, 30)), ""},
        // A group's close gives its allowance back: siblings start again from the same depth,
        // while a field inside the innermost group needs one more.
        {"two runs of 60 nested groups", list, nested_groups(60, 30) + nested_groups(60, 31), ""},
        {"a field inside 99 nested groups", list, nested_groups(99, 30, vf(32, 1)), ""},
        {"a field inside 100 nested groups", list, nested_groups(100, 30, vf(32, 1)),
         "recursion limit reached"},
        {"100 nested groups in a torrent", list, torrent(nested_groups(100, 30)),
         "ListTorrentsResponse.torrents: recursion limit reached"},
        {"bad zone label", reader<GetDisksResponse>(), ld(1, ld(10, ld(2, "\xFF"))),
         "DiskZone.label: Disk.zones: GetDisksResponse.disks: invalid string value: data is "
         "not UTF-8 encoded"},
        {"bad label colour in a list", reader<ListLabelsResponse>(), ld(1, ld(1, ld(2, "\x80"))),
         "Label.color: LabelEntry.label: ListLabelsResponse.labels: invalid string value: "
         "data is not UTF-8 encoded"},
        {"bad unknown disk text", reader<GetDisksResponse>(), ld(2, "\xC0\x80"),
         "GetDisksResponse.unknown: invalid string value: data is not UTF-8 encoded"},
        {"bad hook output", reader<GetHookStatusResponse>(), ld(2, ld(9, "\xED\xA0\x80")),
         "HookRun.stdout: GetHookStatusResponse.runs: invalid string value: data is not UTF-8 "
         "encoded"},
    };
    for (const auto& c : cases) {
        const std::string error = c.read(c.bytes);
        // Kept apart from the failures because a successful read has no prefix either.
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.what;
        } else {
            EXPECT_EQ(error, std::string(kPrefix) + c.error) << c.what;
        }
    }
}

// A body without bytes is a complete message in which every field has its default, not an error.
TEST(ResponseReading, EmptyBodiesAreDefaults) {
    EXPECT_EQ(*decode<ListTorrentsResponse>(""), ListTorrentsResponse{});
    EXPECT_EQ(*decode<LabelResponse>(""), LabelResponse{});
    EXPECT_EQ(*decode<ListLabelsResponse>(""), ListLabelsResponse{});
    EXPECT_TRUE(decode<EmptyResponse>("").ok());
    EXPECT_TRUE(decode<GetStatusResponse>("").ok());
}

TEST(ResponseReading, UnknownFieldsOfEveryWireTypeAreSkipped) {
    // Field 19 once in each wire type: varint, 64-bit, length-delimited, group and 32-bit. The
    // group holds fields 1 and 2, numbers that the torrent and the list use themselves, so a
    // reader that skipped just the group's opening key would store the 9 and the "x".
    const std::string unknown = vf(19, 5) + key(19, 1) + std::string(8, '\x01') + ld(19, "ab") +
                                key(19, 3) + vf(1, 9) + ld(2, "x") + key(19, 4) + key(19, 5) +
                                std::string(4, '\x02');
    // The unknown run stands before, inside and after the torrent. Inside, it follows id 7, so a
    // leak from the group would turn the id into 9.
    auto result = decode<ListTorrentsResponse>(unknown + torrent(vf(1, 7) + unknown + ld(2, "a")) +
                                               vf(2, 1) + unknown);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->torrents.size(), 1u);
    EXPECT_EQ(result->torrents[0].id, 7u);
    EXPECT_EQ(result->torrents[0].name, "a");
    EXPECT_EQ(result->total, 1u);
}

TEST(ResponseReading, FieldsInAnyOrderAndTheLastScalarWins) {
    // The total comes before and after the torrents, as 4 and then 5, and the first torrent has
    // the ids 1 and 2. Single values are replaced, while each torrent adds an entry to the list.
    auto list = decode<ListTorrentsResponse>(
        vf(2, 4) + torrent(ld(2, "first") + vf(1, 1) + vf(1, 2)) + torrent(vf(1, 3)) + vf(2, 5));
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->torrents.size(), 2u);
    EXPECT_EQ(list->torrents[0].id, 2u);
    EXPECT_EQ(list->torrents[0].name, "first");
    EXPECT_EQ(list->torrents[1].id, 3u);
    EXPECT_EQ(list->total, 5u);

    // The last value also wins for a string: "b" replaces "a" and is not added to it.
    auto files = decode<GetTorrentFilesResponse>(ld(1, ld(1, "a") + ld(1, "b") + vf(2, 9)));
    ASSERT_TRUE(files.ok()) << files.error();
    EXPECT_EQ(files->files.at(0).path, "b");
    EXPECT_EQ(files->files.at(0).size, 9u);
}

TEST(ResponseReading, NegativeAndWideVarintsKeepTheirLowBits) {
    // All 64 bits set, the ten-byte form that a negative int32 has on the wire.
    const std::string minus_one = varint(~0ull);
    // Field 9 gets 0x100000005, of which the low 32 bits leave 5. 2D is the key of field 5 as
    // 32-bit; its bytes 00 00 60 40 come lowest first, so they are 0x40600000, the float 3.5.
    auto list = decode<ListTorrentsResponse>(
        torrent(key(4, 0) + minus_one + key(13, 0) + minus_one + key(15, 0) + minus_one +
                key(9, 0) + varint(0x1'0000'0005ull) + hex("2D 00 00 60 40")));
    ASSERT_TRUE(list.ok()) << list.error();
    const Torrent& t = list->torrents.at(0);
    // Cast so that all 32 bits are compared, whatever name the value may have.
    EXPECT_EQ(static_cast<std::uint32_t>(t.state), 0xFFFFFFFFu);
    EXPECT_EQ(t.queue_position, -1);
    EXPECT_EQ(t.pause_reasons, 0xFFFFFFFFu);
    EXPECT_EQ(t.seeds, 5u);
    EXPECT_EQ(t.progress, 3.5f);

    // A bool is any non-zero varint, also one whose low 32 bits are all zero.
    auto flags = decode<ListTorrentsResponse>(torrent(vf(17, 1ull << 32) + vf(18, 1ull << 63)) +
                                              torrent(vf(17, 1ull << 32) + vf(17, 0)));
    ASSERT_TRUE(flags.ok()) << flags.error();
    EXPECT_TRUE(flags->torrents.at(0).sequential);
    EXPECT_TRUE(flags->torrents.at(0).super_seeding);
    // The second torrent sends the flag as 1 << 32 and then as 0; the last one decides.
    EXPECT_FALSE(flags->torrents.at(1).sequential);

    // The fields arrive as 6, 7 and 5, out of order, and a negative exit code is read back with
    // its sign.
    auto hooks = decode<GetHookStatusResponse>(ld(2, key(6, 0) + minus_one + vf(7, 1) + vf(5, 1)));
    ASSERT_TRUE(hooks.ok()) << hooks.error();
    EXPECT_EQ(hooks->runs.at(0).exit_code, -1);
    EXPECT_TRUE(hooks->runs.at(0).timed_out);
    EXPECT_TRUE(hooks->runs.at(0).succeeded);

    // -5 goes out as its 64-bit two's complement and must come back negative.
    auto stats = decode<GetStatsResponse>(key(13, 0) + varint(static_cast<std::uint64_t>(-5)));
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->uptime_secs, -5);
}

// A nested message that occurs twice is merged, not replaced: the name comes from the first part,
// the colour from the second, and the trackers of both are joined in order.
TEST(ResponseReading, OptionalLabelsAppearAndMerge) {
    auto merged = decode<LabelResponse>(ld(1, ld(1, "tv") + ld(8, "a.example")) +
                                        ld(1, ld(2, "#ff0000") + ld(8, "b.example")));
    ASSERT_TRUE(merged.ok()) << merged.error();
    ASSERT_TRUE(merged->label.has_value());
    EXPECT_EQ(merged->label->name, "tv");
    EXPECT_EQ(merged->label->color, "#ff0000");
    EXPECT_EQ(merged->label->match_trackers, (std::vector<std::string>{"a.example", "b.example"}));

    // A label of length 0 is present with default values. An empty optional is not equal to
    // Label{}, so the comparison below also proves that it is there.
    auto present_but_empty = decode<LabelResponse>(hex("0A 00"));
    ASSERT_TRUE(present_but_empty.ok());
    EXPECT_EQ(present_but_empty->label, Label{});

    auto entries = decode<ListLabelsResponse>(ld(1, vf(2, 4)) + ld(1, ld(1, ld(1, "tv"))));
    ASSERT_TRUE(entries.ok()) << entries.error();
    ASSERT_EQ(entries->labels.size(), 2u);
    // The first entry has just a count, so its label stays absent instead of becoming a default
    // one.
    EXPECT_FALSE(entries->labels[0].label.has_value());
    EXPECT_EQ(entries->labels[0].torrent_count, 4u);
    EXPECT_EQ(entries->labels[1].label->name, "tv");
}

TEST(ResponseReading, Utf8Validation) {
    // The valid texts reach the last code point, F4 8F BF BF, and the invalid ones begin right
    // after it with F4 90. Others are overlong forms, a surrogate, bytes that cannot start a
    // character, and sequences cut short, once after eight plain bytes.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"plain ascii text longer than eight bytes", true},
        {"\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xEF\xBF\xBF", true},
        {"\xC0\x80", false},
        {"\xC1\xBF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF0\x80\x80\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xE2\x82", false},
        {"abcdefgh\xE2\x82", false},
        {"\x80", false},
        {"\xC3\x28", false},
        {"\xE2\x28\xA1", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        auto result = decode<SetTorrentLabelResponse>(ld(1, c.text));
        EXPECT_EQ(result.ok(), c.valid) << to_hex(c.text);
    }
    // The cases above are C strings and cannot hold a zero byte, so it is tested here with an
    // explicit length. It is valid UTF-8 and must not end the text.
    auto with_nul = decode<SetTorrentLabelResponse>(ld(1, std::string("a\0b", 3)));
    ASSERT_TRUE(with_nul.ok());
    EXPECT_EQ(with_nul->label.size(), 3u);
}

}  // namespace
}  // namespace quillet
