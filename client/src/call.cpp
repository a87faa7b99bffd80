// The call procedure on gRPC's call batches: raw byte buffers in and out, our codec on them.
#include "quillet/client/call.hpp"

#include <grpc/byte_buffer.h>
#include <grpc/byte_buffer_reader.h>
#include <grpc/grpc.h>
#include <grpc/slice.h>
#include <grpc/support/log.h>
#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/impl/codegen/completion_queue_tag.h>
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
    if (std::sscanf(status.error_message().c_str(),
                    "Received message larger than max (%lu vs. %ld%c", &length, &limit,
                    &end) != 3 ||
        end != ')' || limit != static_cast<long>(kMaxResponseBytes)) {
        return std::nullopt;
    }
    return length;
}

// The transport's refusal of headers or trailers over kMaxMetadataBytes (a daemon's status
// message too long), in gRPC's words.
bool metadata_refused(const grpc::Status& status) {
    return status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED &&
           status.error_message().find("metadata size exceeds limit") != std::string::npos;
}

std::string too_long_text(std::size_t length) {
    return "Error, decoded message length too large: found " + std::to_string(length) +
           " bytes, the limit is: " + std::to_string(kMaxResponseBytes) + " bytes";
}

// The message's bytes as one contiguous view; `storage` holds them when they came in pieces.
std::string_view contiguous(grpc_byte_buffer* buffer, std::string& storage) {
    if (buffer->type == GRPC_BB_RAW && buffer->data.raw.compression == GRPC_COMPRESS_NONE &&
        buffer->data.raw.slice_buffer.count == 1) {
        const grpc_slice& single = buffer->data.raw.slice_buffer.slices[0];
        return {reinterpret_cast<const char*>(GRPC_SLICE_START_PTR(single)),
                GRPC_SLICE_LENGTH(single)};
    }
    storage.clear();
    storage.reserve(grpc_byte_buffer_length(buffer));
    grpc_byte_buffer_reader reader;
    if (grpc_byte_buffer_reader_init(&reader, buffer) == 0) {
        return storage;
    }
    grpc_slice piece;
    while (grpc_byte_buffer_reader_next(&reader, &piece) != 0) {
        storage.append(reinterpret_cast<const char*>(GRPC_SLICE_START_PTR(piece)),
                       GRPC_SLICE_LENGTH(piece));
        grpc_slice_unref(piece);
    }
    grpc_byte_buffer_reader_destroy(&reader);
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

// One call in flight: its context, its batches and buffers, driven by the engine thread from the
// moment its first batch is on the queue until its status is in.
//
// The call goes out as batches of gRPC's own call API rather than as the generic stream's
// separate operations: the headers, the request and the end of the request go out together with
// the wait for the first answer, as one batch that completes once, when the answer is in. The
// stream API completed the request's write on its own, which woke the remote-call thread for
// nothing once a second.
class UnaryCall final : public InFlight {
  public:
    UnaryCall(const DaemonClient& client, std::string_view path, std::string_view request,
              ReadResponse read, void* context, CallDone done)
        : client_(client),
          path_(path),
          read_(read),
          read_context_(context),
          done_(std::move(done)) {
        grpc_slice bytes = grpc_slice_from_copied_buffer(request.data(), request.size());
        request_ = grpc_raw_byte_buffer_create(&bytes, 1);
        grpc_slice_unref(bytes);
        grpc_metadata_array_init(&initial_metadata_);
        grpc_metadata_array_init(&trailing_metadata_);
    }

    ~UnaryCall() override {
        grpc_byte_buffer_destroy(request_);
        if (response_ != nullptr) {
            grpc_byte_buffer_destroy(response_);
        }
        grpc_slice_unref(authorization_.value);
        grpc_slice_unref(status_details_);
        grpc_metadata_array_destroy(&initial_metadata_);
        grpc_metadata_array_destroy(&trailing_metadata_);
    }

    // The request queue's answer: the call got its place, or the connection takes no more.
    void admitted(bool place) {
        // 3. No place: the connection can take no more calls.
        if (!place) {
            end(call_failure(kUnknown, "Service was not ready: transport error"), false);
            return;
        }
        go(std::nullopt);
    }

    // Decides where the call goes: a bound call is looked at as late as it can be, after any
    // wait for a place or for a transport made again, and one whose connection has ended is not
    // sent; then the transport it goes out on, or a wait for the one being made.
    void go(std::optional<std::string> held_error) {
        if (held_error) {
            end(fail(std::move(*held_error)), true);
            return;
        }
        if (const CallBinding* binding = client_.binding();
            binding != nullptr &&
            binding->shared->live.load(std::memory_order_acquire) != binding->key) {
            end(fail(std::string(kNotSentError)), true);
            return;
        }
        std::shared_ptr<Link> link = link_for_call(
            client_, [this](std::optional<std::string> error) { go(std::move(error)); });
        if (!link) {
            // Held: go() runs again once the new transport's daemon is known, maybe already on
            // another thread, so nothing of the call is touched here any more.
            return;
        }
        link_ = std::move(link);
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
        // The stub makes the call on the channel (no deadline) and sends nothing yet.
        stream_ = link_->stub.PrepareCall(&context_, path_, &engine.queue());
        authorization_.key = grpc_slice_from_static_string(kAuthorizationKey.data());
        authorization_.value =
            grpc_slice_from_copied_buffer(authorization->data(), authorization->size());
        std::array<grpc_op, 5> ops{};
        ops[0].op = GRPC_OP_SEND_INITIAL_METADATA;
        ops[0].data.send_initial_metadata.count = 1;
        ops[0].data.send_initial_metadata.metadata = &authorization_;
        ops[1].op = GRPC_OP_SEND_MESSAGE;
        ops[1].data.send_message.send_message = request_;
        ops[2].op = GRPC_OP_SEND_CLOSE_FROM_CLIENT;
        ops[3].op = GRPC_OP_RECV_INITIAL_METADATA;
        ops[3].data.recv_initial_metadata.recv_initial_metadata = &initial_metadata_;
        ops[4].op = GRPC_OP_RECV_MESSAGE;
        ops[4].data.recv_message.recv_message = &response_;
        // From here on the engine thread may run proceed(), so this one touches nothing else.
        start_batch(ops.data(), ops.size(), kFirstAnswer);
    }

    void proceed(int step, bool ok) override {
        switch (step) {
            case kFirstAnswer:
                // The batch also fails when only its sending part did; as with a lone read,
                // a message that came in still counts, and the status tells the rest.
                after_first_read();
                return;
            case kRead: {
                const bool more = ok && response_ != nullptr;
                take_response();
                if (more) {
                    read_more();
                } else {
                    finish();
                }
                return;
            }
            case kFinish:
                status_ = grpc::Status(static_cast<grpc::StatusCode>(status_code_),
                                       std::string(reinterpret_cast<const char*>(
                                                       GRPC_SLICE_START_PTR(status_details_)),
                                                   GRPC_SLICE_LENGTH(status_details_)));
                large_answer_ = large_answer_ || refused_length(status_).has_value();
                end(outcome(), true);
                return;
        }
    }

    void abandon() override { context_.TryCancel(); }

  private:
    enum Step : int { kFirstAnswer = 1, kRead = 2, kFinish = 3 };

    // What the completion queue hands back for a batch of this call: grpc++'s queue expects
    // its own tag type, which here only names the call and the step.
    class BatchTag final : public grpc::internal::CompletionQueueTag {
      public:
        void* tag = nullptr;
        bool FinalizeResult(void** out, bool*) override {
            *out = tag;
            return true;
        }
    };

    void start_batch(const grpc_op* ops, std::size_t count, Step step) {
        BatchTag& batch = batch_tags_[static_cast<std::size_t>(step)];
        batch.tag = tag(step);
        const grpc_call_error error =
            grpc_call_start_batch(context_.c_call(), ops, count, &batch, nullptr);
        // Only a misuse of the call API fails here; the calls above never make one.
        GPR_ASSERT(error == GRPC_CALL_OK);
    }

    // Drops the message just received, counting it towards the large-answer give-back.
    void take_response() {
        if (response_ != nullptr) {
            large_answer_ =
                large_answer_ || grpc_byte_buffer_length(response_) >= kLargeAnswerBytes;
            grpc_byte_buffer_destroy(response_);
            response_ = nullptr;
        }
    }

    // 6. The first message decides, unless it doesn't decode; then the rest is drained.
    void after_first_read() {
        got_message_ = response_ != nullptr;
        if (got_message_) {
            std::string storage;
            message_error_ = read_(read_context_, contiguous(response_, storage));
            if (message_error_) {
                // The rest of the body is of no use: stop the call instead of receiving it.
                context_.TryCancel();
            }
        }
        take_response();
        if (got_message_) {
            read_more();
        } else {
            finish();
        }
    }

    // Further messages are read and dropped (under the same receive limit), so that the
    // trailers can arrive.
    void read_more() {
        grpc_op op{};
        op.op = GRPC_OP_RECV_MESSAGE;
        op.data.recv_message.recv_message = &response_;
        start_batch(&op, 1, kRead);
    }

    void finish() {
        grpc_op op{};
        op.op = GRPC_OP_RECV_STATUS_ON_CLIENT;
        op.data.recv_status_on_client.trailing_metadata = &trailing_metadata_;
        op.data.recv_status_on_client.status = &status_code_;
        op.data.recv_status_on_client.status_details = &status_details_;
        start_batch(&op, 1, kFinish);
    }

    Result<void> outcome() const {
        if (message_error_) {
            return call_failure(kInternal, *message_error_);
        }
        if (!status_.ok()) {
            if (auto length = refused_length(status_)) {
                return call_failure(kOutOfRange, too_long_text(*length));
            }
            if (metadata_refused(status_)) {
                return call_failure(static_cast<int>(status_.error_code()), kTooLongStatusText);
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
        // The call and whatever it still held go with it.
        delete this;
        done(std::move(outcome));
        if (large_answer) {
            malloc_trim(0);
        }
    }

    const DaemonClient client_;
    std::shared_ptr<Link> link_;  // the transport the call went out on
    std::string path_;
    ReadResponse read_;
    void* read_context_;
    CallDone done_;
    grpc_byte_buffer* request_ = nullptr;
    grpc_metadata authorization_{};
    grpc_metadata_array initial_metadata_{};
    grpc_metadata_array trailing_metadata_{};
    grpc_byte_buffer* response_ = nullptr;
    grpc_status_code status_code_ = GRPC_STATUS_UNKNOWN;
    grpc_slice status_details_ = grpc_empty_slice();
    std::array<BatchTag, 4> batch_tags_;
    grpc::ClientContext context_;
    std::unique_ptr<grpc::GenericClientAsyncReaderWriter> stream_;
    grpc::Status status_;
    bool entered_ = false;
    bool got_message_ = false;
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
