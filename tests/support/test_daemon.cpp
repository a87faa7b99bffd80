// The test daemon: a callback generic gRPC service answering from in-memory libprotobuf state.
#include "test_daemon.hpp"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "tcp_relay.hpp"
#include "temp_dir.hpp"

namespace quillet::testing {

namespace pb = ::quillet::v1;

// ---- Reply constructors ----

Reply Reply::status(grpc::StatusCode code, std::string message) {
    return status_number(static_cast<int>(code), std::move(message));
}
// The code stays a plain int until handle() casts it for sending, so a test can also give a number
// that the StatusCode enum has no name for.
Reply Reply::status_number(int code, std::string message) {
    Reply r;
    r.code = code;
    r.message = std::move(message);
    return r;
}
// The bytes are sent as they are, without being parsed, so they need not form a valid response;
// the call then ends with OK.
Reply Reply::raw(std::string bytes) {
    Reply r;
    r.kind = Kind::Messages;
    r.messages.push_back(std::move(bytes));
    return r;
}
// With an empty message list the call ends with OK and no response message, which a unary client
// does not expect.
Reply Reply::no_message() {
    Reply r;
    r.kind = Kind::Messages;
    return r;
}
// handle() computes the normal answer and hands it to pad_message() with this size. An answer that
// is not OK is sent as its bare status, without padding.
Reply Reply::padded(std::size_t bytes) {
    Reply r;
    r.kind = Kind::Messages;
    r.append_normal = true;
    r.padded_size = bytes;
    return r;
}
// The client gets the normal answer first and `extra` as a second message, one more than a unary
// call allows.
Reply Reply::normal_then(std::string extra) {
    Reply r;
    r.kind = Kind::Messages;
    r.append_normal = true;
    r.messages.push_back(std::move(extra));
    return r;
}
Reply Reply::stall() {
    Reply r;
    r.kind = Kind::Stall;
    return r;
}
Reply Reply::normal() {
    Reply r;
    r.kind = Kind::Messages;
    r.append_normal = true;
    return r;
}

Reply Reply::late(std::chrono::milliseconds delay) {
    Reply r;
    r.kind = Kind::Late;
    r.delay = delay;
    return r;
}

Reply Reply::drop_connection() {
    Reply r;
    r.kind = Kind::DropConnection;
    return r;
}

namespace {

// Protobuf's base-128 number: seven bits per byte, lowest first, with the high bit set on every
// byte but the last. 300 becomes 0xAC 0x02: the low seven bits are 44 (0x2C) plus the high bit,
// and 300 >> 7 leaves 2. Zero still gives one byte.
std::string varint(std::uint64_t v) {
    std::string out;
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
    return out;
}

// `message` followed by an unknown length-delimited field (number 1000) so that the whole is
// exactly `size` bytes; a message already at least that long is returned unchanged.
std::string pad_message(std::string message, std::size_t size) {
    // Wire type 2 marks a length-delimited field. The tag 1000 * 8 + 2 = 8002 takes two varint
    // bytes, so at least three bytes are needed for tag and length; with less room the message
    // stays as it is.
    const std::string key = varint((1000u << 3) | 2u);
    if (message.size() + key.size() + 1 > size) {
        return message;
    }
    // `room` is for the length varint and the filler together. For a 10-byte message and size 200
    // it is 188: a filler of 187 would need a 2-byte length, 189 in all, so it shrinks to 186, and
    // 10 + 2 + 2 + 186 = 200.
    std::size_t room = size - message.size() - key.size();
    std::size_t filler = room - 1;
    while (filler + varint(filler).size() > room) {
        --filler;
    }
    // A shorter length varint may leave a byte over; grow the filler back into it.
    while (filler + 1 + varint(filler + 1).size() <= room) {
        ++filler;
    }
    message += key;
    message += varint(filler);
    message.append(filler, 'x');
    return message;
}

// What GetStatus and GetStats count over the torrents: the number, the summed rates and peers,
// the torrents per state and those moving data.
struct TorrentCounts {
    std::uint32_t torrents = 0;
    std::uint64_t download_rate = 0;
    std::uint64_t upload_rate = 0;
    std::uint64_t peers = 0;
    // Indexed by the state number of a torrent, 1 to 7; slot 0 stays unused. fill() shows which
    // number stands for which state.
    std::uint32_t per_state[8] = {};
    std::uint32_t active = 0;

    // A template because GetStatus and GetStats have different response types with the same
    // setters. `active` and `peers` are left out here: each belongs to one of the two responses,
    // and its handler sets it.
    template <class Response>
    void fill(Response& r) const {
        r.set_torrent_count(torrents);
        r.set_download_rate(download_rate);
        r.set_upload_rate(upload_rate);
        r.set_queued_count(per_state[1]);
        r.set_checking_count(per_state[2]);
        r.set_downloading_count(per_state[3]);
        r.set_seeding_count(per_state[4]);
        r.set_paused_count(per_state[5]);
        r.set_error_count(per_state[6]);
        r.set_moving_count(per_state[7]);
    }
};

TorrentCounts count_torrents(const DaemonState& s) {
    TorrentCounts counts;
    counts.torrents = static_cast<std::uint32_t>(s.torrents.size());
    for (const auto& [id, rec] : s.torrents) {
        const auto& t = rec.torrent;
        counts.download_rate += t.download_rate();
        counts.upload_rate += t.upload_rate();
        counts.peers += t.peers();
        // The range check protects the array: a test can put a torrent of any state number into
        // the daemon. One outside 1 to 7 still counts in the total and the rates.
        if (t.state() >= 1 && t.state() <= 7)
            ++counts.per_state[t.state()];
        if (t.download_rate() > 0 || t.upload_rate() > 0)
            ++counts.active;
    }
    return counts;
}

grpc::Status not_found(std::uint64_t id) {
    return {grpc::StatusCode::NOT_FOUND, "torrent " + std::to_string(id) + " not found"};
}

bool contains_folded(const std::string& haystack, const std::string& needle) {
    // Folds byte by byte; the unsigned char parameter matters because tolower() is undefined for
    // negative char values, as bytes of UTF-8 text would be. An empty needle is found in any
    // string.
    auto fold = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    return fold(haystack).find(fold(needle)) != std::string::npos;
}

// A small bencoded metainfo for a path, as a daemon's CreateTorrent would return it.
std::string fake_metainfo(const std::string& path) {
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. "/data/a.iso" gives "a.iso", written below as "5:a.iso"; the keys stand in sorted
    // order, as bencoding requires.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return "d4:infod6:lengthi1024e4:name" + std::to_string(name.size()) + ":" + name +
           "12:piece lengthi16384e6:pieces20:aaaaaaaaaaaaaaaaaaaaee";
}

}  // namespace

class CallReactor;

struct TestDaemon::Impl {
    Options options;
    TempDir dir;
    std::string ca_file;
    std::unique_ptr<grpc::Server> server;
    std::unique_ptr<TcpRelay> relay;
    int direct_port = 0;

