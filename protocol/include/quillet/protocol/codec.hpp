// The message codec: request encoders, response readers and the errors a reader reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillet/base/result.hpp"
#include "quillet/protocol/messages.hpp"

namespace quillet {

// Protocol Buffers wire types; the names are those the reading errors print.
enum class WireType : std::uint8_t {
    Varint = 0,
    SixtyFourBit = 1,
    LengthDelimited = 2,
    StartGroup = 3,
    EndGroup = 4,
    ThirtyTwoBit = 5,
};

enum class DecodeErrorKind : std::uint8_t {
    InvalidVarint,
    RecursionLimitReached,
    InvalidWireTypeValue,  // value: the wire type (6 or 7)
    InvalidKeyValue,       // value: the key
    InvalidTagValue,
    InvalidWireType,  // actual and expected
    BufferUnderflow,
    DelimitedLengthExceeded,
    UnexpectedEndGroupTag,
    InvalidStringValue,
};

// Why a response could not be read, and where: the path lists (message, field) pairs from the
// innermost field outwards.
struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::InvalidVarint;
    std::uint64_t value = 0;
    WireType actual = WireType::Varint;
    WireType expected = WireType::Varint;
    std::vector<std::pair<std::string_view, std::string_view>> path;

    // "failed to decode Protobuf message: Torrent.name: ListTorrentsResponse.torrents: ..."
    std::string text() const;
};

// ---- Generic forms, instantiated for every request and every response type ----

// Bytes that encode() will append for this request.
template <class Request>
std::size_t encoded_len(const Request& request);

// Appends the encoding of the request to out (a growable byte buffer). Never fails.
template <class Request>
void encode(const Request& request, std::string& out);

template <class Request>
std::string encode_to_string(const Request& request) {
    std::string out;
    encode(request, out);
    return out;
}

// Reads one response message into out, which should hold its defaults. On failure out holds a
// partial read and must be dropped.
template <class Response>
std::optional<DecodeError> decode_into(std::string_view bytes, Response& out);

// Reads one response message; the error is the DecodeError's text.
template <class Response>
Result<Response> decode(std::string_view bytes) {
    Response response;
    if (auto error = decode_into(bytes, response))
        return fail(error->text());
    return response;
}

// ---- Encoders by shape ----

std::size_t label_encoded_len(const Label& label);
// Key, length and fields of a label; the whole CreateLabelRequest / UpdateLabelRequest.
void encode_label_request(const Label& label, std::string& out);
// RemoveTorrentRequest, SetSequentialRequest, SetSuperSeedingRequest.
void encode_id_flag_request(std::uint64_t id, bool flag, std::string& out);
// AddTrackerRequest, RemoveTrackerRequest, SetTorrentLabelRequest.
void encode_id_text_request(std::uint64_t id, std::string_view text, std::string& out);
// DeleteLabelRequest, ScanAutoAddRequest.
void encode_text_request(std::string_view text, std::string& out);
// GetHookStatusRequest.
void encode_limit_request(std::uint32_t limit, std::string& out);

void encode_list_torrents_request(const ListTorrentsRequest& request, std::string& out);
void encode_add_torrent_request(const AddTorrentRequest& request, std::string& out);
void encode_create_torrent_request(const CreateTorrentRequest& request, std::string& out);
void encode_move_torrent_request(const MoveTorrentRequest& request, std::string& out);
void encode_set_config_request(const SetConfigRequest& request, std::string& out);
void encode_set_web_seeds_request(const SetWebSeedsRequest& request, std::string& out);
void encode_rename_torrent_file_request(const RenameTorrentFileRequest& request, std::string& out);
void encode_set_file_priorities_request(const SetFilePrioritiesRequest& request, std::string& out);
void encode_import_preview_request(const ImportPreviewRequest& request, std::string& out);
void encode_import_state_request(const ImportStateRequest& request, std::string& out);
void encode_preview_rss_feed_request(const PreviewRssFeedRequest& request, std::string& out);

}  // namespace quillet
