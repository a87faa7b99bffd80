// The call procedure on grpc++'s generic stub: raw byte buffers in and out, our codec on them.
#include "quillet/client/call.hpp"

#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/byte_buffer.h>
#include <malloc.h>

#include <array>
#include <cstdio>

#include "connection.hpp"
#include "engine.hpp"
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

// After an answer this long (or a refused one) the call hands the freed memory back to the
// system: the transport received it in many small pieces, which the allocator would otherwise
// keep for the rest of the run.
constexpr std::size_t kLargeAnswerBytes = 1 << 20;

Error call_failure(int code, std::string_view message) {
    return fail(client_error(code, message));
}

// "Received message larger than max (4194305 vs. 4194304)": the transport's refusal of a
// response message over the receive limit; gives the message's length.
std::optional<std::size_t> refused_length(const grpc::Status& status) {
    if (status.error_code() != grpc::StatusCode::RESOURCE_EXHAUSTED) {
        return std::nullopt;
    }
    unsigned long length = 0;
    long limit = 0;
    char end = 0;
    if (std::sscanf(status.error_message().c_str(), "Received message larger than max (%lu vs. %ld%c",
                    &length, &limit, &end) != 3 ||
        end != ')' || limit != static_cast<long>(kMaxResponseBytes)) {
        return std::nullopt;
    }
    return length;
}

std::string too_long_text(std::size_t length) {
    return "Error, decoded message length too large: found " + std::to_string(length) +
           " bytes, the limit is: " + std::to_string(kMaxResponseBytes) + " bytes";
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

// One call in flight: its context, stream and buffers, driven by the engine thread from the
// moment its first operation is on the queue until its status is in.
class UnaryCall final : public InFlight {
  public:
    UnaryCall(const DaemonClient& client, std::string_view path, std::string_view request,
              ReadResponse read, void* context, CallDone done)
        : client_(client),
          path_(path),
          request_slice_(request.data(), request.size()),
          read_(read),
          read_context_(context),
          done_(std::move(done)) {}

    // The request queue's answer: the call got its place, or the connection takes no more.
    void admitted(bool place) {
        // 3. No place: the connection can take no more calls.
        if (!place) {
            end(call_failure(kUnknown, "Service was not ready: transport error"), false);
            return;
        }
        // 5. The bearer check comes before anything is sent.
        auto authorization = authorization_value(client_.token());
        if (!authorization.ok()) {
            end(call_failure(kInternal, authorization.error()), true);
            return;
        }
        Engine& engine = Engine::instance();
        if (!engine.enter(*this)) {
            end(call_failure(kUnknown, "Service was not ready: transport error"), true);
            return;
        }
        entered_ = true;
        context_.AddMetadata(std::string(kAuthorizationKey), *authorization);
        // The headers go out together with the request message; with corked metadata the start
        // is carried by the write and has no completion of its own.
        context_.set_initial_metadata_corked(true);
        stream_ = client_.connection()->stub.PrepareCall(&context_, path_, &engine.queue());
        stream_->StartCall(nullptr);
        grpc::ByteBuffer request(&request_slice_, 1);
        // Both the write and the first read must end before the first message is looked at;
        // from here on another thread may run proceed(), so this one touches nothing else.
        stream_->WriteLast(request, grpc::WriteOptions(), tag(kWrite));
        stream_->Read(&response_, tag(kRead));
    }

    void proceed(int step, bool ok) override {
        switch (step) {
            case kWrite:
                if (--first_phase_ == 0) {
                    after_first_read();
                }
                return;
            case kRead:
                large_answer_ = large_answer_ || (ok && response_.Length() >= kLargeAnswerBytes);
                if (!draining_) {
                    read_ok_ = ok;
                    if (--first_phase_ == 0) {
                        after_first_read();
                    }
                } else if (ok) {
                    read_more();
                } else {
                    stream_->Finish(&status_, tag(kFinish));
                }
                return;
            case kFinish:
                large_answer_ = large_answer_ || refused_length(status_).has_value();
                end(outcome(), true);
                return;
        }
    }

    void abandon() override { context_.TryCancel(); }

  private:
    enum Step : int { kWrite = 1, kRead = 2, kFinish = 3 };

    // 6. The first message decides, unless it doesn't decode; then the rest is drained.
    void after_first_read() {
        got_message_ = read_ok_;
        if (got_message_) {
            grpc::Slice single;
            std::string storage;
            message_error_ = read_(read_context_, contiguous(response_, single, storage));
            if (message_error_) {
                // The rest of the body is of no use: stop the call instead of receiving it.
                context_.TryCancel();
            }
        }
        draining_ = true;
        if (read_ok_) {
            read_more();
        } else {
            stream_->Finish(&status_, tag(kFinish));
        }
    }

    // Further messages are read and dropped (under the same receive limit), so that the
    // trailers can arrive.
    void read_more() {
        response_.Clear();
        stream_->Read(&response_, tag(kRead));
    }

    Result<void> outcome() const {
        if (message_error_) {
            return call_failure(kInternal, *message_error_);
        }
        if (!status_.ok()) {
            if (auto length = refused_length(status_)) {
                return call_failure(kOutOfRange, too_long_text(*length));
            }
            return call_failure(static_cast<int>(status_.error_code()), status_.error_message());
        }
        if (!got_message_) {
            return call_failure(kInternal, "Missing response message.");
        }
        return {};
    }

    // 1. The copy of the client is dropped on every path, with the queue place when held.
    void end(Result<void> outcome, bool place) {
        if (entered_) {
            Engine::instance().leave(*this);
        }
        if (place) {
            client_.connection()->queue.release();
        }
        CallDone done = std::move(done_);
        const bool large_answer = large_answer_;
        // The stream and whatever it still held go with the call.
        delete this;
        done(std::move(outcome));
        if (large_answer) {
            malloc_trim(0);
        }
    }

    const DaemonClient client_;
    std::string path_;
    grpc::Slice request_slice_;
    ReadResponse read_;
    void* read_context_;
    CallDone done_;
    grpc::ClientContext context_;
    std::unique_ptr<grpc::GenericClientAsyncReaderWriter> stream_;
    grpc::ByteBuffer response_;
    grpc::Status status_;
    std::atomic<int> first_phase_{2};
    bool entered_ = false;
    bool read_ok_ = false;
    bool got_message_ = false;
    bool draining_ = false;
    bool large_answer_ = false;
    std::optional<std::string> message_error_;
};

void start_unary_call(const DaemonClient& client, std::string_view path, std::string_view request,
                      ReadResponse read, void* context, CallDone done) {
    auto* call = new UnaryCall(client, path, request, read, context, std::move(done));
    client.connection()->queue.admit([call](bool place) { call->admitted(place); });
}

}  // namespace client_detail
}  // namespace quillet