    // Not recursive: code that already holds it, such as a handler run by answer(), must not lock
    // it again.
    std::mutex mutex;  // guards everything below and the state
    DaemonState state;
    std::vector<RecordedCall> calls;
    std::map<std::string, std::chrono::steady_clock::time_point> arrived, answered;
    mutable std::condition_variable calls_changed;
    std::map<std::string, std::vector<Reply>> replies;
    std::vector<std::function<void()>> stalled;
    // Calls that took a stall reply, and how many of them were released: a call is recorded
    // before it parks, so a release right after a call was seen waits for it to park.
    std::size_t stalls_taken = 0;
    std::size_t stalls_released = 0;
    // Late replies on their way (joined before the server stops).
    std::vector<std::thread> late;
    // Set by switch_backend(): every call is that daemon's to answer and record.
    std::atomic<Impl*> backend{nullptr};
    // Until then every call is answered Unavailable (answer_unavailable_for).
    std::chrono::steady_clock::time_point unavailable_until{};

    using Handler = std::function<grpc::Status(DaemonState&, const std::string&, std::string&)>;
    // Filled by install_handlers() before the server starts and not changed afterwards. Each entry
    // takes the request bytes and writes the response bytes, whatever the message types are.
    std::map<std::string, Handler, std::less<>> handlers;

    class Service;
    std::unique_ptr<grpc::CallbackGenericService> service;

    // Wraps a typed handler into one that works on bytes: it parses the request, calls `fn` and
    // serializes the response when the status is OK. Request bytes that do not parse are answered
    // INVALID_ARGUMENT and `fn` is not called.
    template <class Req, class Resp>
    void on(const std::string& name,
            std::function<grpc::Status(DaemonState&, const Req&, Resp&)> fn) {
        handlers[name] = [fn](DaemonState& s, const std::string& in, std::string& out) {
            Req request;
            if (!request.ParseFromString(in)) {
                return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "malformed request");
            }
            Resp response;
            grpc::Status status = fn(s, request, response);
            if (status.ok()) {
                out = response.SerializeAsString();
            }
            return status;
        };
    }
    // Registers a method that replays the bytes stored under its name by set_canned(). With
    // nothing stored it answers zero bytes, which protobuf reads as a message with default values.
    void canned(const std::string& name) {
        handlers[name] = [name](DaemonState& s, const std::string&, std::string& out) {
            auto it = s.canned.find(name);
            out = it == s.canned.end() ? std::string() : it->second;
            return grpc::Status::OK;
        };
    }

    void install_handlers();
    // The normal answer of a call: its status and, when OK, the response bytes.
    grpc::Status answer(const std::string& method, const std::string& request, std::string& out) {
        // Held while the handler runs, so each handler sees and changes the state as one step
        // against other calls and against the test.
        std::lock_guard lock(mutex);
        auto it = handlers.find(method);
        if (it == handlers.end()) {
            return {grpc::StatusCode::UNIMPLEMENTED, "unknown method " + method};
        }
        return it->second(state, request, out);
    }
    void handle(CallReactor& call);
    void note_answered(const std::string& method) {
        std::lock_guard lock(mutex);
        answered[method] = std::chrono::steady_clock::now();
    }
};

// One call: reads the request, then sends what the daemon decided.
class CallReactor final : public grpc::ServerGenericBidiReactor {
  public:
    CallReactor(TestDaemon::Impl& daemon, grpc::GenericCallbackServerContext* context)
        : daemon_(daemon), context_(context) {
        // The reactor drives itself from here: OnReadDone() gets the request and passes it to
        // handle(), send() starts the writes, and OnDone() deletes the object. Nobody else owns
        // it.
        StartRead(&request_);
    }

    const std::string& method() const { return method_; }
    std::string request_bytes() const {
        std::vector<grpc::Slice> slices;
        std::string out;
        // A received buffer may be split over several slices; they are joined here in order.
        if (request_.Dump(&slices).ok()) {
            for (const auto& s : slices) {
                out.append(reinterpret_cast<const char*>(s.begin()), s.size());
            }
        }
        return out;
    }
    grpc::GenericCallbackServerContext& context() { return *context_; }

    // Sends `messages` one after another, then finishes with `status`.
    void send(std::vector<std::string> messages, grpc::Status status) {
        pending_ = std::move(messages);
        status_ = std::move(status);
        write_next();
    }

    // A failed read means that the client ended or cancelled the call without sending a message,
    // so there is nothing to hand to handle().
    void OnReadDone(bool ok) override {
        if (!ok) {
            Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
            return;
        }
        const std::string& path = context_->method();
        const std::string prefix = "/quillet.v1.Quillet/";
        // Shortens "/quillet.v1.Quillet/GetStatus" to "GetStatus", the form used as key for
        // handlers, replies and recorded calls. A path of another service is kept whole and so
        // matches no handler.
        method_ = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
        daemon_.handle(*this);
    }
    void OnWriteDone(bool ok) override {
        if (!ok) {
            Finish(grpc::Status(grpc::StatusCode::CANCELLED, "write failed"));
            return;
        }
        // The next message is started here and not in a loop, since gRPC allows one outstanding
        // write per call.
        write_next();
    }
    // gRPC calls this once the call is finished and no operation is pending, so it is the last use
    // of the object. It cannot come before Finish(), which is why handle() may keep a reference to
    // a stalled or late call.
    void OnDone() override {
        daemon_.note_answered(method_);
        delete this;
    }

  private:
    void write_next() {
        if (next_ < pending_.size()) {
            grpc::Slice slice(pending_[next_]);
            ++next_;
            // Kept in a member because the buffer has to live until OnWriteDone().
            out_ = grpc::ByteBuffer(&slice, 1);
            StartWrite(&out_);
            return;
        }
        // Reached when the last message has been written, or at once when there was none.
        Finish(status_);
    }

    TestDaemon::Impl& daemon_;
    grpc::GenericCallbackServerContext* context_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer out_;
    std::string method_;
    std::vector<std::string> pending_;
    std::size_t next_ = 0;
    grpc::Status status_;
};

