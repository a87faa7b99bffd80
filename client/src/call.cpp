// The call procedure on grpc++'s generic stub: raw byte buffers in and out, our codec on them.
#include "quillet/client/call.hpp"

#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/byte_buffer.h>

#include <array>

#include "connection.hpp"
#include "quillet/protocol/bearer.hpp"

namespace quillet {

namespace {

constexpr std::array<std::string_view, 17> kCodeNames = {
    "Ok",       "Cancelled",      "Unknown",          "InvalidArgument",   "DeadlineExceeded",
    "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
    "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
    "DataLoss", "Unauthenticated"};

constexpr int kUnknown = 2;
constexpr int kOutOfRange = 11;
constexpr int kInternal = 13;

Error call_failure(int code, std::string_view message) {
    return fail(client_error(code, message));
}

// Tags of the operations on a call's own completion queue.
enum Tag : std::intptr_t { kStart = 1, kWrite, kRead, kFinish };

// Waits for the operations in `pending` (a bit per tag); records whether the read succeeded.
void await(grpc::CompletionQueue& queue, unsigned pending, bool& read_ok) {
    while (pending != 0) {
        void* tag = nullptr;
        bool ok = false;
        if (!queue.Next(&tag, &ok)) {
            return;
        }
        const auto t = reinterpret_cast<std::intptr_t>(tag);
        if (t == kRead) {
            read_ok = ok;
        }
        pending &= ~(1u << t);
    }
}

// The message's bytes as one contiguous view; `storage` holds them when they came in pieces.
std::string_view contiguous(const grpc::ByteBuffer& buffer, grpc::Slice& single,
                            std::string& storage) {
    if (buffer.TrySingleSlice(&single).ok()) {
        return {reinterpret_cast<const char*>(single.begin()), single.size()};
    }
    std::vector<grpc::Slice> slices;
    (void)buffer.Dump(&slices);
    storage.clear();
    storage.reserve(buffer.Length());
    for (const auto& s : slices) {
        storage.append(reinterpret_cast<const char*>(s.begin()), s.size());
    }
    return storage;
}

}  // namespace

std::string_view status_code_name(int code) {
    if (code < 0 || code >= static_cast<int>(kCodeNames.size())) {
        return kCodeNames[kUnknown];
    }
    return kCodeNames[static_cast<std::size_t>(code)];
}

std::string client_error(int code, std::string_view message) {
    std::string text(status_code_name(code));
    text += ": ";
    text += message;
    return text;
}

namespace client_detail {

// A place in the request queue, given back on every path.
class QueuePlace {
  public:
    explicit QueuePlace(RequestQueue& queue) : queue_(queue), held_(queue.acquire()) {}
    ~QueuePlace() {
        if (held_)
            queue_.release();
    }
    bool held() const { return held_; }

  private:
    RequestQueue& queue_;
    bool held_;
};

Result<void> unary_call(const DaemonClient& client_in, std::string_view path,
                        std::string_view request, ReadResponse read, void* context) {
    // 1. The call works on its own copy, dropped on every path.
    const DaemonClient client = client_in;
    Connection& connection = *client.connection();

    // 3. A place in the queue, or the connection can take no more calls.
    QueuePlace place(connection.queue);
    if (!place.held()) {
        return call_failure(kUnknown, "Service was not ready: transport error");
    }

    // 5. The bearer check comes before anything is sent.
    auto authorization = authorization_value(client.token());
    if (!authorization.ok()) {
        return call_failure(kInternal, authorization.error());
    }

    grpc::ClientContext call_context;
    call_context.AddMetadata(std::string(kAuthorizationKey), *authorization);
    // The headers go out together with the request message.
    call_context.set_initial_metadata_corked(true);
    grpc::CompletionQueue queue;
    auto stream = connection.stub.PrepareCall(&call_context, std::string(path), &queue);

    grpc::Slice request_slice(request.data(), request.size());
    grpc::ByteBuffer request_buffer(&request_slice, 1);
    grpc::ByteBuffer response;
    bool read_ok = false;
    // With corked metadata the start is carried by the write and its own tag never comes back.
    stream->StartCall(reinterpret_cast<void*>(kStart));
    stream->WriteLast(request_buffer, grpc::WriteOptions(), reinterpret_cast<void*>(kWrite));
    stream->Read(&response, reinterpret_cast<void*>(kRead));
    await(queue, (1u << kWrite) | (1u << kRead), read_ok);

    // 6. The first message decides, unless it is too long or doesn't decode.
    std::optional<std::string> message_error;
    int message_error_code = kInternal;
    const bool got_message = read_ok;
    if (got_message) {
        const std::size_t length = response.Length();
        if (length > kMaxResponseBytes) {
            message_error_code = kOutOfRange;
            message_error = "Error, decoded message length too large: found " +
                            std::to_string(length) +
                            " bytes, the limit is: " + std::to_string(kMaxResponseBytes) + " bytes";
        } else {
            grpc::Slice single;
            std::string storage;
            message_error = read(context, contiguous(response, single, storage));
        }
    }
    if (message_error) {
        // The rest of the body is of no use: stop the call instead of receiving it.
        call_context.TryCancel();
    }
    // Drain: further messages are read and dropped, so that the trailers can arrive.
    while (read_ok) {
        response.Clear();
        stream->Read(&response, reinterpret_cast<void*>(kRead));
        await(queue, 1u << kRead, read_ok);
    }
    grpc::Status status;
    stream->Finish(&status, reinterpret_cast<void*>(kFinish));
    bool unused = false;
    await(queue, 1u << kFinish, unused);
    queue.Shutdown();
    void* tag = nullptr;
    bool ok = false;
    while (queue.Next(&tag, &ok)) {
    }

    if (message_error) {
        return call_failure(message_error_code, *message_error);
    }
    if (!status.ok()) {
        return call_failure(static_cast<int>(status.error_code()), status.error_message());
    }
    if (!got_message) {
        return call_failure(kInternal, "Missing response message.");
    }
    return {};
}

}  // namespace client_detail
}  // namespace quillet
