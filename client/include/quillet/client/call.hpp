// The remote-call procedure every operation goes through, and the ClientError text of a failure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/protocol/codec.hpp"
#include "quillet/protocol/service.hpp"

namespace quillet {

// Response messages longer than this fail the call with OutOfRange. The transport refuses such a
// message only once it has received all of it (it offers no way to act on the length prefix);
// the call then hands the memory back.
inline constexpr std::size_t kMaxResponseBytes = 4'194'304;
// The headers and trailers of an answer are at most this large: room for a status message of
// 64 KiB however it is encoded. A longer one fails the call with kTooLongStatusText.
inline constexpr std::size_t kMaxMetadataBytes = 256 * 1024;
inline constexpr std::string_view kTooLongStatusText =
    "the daemon's answer carried a message too long to receive (over 64 KB)";

// The name of a gRPC status code in a ClientError text ("NotFound"); numbers outside 0..16
// read "Unknown".
std::string_view status_code_name(int code);

// The ClientError text of a failed call: "{code name}: {status message}".
std::string client_error(int code, std::string_view message);

namespace client_detail {

// Reads the first response message into whatever `context` points at; returns the decode
// error text on failure.
using ReadResponse = std::optional<std::string> (*)(void* context, std::string_view message);

// Starts one call on a copy of `client`: waits (without a thread) for a place in the request
// queue, checks the token, sends `request` to `path` (no deadline, no compression), reads the
// first response message with `read`, drops any further ones and takes the status from the
// trailers. `done` is called exactly once with the outcome, on the remote-call thread or, when
// the call fails before anything is sent, on this one before the function returns. `context`
// must stay valid until then.
using CallDone = std::function<void(Result<void>)>;
void start_unary_call(const DaemonClient& client, std::string_view path, std::string_view request,
                      ReadResponse read, void* context, CallDone done);

// The coroutine of call_async: one call with the encoded request, its response decoded.
template <class Response>
Async<Result<Response>> call_encoded(DaemonClient client, std::string_view path,
                                     std::string bytes) {
    Response response;
    auto read = [](void* context, std::string_view message) -> std::optional<std::string> {
        if (auto error = decode_into(message, *static_cast<Response*>(context))) {
            return error->text();
        }
        return std::nullopt;
    };
    Result<void> done = co_await completion<Result<void>>([&](CallDone finished) {
        start_unary_call(client, path, bytes, read, &response, std::move(finished));
    });
    if (!done.ok()) {
        co_return fail(done.error());
    }
    co_return std::move(response);
}

}  // namespace client_detail

// Calls the operation of `request` and returns its response, or the ClientError text:
//   "Unknown: Service was not ready: transport error"  the client was shut down, or the
//                                                      program is closing; nothing sent
//   "Internal: invalid bearer token"                   the token can't be a header; nothing sent
//   "Internal: Missing response message."              status OK but no message
//   "OutOfRange: Error, decoded message length too large: found {n} bytes, the limit is:
//    4194304 bytes"                                    a response message (the first or a
//                                                      later one) is longer
//   "Internal: failed to decode Protobuf message: ..." the message doesn't decode
//   "{code}: {message}"                                any other status, the daemon's or the
//                                                      transport's
// No deadline, no retry. The call holds no thread while it is in flight (see async.hpp).
template <class Request>
Async<Result<typename Rpc<Request>::Response>> call_async(const DaemonClient& client,
                                                          const Request& request) {
    // Encoded now: the coroutine keeps only the bytes.
    std::string bytes;
    bytes.reserve(encoded_len(request));
    encode(request, bytes);
    return client_detail::call_encoded<typename Rpc<Request>::Response>(client, Rpc<Request>::path,
                                                                        std::move(bytes));
}

// call_async, waited for on the calling thread (never the remote-call thread).
template <class Request>
Result<typename Rpc<Request>::Response> call(const DaemonClient& client, const Request& request) {
    return wait_for(call_async(client, request));
}

}  // namespace quillet