// Gives each incoming call a reactor of its own, which deletes itself in OnDone(). Being generic,
// the service sees any method name, so unknown ones reach handle() too.
class TestDaemon::Impl::Service final : public grpc::CallbackGenericService {
  public:
    explicit Service(Impl& daemon) : daemon_(daemon) {}
    grpc::ServerGenericBidiReactor* CreateReactor(
        grpc::GenericCallbackServerContext* context) override {
        return new CallReactor(daemon_, context);
    }

  private:
    Impl& daemon_;
};

void TestDaemon::Impl::handle(CallReactor& call) {
    bool unavailable = false;
    {
        // Comes before the recording and before the switch to another daemon: a call refused in
        // this time shows up in neither daemon's calls and uses up no scripted reply.
        std::lock_guard lock(mutex);
        unavailable = std::chrono::steady_clock::now() < unavailable_until;
    }
    if (unavailable) {
        call.send({}, grpc::Status(grpc::StatusCode::UNAVAILABLE, "no healthy upstream"));
        return;
    }
    // The whole decision moves to the other daemon: its token, its scripted replies, its state and
    // its own unavailable period count from here on.
    if (Impl* other = backend.load()) {
        other->handle(call);
        return;
    }
    RecordedCall record;
    record.method = call.method();
    record.request = call.request_bytes();
    const auto& metadata = call.context().client_metadata();
    if (auto it = metadata.find("authorization"); it != metadata.end()) {
        // The metadata value is a string_ref without a terminating zero, so it is copied by
        // pointer and length.
        record.has_authorization = true;
        record.authorization.assign(it->second.data(), it->second.size());
    }
    const bool authorized =
        record.has_authorization && record.authorization == "Bearer " + options.token;

    // One critical section records the call and takes its scripted reply, so two calls of a method
    // at the same time cannot get the same reply.
    std::optional<Reply> reply;
    {
        std::lock_guard lock(mutex);
        calls.push_back(record);
        arrived[record.method] = std::chrono::steady_clock::now();
        if (auto it = replies.find(record.method); it != replies.end() && !it->second.empty()) {
            // Replies are used in the order they were queued, one per call. A call with a wrong
            // token takes one as well, although it is then answered UNAUTHENTICATED.
            reply = std::move(it->second.front());
            it->second.erase(it->second.begin());
        }
        // Counts just the calls that will really park below. If a refused call were counted,
        // release_stalled() would wait its full five seconds for it.
        if (authorized && reply && reply->kind == Reply::Kind::Stall) {
            ++stalls_taken;
        }
    }
    calls_changed.notify_all();

    if (!authorized) {
        call.send({}, grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "invalid token"));
        return;
    }
    // Copies the method and the request, because a stalled call runs this long after handle() has
    // returned and `record` is gone. The call itself is kept by reference and lives until it is
    // finished.
    auto normal = [this, &call, method = record.method, request = record.request](
                      std::vector<std::string> before, std::size_t padded_size) {
        std::string out;
        grpc::Status status = answer(method, request, out);
        if (status.ok()) {
            if (padded_size > 0) {
                out = pad_message(std::move(out), padded_size);
            }
            before.push_back(std::move(out));
            call.send(std::move(before), grpc::Status::OK);
        } else {
            // On an error the messages collected in `before` are dropped and the status goes out
            // alone.
            call.send({}, status);
        }
    };
    if (!reply) {
        normal({}, 0);
        return;
    }
    switch (reply->kind) {
        case Reply::Kind::Status:
            call.send({}, grpc::Status(static_cast<grpc::StatusCode>(reply->code), reply->message));
            return;
        case Reply::Kind::Messages:
            if (reply->append_normal) {
                if (reply->padded_size > 0) {
                    normal({}, reply->padded_size);
                } else {
                    // normal response first, then the extra messages
                    std::string out;
                    grpc::Status status = answer(record.method, record.request, out);
                    std::vector<std::string> all{std::move(out)};
                    for (auto& m : reply->messages) {
                        all.push_back(std::move(m));
                    }
                    // The extra messages follow a successful answer; if the normal answer fails,
                    // none of them is sent.
                    call.send(status.ok() ? std::move(all) : std::vector<std::string>{}, status);
                }
            } else {
                call.send(std::move(reply->messages), grpc::Status::OK);
            }
            return;
        case Reply::Kind::Stall: {
            {
                std::lock_guard lock(mutex);
                // The answer is not computed yet: it will come from the state at the time of
                // release, so changes a test makes meanwhile show up in it.
                stalled.push_back([normal]() mutable { normal({}, 0); });
            }
            // Tells release_stalled(), which may already be waiting for this call to park.
            calls_changed.notify_all();
            return;
        }
        case Reply::Kind::Late: {
            // Answered now (an uptime counted now), delivered after the delay.
            std::string out;
            // Has to come before the lock below, as answer() takes the same mutex and would block
            // on itself.
            grpc::Status status = answer(record.method, record.request, out);
            std::lock_guard lock(mutex);
            // The delay runs on a thread of its own, so no gRPC thread is blocked by it. The
            // destructor joins these threads before it stops the server.
            late.emplace_back(
                [&call, status, out = std::move(out), delay = reply->delay]() mutable {
                    std::this_thread::sleep_for(delay);
                    if (status.ok()) {
                        call.send({std::move(out)}, grpc::Status::OK);
                    } else {
                        call.send({}, status);
                    }
                });
            return;
        }
        case Reply::Kind::DropConnection:
            if (relay) {
                relay->drop_connections();
            }
            // The call is finished although the client's connection may be gone: without Finish()
            // there is no OnDone(), and the reactor would stay and hold up the server's shutdown.
            // Without a relay the client gets this status.
            call.send({}, grpc::Status(grpc::StatusCode::UNAVAILABLE, "connection dropped"));
            return;
    }
}

