// The quillet.v1.Quillet service table: its 39 unary operations with their paths and message pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quillet/protocol/messages.hpp"

namespace quillet {

// Describes each operation once, in the QUILLET_OPERATIONS list, and expands that list into the
// Operation enum, the kOperations rows and the Rpc specialisations. Because these share one list,
// an enumerator's number is also the index of its row, and operation_info depends on that. Code
// that knows the request type at compile time goes through Rpc, while code that holds an Operation
// value looks up its row. The macros that build the paths spell the service name out again, as
// literals are joined there, so a rename has to reach them as well as this constant.
inline constexpr std::string_view kServiceName = "quillet.v1.Quillet";

// X(operation, request type, response type), in the service's order.
#define QUILLET_OPERATIONS(X)                                                             \
    X(ListTorrents, ListTorrentsRequest, ListTorrentsResponse)                            \
    X(AddTorrent, AddTorrentRequest, AddTorrentResponse)                                  \
    X(CreateTorrent, CreateTorrentRequest, CreateTorrentResponse)                         \
    X(PauseTorrent, PauseTorrentRequest, PauseTorrentResponse)                            \
    X(ResumeTorrent, ResumeTorrentRequest, ResumeTorrentResponse)                         \
    X(RemoveTorrent, RemoveTorrentRequest, RemoveTorrentResponse)                         \
    X(RecheckTorrent, RecheckTorrentRequest, RecheckTorrentResponse)                      \
    X(MoveTorrent, MoveTorrentRequest, MoveTorrentResponse)                               \
    X(SetSequential, SetSequentialRequest, SetSequentialResponse)                         \
    X(SetSuperSeeding, SetSuperSeedingRequest, SetSuperSeedingResponse)                   \
    X(SetTorrentLabel, SetTorrentLabelRequest, SetTorrentLabelResponse)                   \
    X(GetTorrentFiles, GetTorrentFilesRequest, GetTorrentFilesResponse)                   \
    X(RenameTorrentFile, RenameTorrentFileRequest, RenameTorrentFileResponse)             \
    X(SetFilePriorities, SetFilePrioritiesRequest, SetFilePrioritiesResponse)             \
    X(GetTorrentPeers, GetTorrentPeersRequest, GetTorrentPeersResponse)                   \
    X(GetTorrentTrackers, GetTorrentTrackersRequest, GetTorrentTrackersResponse)          \
    X(AddTracker, AddTrackerRequest, AddTrackerResponse)                                  \
    X(RemoveTracker, RemoveTrackerRequest, RemoveTrackerResponse)                         \
    X(GetWebSeeds, GetWebSeedsRequest, GetWebSeedsResponse)                               \
    X(SetWebSeeds, SetWebSeedsRequest, SetWebSeedsResponse)                               \
    X(GetStatus, GetStatusRequest, GetStatusResponse)                                     \
    X(GetStats, GetStatsRequest, GetStatsResponse)                                        \
    X(GetConfig, GetConfigRequest, GetConfigResponse)                                     \
    X(SetConfig, SetConfigRequest, SetConfigResponse)                                     \
    X(GetDisks, GetDisksRequest, GetDisksResponse)                                        \
    X(ListLabels, ListLabelsRequest, ListLabelsResponse)                                  \
    X(CreateLabel, CreateLabelRequest, LabelResponse)                                     \
    X(UpdateLabel, UpdateLabelRequest, LabelResponse)                                     \
    X(DeleteLabel, DeleteLabelRequest, DeleteLabelResponse)                               \
    X(ImportPreview, ImportPreviewRequest, ImportPreviewResponse)                         \
    X(ImportState, ImportStateRequest, ImportStateResponse)                               \
    X(GetAutoAddStatus, GetAutoAddStatusRequest, GetAutoAddStatusResponse)                \
    X(ScanAutoAdd, ScanAutoAddRequest, ScanAutoAddResponse)                               \
    X(GetRssStatus, GetRssStatusRequest, GetRssStatusResponse)                            \
    X(PreviewRssFeed, PreviewRssFeedRequest, PreviewRssFeedResponse)                      \
    X(GetHookStatus, GetHookStatusRequest, GetHookStatusResponse)                         \
    X(GetNotificationStatus, GetNotificationStatusRequest, GetNotificationStatusResponse) \
    X(SendTestNotification, SendTestNotificationRequest, SendTestNotificationResponse)    \
    X(RefreshBlocklist, RefreshBlocklistRequest, RefreshBlocklistResponse)

// Numbers run from 0 in list order: ListTorrents is 0, AddTorrent is 1 and RefreshBlocklist is 38.
// An operation inserted in the middle shifts the numbers of those after it.
enum class Operation : std::uint8_t {
#define QUILLET_OPERATION_ENUM(op, req, resp) op,
    QUILLET_OPERATIONS(QUILLET_OPERATION_ENUM)
#undef QUILLET_OPERATION_ENUM
};

// Written by hand, so it has to be raised together with the list; the static_assert below stops
// the build when the two disagree.
inline constexpr std::size_t kOperationCount = 39;

// One row of the service table.
struct OperationInfo {
    Operation operation;
    std::string_view name;           // "ListTorrents"
    std::string_view path;           // "/quillet.v1.Quillet/ListTorrents"
    // The two type names are the spellings used in the list. For PauseTorrent the response name is
    // "PauseTorrentResponse", although that type is an alias of EmptyResponse.
    std::string_view request_type;   // "ListTorrentsRequest"
    std::string_view response_type;  // "ListTorrentsResponse"
};

// Each row is built from literals at compile time, so the views point at storage that lasts as
// long as the program.
inline constexpr OperationInfo kOperations[] = {
#define QUILLET_OPERATION_ROW(op, req, resp) \
    {Operation::op, #op, "/quillet.v1.Quillet/" #op, #req, #resp},
    QUILLET_OPERATIONS(QUILLET_OPERATION_ROW)
#undef QUILLET_OPERATION_ROW
};
static_assert(std::size(kOperations) == kOperationCount);

// Looks the row up by the enumerator's number without a search or a range check:
// Operation::AddTorrent is 1 and gives kOperations[1]. The argument has to be one of the named
// operations, since another number would index past the table. The reference stays valid for the
// whole run.
constexpr const OperationInfo& operation_info(Operation op) {
    return kOperations[static_cast<std::size_t>(op)];
}

// Rpc<Request> ties a request type to its operation and its response type:
//   Rpc<PauseTorrentRequest>::Response, Rpc<PauseTorrentRequest>::path
template <class Request>
struct Rpc;

// Makes one full specialisation per request type, so a request type can appear in the list just
// once, while a response type may repeat, as LabelResponse does. The primary template has no body,
// so using Rpc with a type outside the list fails to compile.
#define QUILLET_OPERATION_RPC(op, req, resp)                                 \
    template <>                                                              \
    struct Rpc<req> {                                                        \
        using Request = req;                                                 \
        using Response = resp;                                               \
        static constexpr Operation operation = Operation::op;                \
        static constexpr std::string_view path = "/quillet.v1.Quillet/" #op; \
    };
QUILLET_OPERATIONS(QUILLET_OPERATION_RPC)
#undef QUILLET_OPERATION_RPC

}  // namespace quillet