void TestDaemon::Impl::install_handlers() {
    using Status = grpc::Status;
    using grpc::StatusCode;
    // The pointer leads into the state and is valid while the handler holds the mutex and does not
    // erase the torrent; nullptr means an unknown id.
    auto find = [](DaemonState& s, std::uint64_t id) -> TorrentRecord* {
        auto it = s.torrents.find(id);
        return it == s.torrents.end() ? nullptr : &it->second;
    };

    on<pb::ListTorrentsRequest, pb::ListTorrentsResponse>(
        "ListTorrents", [](DaemonState& s, const auto& q, auto& r) {
            // Pointers avoid copying torrents that are filtered out or outside the page. An empty
            // search, state 0 and an empty label each mean no filter; the search ignores case,
            // while the label must match exactly.
            std::vector<const pb::Torrent*> rows;
            for (const auto& [id, rec] : s.torrents) {
                const auto& t = rec.torrent;
                if (!q.search().empty() && !contains_folded(t.name(), q.search()))
                    continue;
                if (q.state() != 0 && t.state() != q.state())
                    continue;
                if (!q.label().empty() && t.label() != q.label())
                    continue;
                rows.push_back(&t);
            }
            auto key_less = [&q](const pb::Torrent* a, const pb::Torrent* b) {
                switch (q.sort()) {
                    case 2:
                        return a->name() < b->name();
                    case 3:
                        return a->progress() < b->progress();
                    case 4:
                        return a->download_rate() < b->download_rate();
                    case 5:
                        return a->upload_rate() < b->upload_rate();
                    case 7:
                        return a->label() < b->label();
                    default:
                        return a->queue_position() < b->queue_position();
                }
            };
            std::stable_sort(rows.begin(), rows.end(), [&](const auto* a, const auto* b) {
                // Descending order swaps the arguments instead of negating the result: equal keys
                // then still compare as equal, as the sort requires, and keep their order in both
                // directions.
                return q.descending() ? key_less(b, a) : key_less(a, b);
            });
            // Counted after the filters but before paging, so a client knows how many rows exist
            // beyond its page. A test can set listed_total to report a number that differs from
            // the rows.
            r.set_total(s.listed_total.value_or(static_cast<std::uint32_t>(rows.size())));
            // listed_rows can make a page shorter than asked for, not longer. With 60 rows, offset
            // 50 and limit 20, the loop sends rows 50 to 59; a limit of 0 sends none.
            const std::size_t limit = std::min(q.limit(), s.listed_rows.value_or(q.limit()));
            for (std::size_t i = q.offset(); i < rows.size() && i < q.offset() + limit; ++i) {
                for (std::size_t copy = 0; copy < s.listed_copies; ++copy) {
                    *r.add_torrents() = *rows[i];
                }
            }
            return Status::OK;
        });
    on<pb::AddTorrentRequest, pb::AddTorrentResponse>(
        "AddTorrent", [](DaemonState& s, const auto& q, auto& r) {
            // The metainfo just has to be present; its content is not read, so name, label and
            // path come from the request alone.
            if (q.metainfo().empty()) {
                return Status(StatusCode::INVALID_ARGUMENT, "empty metainfo");
            }
            TorrentRecord rec;
            rec.torrent.set_id(s.next_id++);
            // Without a name the id is used, as in "torrent 7". State 1, set below, is the one
            // that fill() counts as queued.
            rec.torrent.set_name(q.name().empty() ? "torrent " + std::to_string(rec.torrent.id())
                                                  : q.name());
            rec.torrent.set_state(1);
            rec.torrent.set_label(q.label());
            rec.torrent.set_save_path(q.save_path());
            rec.torrent.set_queue_position(static_cast<int>(s.torrents.size()));
            r.set_id(rec.torrent.id());
            s.torrents[rec.torrent.id()] = std::move(rec);
            return Status::OK;
        });
    on<pb::CreateTorrentRequest, pb::CreateTorrentResponse>(
        "CreateTorrent", [](DaemonState& s, const auto& q, auto& r) {
            // A stored answer goes first, even before the path is checked, so with one set a
            // request without a path succeeds too.
            if (auto it = s.canned.find("CreateTorrent"); it != s.canned.end()) {
                r.ParseFromString(it->second);
                return Status::OK;
            }
            if (q.path().empty()) {
                return Status(StatusCode::INVALID_ARGUMENT, "empty path");
            }
            r.set_metainfo(fake_metainfo(q.path()));
            r.set_infohash("0123456789abcdef0123456789abcdef01234567");
            return Status::OK;
        });
    // Shared by requests that carry nothing needed but an id. Parsing them all as
    // PauseTorrentRequest works because protobuf identifies fields by number, not by message name.
    // Success is answered with zero bytes, a valid empty response.
    auto by_id = [this, find](const std::string& name, std::function<void(pb::Torrent&)> change) {
        handlers[name] = [find, change](DaemonState& s, const std::string& in, std::string& out) {
            pb::PauseTorrentRequest q;  // every one of these starts with `uint64 id = 1`
            if (!q.ParseFromString(in)) {
                return Status(StatusCode::INVALID_ARGUMENT, "malformed request");
            }
            auto* rec = find(s, q.id());
            if (rec == nullptr) {
                return not_found(q.id());
            }
            change(rec->torrent);
            out.clear();
            return Status::OK;
        };
    };
    by_id("PauseTorrent", [](pb::Torrent& t) {
        // State 5 is the paused one. The rates go to zero so that the torrent adds nothing to the
        // summed rates or the active count; bit 1 is added to the pause reasons and other bits
        // stay.
        t.set_state(5);
        t.set_download_rate(0);
        t.set_upload_rate(0);
        t.set_pause_reasons(t.pause_reasons() | 1u);
    });
    by_id("ResumeTorrent", [](pb::Torrent& t) {
        // A complete torrent goes back to seeding (4), any other to downloading (3): progress 0.4
        // gives 3, 1.0 gives 4. Every pause reason is cleared, not just the bit that PauseTorrent
        // sets.
        t.set_state(t.progress() >= 1.0f ? 4 : 3);
        t.set_pause_reasons(0);
    });
    by_id("RecheckTorrent", [](pb::Torrent& t) { t.set_state(2); });
    on<pb::RemoveTorrentRequest, pb::RemoveTorrentResponse>(
        "RemoveTorrent", [](DaemonState& s, const auto& q, auto&) {
            // erase() returns how many entries went, so 0 means that the id was unknown. The queue
            // positions of the other torrents are left as they are.
            if (s.torrents.erase(q.id()) == 0) {
                return not_found(q.id());
            }
            return Status::OK;
        });
    on<pb::MoveTorrentRequest, pb::MoveTorrentResponse>(
        "MoveTorrent", [find](DaemonState& s, const auto& q, auto&) {
            auto* rec = find(s, q.id());
            if (rec == nullptr) {
                return not_found(q.id());
            }
            if (q.direction() != 1 && q.direction() != 2) {
                return Status(StatusCode::INVALID_ARGUMENT, "invalid direction");
            }
            const int from = rec->torrent.queue_position();
            // Direction 1 moves toward the front: from position 3 to 2. The torrent found at the
            // target position takes the old one; if there is none, as at the end of the queue,
            // nothing changes and the answer is still OK.
            const int to = q.direction() == 1 ? from - 1 : from + 1;
            for (auto& [id, other] : s.torrents) {
                if (other.torrent.queue_position() == to) {
                    other.torrent.set_queue_position(from);
                    rec->torrent.set_queue_position(to);
                    // Needed for more than speed: `rec` now stands at `to` itself, so a loop that
                    // went on could meet it and put it back at `from`.
                    break;
                }
            }
            return Status::OK;
        });
    on<pb::SetSequentialRequest, pb::SetSequentialResponse>(
        "SetSequential", [find](DaemonState& s, const auto& q, auto&) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            rec->torrent.set_sequential(q.enabled());
            return Status::OK;
        });
    on<pb::SetSuperSeedingRequest, pb::SetSuperSeedingResponse>(
        "SetSuperSeeding", [find](DaemonState& s, const auto& q, auto&) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            rec->torrent.set_super_seeding(q.enabled());
            return Status::OK;
        });
    on<pb::SetTorrentLabelRequest, pb::SetTorrentLabelResponse>(
        "SetTorrentLabel", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            // The label is not looked up in the list of labels, so a name that is not there is
            // accepted; an empty one takes the label away.
            rec->torrent.set_label(q.label());
            r.set_label(q.label());
            return Status::OK;
        });
    on<pb::GetTorrentFilesRequest, pb::GetTorrentFilesResponse>(
        "GetTorrentFiles", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            for (const auto& f : rec->files)
                *r.add_files() = f;
            return Status::OK;
        });
    on<pb::RenameTorrentFileRequest, pb::RenameTorrentFileResponse>(
        "RenameTorrentFile", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            // The index is the position in the stored file list, the order in which
            // GetTorrentFiles returns the files.
            if (q.file_index() >= rec->files.size()) {
                return Status(StatusCode::INVALID_ARGUMENT, "file index out of range");
            }
            auto& file = rec->files[q.file_index()];
            // Just the last part of the path is replaced: "a/part-1.bin" renamed to "x.bin"
            // becomes "a/x.bin". A path without a slash is replaced whole. The reply carries the
            // full list, not the renamed file alone.
            const auto slash = file.path().find_last_of('/');
            file.set_path((slash == std::string::npos ? "" : file.path().substr(0, slash + 1)) +
                          q.new_name());
            for (const auto& f : rec->files)
                *r.add_files() = f;
            return Status::OK;
        });
    on<pb::SetFilePrioritiesRequest, pb::SetFilePrioritiesResponse>(
        "SetFilePriorities", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            // Checked before the first change, so a request of the wrong length leaves all
            // priorities as they were.
            if (static_cast<std::size_t>(q.priorities_size()) != rec->files.size()) {
                return Status(StatusCode::INVALID_ARGUMENT, "one priority per file expected");
            }
            for (std::size_t i = 0; i < rec->files.size(); ++i) {
                rec->files[i].set_priority(q.priorities(static_cast<int>(i)));
                *r.add_files() = rec->files[i];
            }
            return Status::OK;
        });
    on<pb::GetTorrentPeersRequest, pb::GetTorrentPeersResponse>(
        "GetTorrentPeers", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            for (const auto& p : rec->peers)
                *r.add_peers() = p;
            return Status::OK;
        });
    on<pb::GetTorrentTrackersRequest, pb::GetTorrentTrackersResponse>(
        "GetTorrentTrackers", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            for (const auto& t : rec->trackers)
                *r.add_trackers() = t;
            return Status::OK;
        });
    on<pb::AddTrackerRequest, pb::AddTrackerResponse>("AddTracker",
                                                      [find](DaemonState& s, const auto& q, auto&) {
                                                          auto* rec = find(s, q.id());
                                                          if (rec == nullptr)
                                                              return not_found(q.id());
                                                          pb::TorrentTracker tracker;
                                                          tracker.set_url(q.url());
                                                          // The tracker is appended as "queued" without a look
                                                          // for the same URL, so a URL can be in the list
                                                          // twice.
                                                          tracker.set_status("queued");
                                                          rec->trackers.push_back(tracker);
                                                          return Status::OK;
                                                      });
    on<pb::RemoveTrackerRequest, pb::RemoveTrackerResponse>(
        "RemoveTracker", [find](DaemonState& s, const auto& q, auto&) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            auto& list = rec->trackers;
            // Finds the first tracker with exactly this URL; if the URL was added twice, one
            // request removes one of them.
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const auto& t) { return t.url() == q.url(); });
            if (it == list.end()) {
                return Status(StatusCode::NOT_FOUND, "tracker not found");
            }
            list.erase(it);
            return Status::OK;
        });
    on<pb::GetWebSeedsRequest, pb::GetWebSeedsResponse>(
        "GetWebSeeds", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            for (const auto& u : rec->web_seeds)
                r.add_urls(u);
            return Status::OK;
        });
    on<pb::SetWebSeedsRequest, pb::SetWebSeedsResponse>(
        "SetWebSeeds", [find](DaemonState& s, const auto& q, auto& r) {
            auto* rec = find(s, q.id());
            if (rec == nullptr)
                return not_found(q.id());
            // Replaces the whole list, so a request without URLs clears it. The reply repeats what
            // is stored now.
            rec->web_seeds.assign(q.urls().begin(), q.urls().end());
            for (const auto& u : rec->web_seeds)
                r.add_urls(u);
            return Status::OK;
        });
    on<pb::GetStatusRequest, pb::GetStatusResponse>(
        "GetStatus", [](DaemonState& s, const auto&, auto& r) {
            // The stored status is the base, and the counts are written over it: whatever counts a
            // test put into s.status are replaced by those of the torrents.
            r = s.status;
            const TorrentCounts counts = count_torrents(s);
            counts.fill(r);
            r.set_active_count(counts.active);
            return Status::OK;
        });
    on<pb::GetStatsRequest, pb::GetStatsResponse>(
        "GetStats", [](DaemonState& s, const auto&, auto& r) {
            r = s.stats;
            // With a start time set, the uptime grows: a stored 100 seconds and a start 5 seconds
            // ago give 105. Without one the stored value is returned unchanged, which suits exact
            // comparisons.
            if (s.started_at) {
                r.set_uptime_secs(s.stats.uptime_secs() +
                                  std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::steady_clock::now() - *s.started_at)
                                      .count());
            }
            const TorrentCounts counts = count_torrents(s);
            counts.fill(r);
            r.set_peers(counts.peers);
            return Status::OK;
        });
    on<pb::GetConfigRequest, pb::GetConfigResponse>("GetConfig",
                                                    [](DaemonState& s, const auto&, auto& r) {
                                                        r.set_toml(s.config_toml);
                                                        r.set_revision(s.config_revision);
                                                        return Status::OK;
                                                    });
    on<pb::SetConfigRequest, pb::SetConfigResponse>(
        "SetConfig", [](DaemonState& s, const auto& q, auto& r) {
            // Guards against lost updates: the client names the revision it edited, and if the
            // config has changed since, nothing is stored. At revision 3 a request expecting 3 is
            // stored and answered with 4; a second one expecting 3 then fails.
            if (q.expected_revision() != s.config_revision) {
                return Status(StatusCode::FAILED_PRECONDITION,
                              "config revision mismatch: expected " +
                                  std::to_string(q.expected_revision()) + ", current " +
                                  std::to_string(s.config_revision));
            }
            s.config_toml = q.toml();
            r.set_revision(++s.config_revision);
            return Status::OK;
        });
    on<pb::ListLabelsRequest, pb::ListLabelsResponse>(
        "ListLabels", [](DaemonState& s, const auto&, auto& r) {
            for (const auto& label : s.labels) {
                auto* entry = r.add_labels();
                *entry->mutable_label() = label;
                // Counted afresh from the torrents on each request, so it cannot drift from the
                // labels they carry. A label that is set on torrents but missing from s.labels is
                // not listed.
                std::uint32_t count = 0;
                for (const auto& [id, rec] : s.torrents) {
                    if (rec.torrent.label() == label.name())
                        ++count;
                }
                entry->set_torrent_count(count);
            }
            return Status::OK;
        });
    // Returns an iterator so that callers can test, replace or erase the entry; end() means there
    // is none. Names are compared exactly, so "Work" and "work" are two labels.
    auto find_label = [](DaemonState& s, const std::string& name) {
        return std::find_if(s.labels.begin(), s.labels.end(),
                            [&](const pb::Label& l) { return l.name() == name; });
    };
    on<pb::CreateLabelRequest, pb::LabelResponse>(
        "CreateLabel", [find_label](DaemonState& s, const auto& q, auto& r) {
            if (q.label().name().empty()) {
                return Status(StatusCode::INVALID_ARGUMENT, "label name is empty");
            }
            if (find_label(s, q.label().name()) != s.labels.end()) {
                return Status(StatusCode::ALREADY_EXISTS,
                              "label " + q.label().name() + " already exists");
            }
            s.labels.push_back(q.label());
            *r.mutable_label() = q.label();
            return Status::OK;
        });
    on<pb::UpdateLabelRequest, pb::LabelResponse>(
        "UpdateLabel", [find_label](DaemonState& s, const auto& q, auto& r) {
            // The name is the key of the lookup, so this can replace the other fields of a label
            // but not rename it.
            auto it = find_label(s, q.label().name());
            if (it == s.labels.end()) {
                return Status(StatusCode::NOT_FOUND, "label " + q.label().name() + " not found");
            }
            *it = q.label();
            *r.mutable_label() = q.label();
            return Status::OK;
        });
    on<pb::DeleteLabelRequest, pb::DeleteLabelResponse>(
        "DeleteLabel", [find_label](DaemonState& s, const auto& q, auto& r) {
            auto it = find_label(s, q.name());
            if (it == s.labels.end()) {
                return Status(StatusCode::NOT_FOUND, "label " + q.name() + " not found");
            }
            s.labels.erase(it);
            // Torrents refer to labels by name, so the name is cleared from them too; otherwise
            // they would keep a label that no longer exists. The client learns how many were
            // changed.
            std::uint32_t cleared = 0;
            for (auto& [id, rec] : s.torrents) {
                if (rec.torrent.label() == q.name()) {
                    rec.torrent.clear_label();
                    ++cleared;
                }
            }
            r.set_removed(true);
            r.set_cleared_assignments(cleared);
            return Status::OK;
        });
    on<pb::GetHookStatusRequest, pb::GetHookStatusResponse>(
        "GetHookStatus", [](DaemonState& s, const auto& q, auto& r) {
            r.set_pending(s.hook_pending);
            // Sends the first runs in stored order, at most `limit` of them; a limit of 0 sends
            // none.
            for (std::size_t i = 0; i < s.hook_runs.size() && i < q.limit(); ++i) {
                *r.add_runs() = s.hook_runs[i];
            }
            return Status::OK;
        });
    // These methods have no logic here: they replay what set_canned() stored for them and ignore
    // the request.
    for (const char* name : {"GetDisks", "ImportPreview", "ImportState", "GetAutoAddStatus",
                             "ScanAutoAdd", "GetRssStatus", "PreviewRssFeed",
                             "GetNotificationStatus", "SendTestNotification", "RefreshBlocklist"}) {
        canned(name);
    }
}

// ---- TestDaemon ----

TestDaemon::TestDaemon() : TestDaemon(Options{}) {}

TestDaemon::TestDaemon(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    // The server's credential and the CA written for clients can be replaced separately, so a test
    // can give clients a CA that did not sign the server's certificate.
    const auto& certs = test_certificates();
    const Credential& credential =
        impl_->options.credential ? *impl_->options.credential : certs.server;
    const std::string& ca =
        impl_->options.ca_pem.empty() ? certs.ca.certificate_pem() : impl_->options.ca_pem;
    impl_->ca_file = impl_->dir.write("ca.pem", ca);
    // Must be done before the server starts: handle() looks handlers up from gRPC threads.
    impl_->install_handlers();

    grpc::SslServerCredentialsOptions ssl;
    ssl.pem_key_cert_pairs.push_back({credential.key_pem, credential.certificate_pem});
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose; the number is written to direct_port when the server is
    // started, and so is read after BuildAndStart().
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(ssl), &impl_->direct_port);
    // -1 removes the size limits. By default gRPC refuses to receive more than 4 MB, which would
    // stop a large request before it reached a handler.
    builder.SetMaxReceiveMessageSize(-1);
    builder.SetMaxSendMessageSize(-1);
    if (impl_->options.max_connection_age) {
        const int age = static_cast<int>(impl_->options.max_connection_age->count());
        builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_MS, age);
        // Without a grace of its own the connection gets a tenth of its age, at least 1 ms: an age
        // of 2000 gives 200, while 5 gives 0 and is raised to 1.
        const int grace = impl_->options.max_connection_age_grace
                              ? static_cast<int>(impl_->options.max_connection_age_grace->count())
                              : std::max(age / 10, 1);
        builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_GRACE_MS, grace);
    }
    if (impl_->options.min_ping_interval) {
        builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS,
                                   static_cast<int>(impl_->options.min_ping_interval->count()));
    }
    // The builder and server keep a plain pointer to the service, so it is owned by Impl and has
    // to outlive the server.
    impl_->service = std::make_unique<Impl::Service>(*impl_);
    builder.RegisterCallbackGenericService(impl_->service.get());
    impl_->server = builder.BuildAndStart();
    if (!impl_->server || impl_->direct_port == 0) {
        throw std::runtime_error("test daemon: cannot start the gRPC server");
    }
    // Built last because it forwards to the port the server was given. A daemon that should not be
    // listening gets a relay even if none was asked for: its backend port is 0, so it resets each
    // connection.
    if (impl_->options.relay || !impl_->options.listening) {
        impl_->relay = std::make_unique<TcpRelay>(
            impl_->options.listening ? static_cast<std::uint16_t>(impl_->direct_port) : 0,
            impl_->options.port);
    }
}

// The order matters: late replies are sent first, then a frozen relay is thawed and stalled calls
// are answered, since the server cannot finish while calls are open. Calls still open two seconds
// into Shutdown() are cancelled. The relay goes last, so that final replies can still pass through
// it.
TestDaemon::~TestDaemon() {
    std::vector<std::thread> late;
    {
        std::lock_guard lock(impl_->mutex);
        // Taken out under the lock but joined without it, because finishing a call leads to
        // note_answered(), which needs the mutex.
        late.swap(impl_->late);
    }
    for (auto& thread : late) {
        thread.join();
    }
    if (impl_->relay) {
        impl_->relay->set_frozen(false);
    }
    release_stalled();
    impl_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    impl_->server->Wait();
    impl_->relay.reset();
}

std::uint16_t TestDaemon::port() const {
    // Clients are sent through the relay when there is one; direct_port() goes around it, and its
    // cuts, freezes and latency do not apply there.
    return impl_->relay ? impl_->relay->port() : direct_port();
}
std::uint16_t TestDaemon::direct_port() const {
    return static_cast<std::uint16_t>(impl_->direct_port);
}
std::string TestDaemon::url() const {
    return "https://127.0.0.1:" + std::to_string(port());
}
std::string TestDaemon::localhost_url() const {
    // The same port under a host name instead of an address, which makes a difference for the name
    // check against the certificate.
    return "https://localhost:" + std::to_string(port());
}
const std::string& TestDaemon::ca_file() const {
    return impl_->ca_file;
}
const std::string& TestDaemon::token() const {
    return impl_->options.token;
}
const std::filesystem::path& TestDaemon::dir() const {
    return impl_->dir.path();
}
ConnectionTarget TestDaemon::target() const {
    return ConnectionTarget{url(), ca_file(), token(), {}};
}

std::mutex& TestDaemon::state_mutex() const {
    return impl_->mutex;
}
// Hands out the state without locking. While the server can take calls, hold state_mutex() for as
// long as the reference is used.
DaemonState& TestDaemon::state() {
    return impl_->state;
}

std::uint64_t TestDaemon::add_torrent(pb::Torrent torrent) {
    return with_state([&](DaemonState& s) {
        // Id 0 asks for the next free one. next_id then moves past the id in use: with next_id 5,
        // a torrent of id 9 makes it 10, and a torrent without an id gets 5 and makes it 6.
        if (torrent.id() == 0) {
            torrent.set_id(s.next_id);
        }
        s.next_id = std::max(s.next_id, torrent.id() + 1);
        // Position 0 means not set and puts the torrent after the present ones: with three stored
        // it gets 4.
        if (torrent.queue_position() == 0) {
            torrent.set_queue_position(static_cast<int>(s.torrents.size()) + 1);
        }
        // Read before the move below, which leaves `torrent` without a dependable value. If the id
        // exists, its torrent is replaced, while its files, peers and trackers stay.
        const auto id = torrent.id();
        s.torrents[id].torrent = std::move(torrent);
        return id;
    });
}

void TestDaemon::add_demo_torrents(std::size_t count) {
    static const char* const words[] = {"ubuntu", "debian",  "fedora",  "arch",    "mint",
                                        "server", "desktop", "live",    "netinst", "docs",
                                        "music",  "podcast", "lecture", "dataset", "archive"};
    static const char* const labels[] = {"", "linux", "media", "work", ""};
    // The fixed seed gives the same series of numbers on each run, so tests and benchmarks meet
    // the same torrents again. A new draw in the middle shifts all values after it.
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i < count; ++i) {
        pb::Torrent t;
        t.set_name(std::string(words[random() % 15]) + "-" + words[random() % 15] + "-" +
                   std::to_string(i + 1) + ".iso");
        t.set_total_bytes((random() % 8000 + 1) * 1024 * 1024);
        const int state = static_cast<int>(random() % 7) + 1;
        t.set_state(state);
        // Just a seeding torrent (4) is complete; the others get 0.000 to 0.999, so the progress
        // fits the state and ResumeTorrent would set them to downloading.
        t.set_progress(state == 4 ? 1.0f : static_cast<float>(random() % 1000) / 1000.0f);
        // Rates and peers are given to downloading and seeding torrents alone, and a seeding one
        // has no download rate. The others keep zero and do not count as active.
        if (state == 3 || state == 4) {
            t.set_download_rate(state == 3 ? random() % 5'000'000 : 0);
            t.set_upload_rate(random() % 1'000'000);
            t.set_seeds(static_cast<std::uint32_t>(random() % 50));
            t.set_peers(static_cast<std::uint32_t>(random() % 80));
            t.set_eta_seconds(static_cast<std::uint32_t>(random() % 100'000));
        }
        if (state == 6) {
            t.set_error("tracker: unreachable");
        }
        t.set_save_path("/srv/torrents/" + std::string(words[random() % 15]));
        char hash[41];
        for (int k = 0; k < 40; ++k)
            hash[k] = "0123456789abcdef"[random() % 16];
        hash[40] = 0;
        t.set_infohash(hash);
        t.set_label(labels[random() % 5]);
        // The same bit that PauseTorrent sets, so a torrent paused from the start looks like one
        // paused by a call.
        if (state == 5)
            t.set_pause_reasons(1);
        const auto id = add_torrent(std::move(t));
        // A second step, because files and trackers belong to the record and not to the torrent
        // message. The name is read from the record since `t` has been moved away.
        with_state([&](DaemonState& s) {
            auto& rec = s.torrents[id];
            for (int f = 0; f < 3; ++f) {
                pb::TorrentFile file;
                file.set_path(rec.torrent.name() + "/part-" + std::to_string(f + 1) + ".bin");
                file.set_size(rec.torrent.total_bytes() / 3);
                file.set_progress(rec.torrent.progress());
                file.set_priority(4);
                rec.files.push_back(file);
            }
            pb::TorrentTracker tracker;
            tracker.set_url("udp://tracker.example.org:6969/announce");
            tracker.set_status("working");
            rec.trackers.push_back(tracker);
        });
    }
    with_state([](DaemonState& s) {
        for (const char* name : {"linux", "media", "work"}) {
            // Adds a label if it is missing, so calling this twice, or after add_label(), does not
            // list one twice.
            if (std::none_of(s.labels.begin(), s.labels.end(),
                             [&](const auto& l) { return l.name() == name; })) {
                pb::Label label;
                label.set_name(name);
                s.labels.push_back(label);
            }
        }
    });
}

void TestDaemon::add_label(pb::Label label) {
    // Puts the label straight into the state, without the checks for an empty or existing name
    // that CreateLabel makes.
    with_state([&](DaemonState& s) { s.labels.push_back(std::move(label)); });
}

void TestDaemon::set_config(std::string toml, std::uint64_t revision) {
    with_state([&](DaemonState& s) {
        s.config_toml = std::move(toml);
        // Set outright rather than counted up, so a test can play a config changed elsewhere: a
        // client still holding another revision is then refused by SetConfig.
        s.config_revision = revision;
    });
}

void TestDaemon::set_canned(const std::string& method, const google::protobuf::Message& response) {
    // Used by CreateTorrent and the methods registered with canned(); for other methods the entry
    // has no effect. The message type is not checked against the method.
    with_state([&](DaemonState& s) { s.canned[method] = response.SerializeAsString(); });
}

std::vector<pb::Torrent> TestDaemon::torrents() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<pb::Torrent> out;
    for (const auto& [id, rec] : impl_->state.torrents)
        out.push_back(rec.torrent);
    return out;
}

void TestDaemon::next_reply(const std::string& method, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    // Replies line up per method, and each serves one call. When the line is empty, calls get the
    // normal answer again.
    impl_->replies[method].push_back(std::move(reply));
}

void TestDaemon::release_stalled() {
    std::vector<std::function<void()>> held;
    {
        std::unique_lock lock(impl_->mutex);
        // Waits until every call that took a stall reply has parked or was released before. With
        // two taken, none released and one parked, it waits for the second. After five seconds it
        // goes on with those that are there.
        impl_->calls_changed.wait_for(lock, std::chrono::seconds(5), [this] {
            return impl_->stalls_released + impl_->stalled.size() >= impl_->stalls_taken;
        });
        impl_->stalls_released += impl_->stalled.size();
        held.swap(impl_->stalled);
    }
    // Run without the lock, because each one calls answer(), which takes the mutex itself.
    for (auto& resume : held) {
        resume();
    }
}

std::size_t TestDaemon::stalled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stalled.size();
}

void TestDaemon::drop_connections() {
    if (impl_->relay)
        impl_->relay->drop_connections();
}
void TestDaemon::set_latency(std::chrono::milliseconds one_way) {
    // Refused loudly, unlike drop_connections(), which does nothing without a relay: a test
    // measuring delays would otherwise pass without any delay.
    if (!impl_->relay) {
        throw std::logic_error("test daemon: set_latency needs the relay");
    }
    impl_->relay->set_latency(one_way);
}

void TestDaemon::switch_backend(const TestDaemon& other) {
    // Connections stay open and just the answers change hands, as behind a proxy; route_to() moves
    // the connections instead. The pointer is not owned, so `other` must live as long as calls may
    // arrive here.
    impl_->backend.store(other.impl_.get());
}

void TestDaemon::set_frozen(bool frozen) {
    if (impl_->relay)
        impl_->relay->set_frozen(frozen);
}
void TestDaemon::answer_unavailable_for(std::chrono::milliseconds length) {
    std::lock_guard lock(impl_->mutex);
    // Counted from now and replacing an earlier period, so a length of 0 ends one that is still
    // running.
    impl_->unavailable_until = std::chrono::steady_clock::now() + length;
}

void TestDaemon::cut_link_for(std::chrono::milliseconds length) {
    if (!impl_->relay) {
        throw std::logic_error("test daemon: cut_link_for needs the relay");
    }
    impl_->relay->cut_for(length);
}

void TestDaemon::route_to(const TestDaemon& other) {
    if (!impl_->relay) {
        throw std::logic_error("test daemon: route_to needs the relay");
    }
    // The new backend is set before the drop, so clients that reconnect at once already reach the
    // other daemon. Its direct port is used, so its own relay is not in the path.
    impl_->relay->set_backend(other.direct_port());
    impl_->relay->drop_connections();
}

int TestDaemon::connections_accepted() const {
    // The relay does the counting; without one this is 0 even if clients are connected.
    return impl_->relay ? impl_->relay->accepted() : 0;
}

std::optional<std::chrono::steady_clock::time_point> TestDaemon::last_arrival(
    const std::string& method) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->arrived.find(method);
    // Kept apart from the list of calls, so clear_calls() does not erase it. Empty means that no
    // such call has been recorded.
    return it == impl_->arrived.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::chrono::steady_clock::time_point> TestDaemon::last_answer(
    const std::string& method) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->answered.find(method);
    return it == impl_->answered.end() ? std::nullopt : std::optional(it->second);
}

std::vector<RecordedCall> TestDaemon::calls() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy made under the lock, as gRPC threads may append to the list at any moment.
    return impl_->calls;
}

std::vector<std::string> TestDaemon::call_methods() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> out;
    for (const auto& c : impl_->calls)
        out.push_back(c.method);
    return out;
}

void TestDaemon::clear_calls() {
    std::lock_guard lock(impl_->mutex);
    // wait_for_calls() counts the entries of this list, so its count starts from zero again after
    // this.
    impl_->calls.clear();
}

bool TestDaemon::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // `count` is the total recorded since the last clear, not the number of new calls: with three
    // recorded, waiting for three returns at once. At the timeout the condition is checked one
    // last time and its result returned.
    return impl_->calls_changed.wait_for(lock, timeout,
                                         [&] { return impl_->calls.size() >= count; });
}

}  // namespace quillet::testing
