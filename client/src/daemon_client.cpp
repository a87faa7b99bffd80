// connect_daemon: CA text, URL, TLS channel settings and the eager connect.
#include "quillet/client/daemon_client.hpp"

#include <grpc/grpc.h>
#include <grpc/support/log.h>
#include <grpc/support/sync.h>
#include <grpcpp/alarm.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <mutex>

#include "connection.hpp"
#include "engine.hpp"
#include "event_engine.hpp"
#include "quillet/base/local_file.hpp"
#include "quillet/base/utf8.hpp"
#include "quillet/client/call.hpp"
#include "quillet/client/server_url.hpp"

namespace quillet {

namespace client_detail {

void silence_grpc_logging() {
    static std::once_flag once;
    std::call_once(once, [] {
        gpr_set_log_verbosity(GPR_LOG_SEVERITY_ERROR);
        gpr_set_log_function([](gpr_log_func_args*) {});
    });
}

}  // namespace client_detail

std::span<const EnvironmentSetting> remote_call_environment() {
    // gRPC polls every channel every 5 s as a backstop for pollers that miss events; the
    // remote-call thread always polls, so that backstop only wakes the process. Read once, when
    // gRPC starts up at the first connection.
    static constexpr EnvironmentSetting kSettings[] = {
        {"GRPC_CLIENT_CHANNEL_BACKUP_POLL_INTERVAL_MS", "0"},
    };
    return kSettings;
}

namespace {

constexpr const char* kTransportError = "transport error";

Result<std::string> read_ca_file(const std::string& path) {
    Result<std::string> text = read_local_file(path, kMaxCaFileBytes);
    if (!text.ok()) {
        return fail("cannot read CA " + lossy_utf8(path) + ": " + text.error());
    }
    return text;
}

// True when the PEM text holds at least one certificate and every certificate in it can be read.
bool usable_ca(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        return false;
    }
    int count = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_free(cert);
        ++count;
    }
    BIO_free(bio);
    return count > 0;
}

}  // namespace

const std::string& DaemonClient::endpoint() const {
    return connection_->endpoint;
}

void DaemonClient::shutdown() const {
    client_detail::stop_connection(*connection_);
}

TransportNews DaemonClient::transport_news() const {
    if (!connection_) {
        return {};  // a client that was never connected
    }
    std::lock_guard lock(connection_->mutex);
    return connection_->news;
}

bool DaemonClient::transport_lost() const {
    if (!connection_) {
        return true;
    }
    std::lock_guard lock(connection_->mutex);
    return connection_->link == nullptr || connection_->link->lost();
}

void DaemonClient::doubt_daemon() const {
    if (!connection_) {
        return;
    }
    std::lock_guard lock(connection_->mutex);
    connection_->doubted = true;
}

void DaemonClient::set_recycle_witness(RecycleWitness witness) const {
    if (!connection_) {
        return;
    }
    std::lock_guard lock(connection_->mutex);
    connection_->witness = std::move(witness);
}

DaemonClient DaemonClient::bound(CallBinding binding) const {
    DaemonClient copy = *this;
    copy.binding_ = std::make_shared<const CallBinding>(std::move(binding));
    return copy;
}

DaemonClient DaemonClient::unbound() const {
    DaemonClient copy = *this;
    copy.binding_.reset();
    return copy;
}

namespace client_detail {

namespace {

// The socket mutator of gRPC's I/O layer, as its header (not installed) declares it: called for
// every socket a channel makes, and a false answer fails that connection attempt. The layout has
// stayed the same since gRPC 1.30.
struct SocketInfo {
    int fd;
    int usage;  // grpc_fd_usage; 0: a client connection
};
struct SocketMutatorVtable {
    bool (*mutate_fd)(int fd, grpc_socket_mutator* mutator);
    int (*compare)(grpc_socket_mutator* a, grpc_socket_mutator* b);
    void (*destroy)(grpc_socket_mutator* mutator);
    bool (*mutate_fd_2)(const SocketInfo* info, grpc_socket_mutator* mutator);
};

// One transport per channel: sockets are allowed until the channel was first ready, none after,
// so a lost transport is never made again behind the calls' backs.
struct OneTransport {
    const SocketMutatorVtable* vtable;
    gpr_refcount refcount;
    std::shared_ptr<std::atomic<bool>> sealed;

    static OneTransport* of(grpc_socket_mutator* mutator) {
        return reinterpret_cast<OneTransport*>(mutator);
    }
    static bool allow(grpc_socket_mutator* mutator) { return !of(mutator)->sealed->load(); }
    static bool mutate(int, grpc_socket_mutator* mutator) { return allow(mutator); }
    static bool mutate_2(const SocketInfo* info, grpc_socket_mutator* mutator) {
        return info->usage != 0 || allow(mutator);
    }
    static int compare(grpc_socket_mutator* a, grpc_socket_mutator* b) {
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    static void destroy(grpc_socket_mutator* mutator) { delete of(mutator); }

    // A new mutator with one reference, which the channel arguments take over.
    static grpc_socket_mutator* make(std::shared_ptr<std::atomic<bool>> sealed) {
        static const SocketMutatorVtable vtable{&OneTransport::mutate, &OneTransport::compare,
                                                &OneTransport::destroy, &OneTransport::mutate_2};
        auto* mutator = new OneTransport{&vtable, {}, std::move(sealed)};
        gpr_ref_init(&mutator->refcount, 1);
        return reinterpret_cast<grpc_socket_mutator*>(mutator);
    }
};

// An eager connect on the engine: the channel is driven until it is ready or has failed once,
// waking every quarter second to see whether the program is closing. Closing does not wait for
// that wake-up: abandon() lets go of the channel, whose shutdown ends the state watch at once.
// Once ready the channel takes no further socket.
class ConnectAttempt final : public InFlight {
  public:
    using Done = std::function<void(Result<std::shared_ptr<Link>>)>;

    ConnectAttempt(std::shared_ptr<grpc::Channel> channel,
                   std::shared_ptr<std::atomic<bool>> sealed, Done done)
        : channel_(std::move(channel)), sealed_(std::move(sealed)), done_(std::move(done)) {}

    void begin() {
        if (!Engine::instance().enter(*this)) {
            end(false, false);
            return;
        }
        watch();
    }
    void proceed(int, bool) override { watch(); }
    // Called under the engine's lock, possibly while the engine thread is in watch(): the
    // channel goes when the last of the two holds on it is dropped, never under that lock's
    // feet, and the watch in flight then ends with the channel shut down.
    void abandon() override {
        std::shared_ptr<grpc::Channel> dropped;
        std::lock_guard lock(channel_mutex_);
        dropped = std::move(channel_);
    }

  private:
    static constexpr std::chrono::milliseconds kSlice{250};

    void watch() {
        std::shared_ptr<grpc::Channel> channel;
        {
            std::lock_guard lock(channel_mutex_);
            channel = channel_;
        }
        if (!channel) {
            end(false, true);
            return;
        }
        const grpc_connectivity_state state = channel->GetState(true);
        if (state == GRPC_CHANNEL_READY) {
            sealed_->store(true);
            channel.reset();
            end(true, true);
        } else if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_SHUTDOWN ||
                   Engine::instance().stopping()) {
            channel.reset();
            end(false, true);
        } else {
            channel->NotifyOnStateChange(state, std::chrono::system_clock::now() + kSlice,
                                         &Engine::instance().queue(), tag(1));
        }
    }

    void end(bool connected, bool entered) {
        std::shared_ptr<grpc::Channel> channel;
        {
            std::lock_guard lock(channel_mutex_);
            channel = std::move(channel_);
        }
        Result<std::shared_ptr<Link>> result = fail(kTransportError);
        if (connected && channel) {
            result = std::make_shared<Link>(std::move(channel));
        }
        channel.reset();
        if (entered) {
            Engine::instance().leave(*this);
        }
        Done done = std::move(done_);
        delete this;
        done(std::move(result));
    }

    std::mutex channel_mutex_;
    std::shared_ptr<grpc::Channel> channel_;
    std::shared_ptr<std::atomic<bool>> sealed_;
    Done done_;
};

// Everything a link to the daemon is made from: the endpoint and its TLS and gRPC settings.
struct LinkSettings {
    std::string endpoint;
    std::string ca_pem;
    KeepAlive keep_alive;
};

std::shared_ptr<grpc::Channel> make_channel(const LinkSettings& settings,
                                            std::shared_ptr<std::atomic<bool>> sealed) {
    grpc::SslCredentialsOptions ssl;
    ssl.pem_root_certs = settings.ca_pem;
    grpc::ChannelArguments args;
    // The transport refuses a longer response message once it has received it whole; the call
    // layer turns its refusal into the limit's own text.
    args.SetMaxReceiveMessageSize(static_cast<int>(kMaxResponseBytes));
    args.SetMaxSendMessageSize(-1);
    // A daemon's error travels in the trailers, percent-encoded (up to three bytes for one):
    // the default 8 KiB of metadata refused an error of a few thousand letters.
    args.SetInt(GRPC_ARG_MAX_METADATA_SIZE, static_cast<int>(kMaxMetadataBytes));
    // No retries at all, not even of a call that met a connection already closing: a call is
    // sent once or fails. Without the retry layer a call in flight also costs a third less.
    args.SetInt(GRPC_ARG_SERVICE_CONFIG_DISABLE_RESOLUTION, 1);
    args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
    // Probes and "Test & save" make connections of their own, never shared with the main one;
    // nor are two links of one connection.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // No compression sent, none accepted.
    args.SetCompressionAlgorithm(GRPC_COMPRESS_NONE);
    args.SetInt(GRPC_COMPRESSION_CHANNEL_ENABLED_ALGORITHMS_BITSET, 1);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(settings.keep_alive.interval.count()));
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS,
                static_cast<int>(settings.keep_alive.timeout.count()));
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    // Pings go on for as long as a call is in flight, each a full interval after the last.
    args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    // No flow-control probing: its pings and their timers woke the client after every answer.
    // Instead every call may receive twice the longest answer at once, so a long answer on a
    // slow link never waits for window updates.
    args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
    args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, static_cast<int>(2 * kMaxResponseBytes));
    args.SetString(GRPC_ARG_PRIMARY_USER_AGENT_STRING, "quillet");
    args.SetSocketMutator(OneTransport::make(std::move(sealed)));
    return grpc::CreateCustomChannel("dns:///" + settings.endpoint, grpc::SslCredentials(ssl),
                                     args);
}

// A new channel to the endpoint, connected now, on the engine.
Async<Result<std::shared_ptr<Link>>> open_link_async(LinkSettings settings) {
    auto sealed = std::make_shared<std::atomic<bool>>(false);
    auto channel = make_channel(settings, sealed);
    if (!channel) {
        co_return fail(kTransportError);
    }
    co_return co_await completion<Result<std::shared_ptr<Link>>>(
        [&](std::function<void(Result<std::shared_ptr<Link>>)> done) {
            (new ConnectAttempt(std::move(channel), std::move(sealed), std::move(done)))->begin();
        });
}

// Attempts at a new transport before the renewal gives up, and the pauses before the second and
// later ones: one made again may be lost before its daemon answered (a daemon that recycles its
// connections faster than the network answers), and a link cut for a moment (a port-forward
// restarting, a network changing) refuses for a while and then reaches the same daemon again.
constexpr int kRenewalAttempts = 4;
constexpr std::chrono::milliseconds kRenewalPauses[kRenewalAttempts - 1] = {
    std::chrono::milliseconds(250), std::chrono::milliseconds(500),
    std::chrono::milliseconds(1000)};

// A wait on the engine (an alarm on its queue), holding no thread; it ends early when the
// program is closing. The engine runs due timers at least every quarter second while anything
// is in flight, so a pause may last up to that much longer.
class Pause final : public InFlight {
  public:
    using Done = std::function<void()>;

    explicit Pause(Done done) : done_(std::move(done)) {}

    void begin(std::chrono::milliseconds length) {
        if (!Engine::instance().enter(*this)) {
            end(false);
            return;
        }
        alarm_.Set(&Engine::instance().queue(), std::chrono::system_clock::now() + length, tag(1));
    }
    void proceed(int, bool) override { end(true); }
    // Called under the engine's lock: the alarm then ends at once, through the queue.
    void abandon() override { alarm_.Cancel(); }

  private:
    void end(bool entered) {
        if (entered) {
            Engine::instance().leave(*this);
        }
        Done done = std::move(done_);
        delete this;
        done();
    }

    grpc::Alarm alarm_;
    Done done_;
};

Async<bool> pause_async(std::chrono::milliseconds length) {
    co_await completion<bool>([&length](std::function<void(bool)> done) {
        (new Pause([done = std::move(done)] { done(true); }))->begin(length);
    });
    co_return true;
}

enum class Verdict { Same, Another, Failed, Unchecked };

void finish_renewal(Connection& connection, const CallBinding& binding, Verdict verdict,
                    std::shared_ptr<Link> link, std::optional<DaemonStart> told,
                    std::string failure, bool after_failures = false) {
    std::vector<std::function<void(std::optional<std::string>)>> held;
    {
        std::lock_guard lock(connection.mutex);
        if (verdict != Verdict::Failed) {
            // Another daemon's transport too: the program starts a new connection on it.
            connection.link = std::move(link);
        }
        connection.renewing = false;
        // Only a verdict on who answers ends a doubt about it.
        connection.doubted =
            connection.doubted && verdict != Verdict::Same && verdict != Verdict::Another;
        switch (verdict) {
            case Verdict::Same:
                ++connection.news.confirmed;
                connection.news.mended += after_failures ? 1 : 0;
                break;
            case Verdict::Another:
                ++connection.news.replaced;
                connection.news.replaced_start = told;
                break;
            case Verdict::Failed:
                ++connection.news.failed;
                connection.news.failure = failure;
                break;
            case Verdict::Unchecked:
                break;
        }
        held.swap(connection.held);
    }
    if (verdict == Verdict::Another) {
        // Nothing more of the connection that met the loss goes out.
        std::uint64_t expected = binding.key;
        binding.shared->live.compare_exchange_strong(expected, 0);
    }
    // Held calls of another daemon are not sent, and say why.
    std::optional<std::string> error;
    if (verdict == Verdict::Failed) {
        error = failure;
    } else if (verdict == Verdict::Another) {
        error = std::string(kDaemonChangedError);
    }
    for (auto& resume : held) {
        resume(error);
    }
}

// The witness's answer, which comes beside the GetStats: kept until it is waited for.
struct WitnessAnswer {
    std::mutex mutex;
    std::optional<Result<bool>> value;
    std::function<void(Result<bool>)> waiter;

    void deliver(Result<bool> seen) {
        std::unique_lock lock(mutex);
        if (!waiter) {
            value = std::move(seen);
            return;
        }
        auto done = std::move(waiter);
        lock.unlock();
        done(std::move(seen));
    }
    void wait(std::function<void(Result<bool>)> done) {
        std::unique_lock lock(mutex);
        if (!value) {
            waiter = std::move(done);
            return;
        }
        Result<bool> seen = std::move(*value);
        lock.unlock();
        done(std::move(seen));
    }
};

Async<Result<std::shared_ptr<Link>>> no_new_link() {
    co_return fail(kTransportError);
}

// One attempt at a new link and the verdict on who answers there. `again`: the link was lost
// again before its daemon answered, so another attempt may do better.
struct Attempt {
    bool decided = false;
    bool again = false;
    Verdict verdict = Verdict::Failed;
    std::shared_ptr<Link> link;
    std::optional<DaemonStart> told;
    std::string failure;
};

Attempt failed_attempt(std::string failure, bool again) {
    Attempt attempt;
    attempt.again = again;
    attempt.failure = std::move(failure);
    return attempt;
}

// Kept free of loops and of early exits out of nested blocks: each attempt is a coroutine of its
// own (GCC 12 destroys some locals twice in a coroutine that leaves a loop body early).
Async<Attempt> attempt_renewal(std::shared_ptr<Connection> connection, std::string token,
                               std::optional<CallBinding> bound) {
    std::shared_ptr<Link> kept;
    {
        std::lock_guard lock(connection->mutex);
        if (connection->doubted && connection->link && !connection->link->lost()) {
            kept = connection->link;  // only who answers on it is in doubt
        }
    }
    Result<std::shared_ptr<Link>> made = kept;
    if (!kept) {
        made = co_await connection->make_link();
    }
    if (!made.ok()) {
        co_return failed_attempt(client_error(14, made.error()), true);  // Unavailable
    }
    std::shared_ptr<Link> link = *made;
    if (!bound) {
        Attempt unchecked;
        unchecked.decided = true;
        unchecked.verdict = Verdict::Unchecked;
        unchecked.link = std::move(link);
        co_return unchecked;
    }
    // The probe's link is not made again behind its calls: lost, it fails them.
    const DaemonClient probe(std::make_shared<Connection>(connection->endpoint, no_new_link, link),
                             token);
    // The witness (a read) goes out beside the GetStats, so a transport that lives only a
    // little longer than two round trips is confirmed before it goes too.
    RecycleWitness witness;
    {
        std::lock_guard lock(connection->mutex);
        witness = connection->witness;
    }
    auto witnessed = std::make_shared<WitnessAnswer>();
    if (witness) {
        start_async(
            witness(probe), [witnessed](Result<bool> seen) { witnessed->deliver(std::move(seen)); },
            [witnessed](std::exception_ptr) {
                witnessed->deliver(fail(client_error(2, "the page could not be read")));
            });
    }
    Result<std::optional<DaemonStart>> start = co_await fetch_daemon_start_async(probe);
    if (!start.ok()) {
        co_return failed_attempt(start.error(), link->lost());
    }
    bool same = *start && bound->daemon_start && same_daemon(**start, *bound->daemon_start);
    Result<bool> seen = true;
    if (same && witness) {
        // By reference: GCC 12 destroys twice the captures of a lambda made inside a co_await
        // expression that own memory (async.hpp).
        WitnessAnswer& answer = *witnessed;
        seen = co_await completion<Result<bool>>(
            [&answer](std::function<void(Result<bool>)> done) { answer.wait(std::move(done)); });
    }
    if (!seen.ok()) {
        co_return failed_attempt(seen.error(), link->lost());
    }
    Attempt decided;
    decided.decided = true;
    decided.verdict = same && *seen ? Verdict::Same : Verdict::Another;
    decided.link = std::move(link);
    decided.told = *start;
    co_return decided;
}

// Makes the lost link again and asks who answers there; the held calls wait for the verdict.
// Started by an unbound call there is nothing to compare: the new link is taken as it is.
Async<bool> renew(std::shared_ptr<Connection> connection, std::string token,
                  std::optional<CallBinding> bound) {
    Attempt last = failed_attempt({}, true);
    int made = 0;
    for (int attempt = 0; attempt < kRenewalAttempts && !last.decided && last.again; ++attempt) {
        if (attempt > 0) {
            co_await pause_async(kRenewalPauses[attempt - 1]);
        }
        last = co_await attempt_renewal(connection, token, bound);
        made = attempt + 1;
    }
    const CallBinding binding =
        bound.value_or(CallBinding{std::make_shared<ConnectionKey>(), 0, std::nullopt});
    finish_renewal(*connection, binding, last.decided ? last.verdict : Verdict::Failed,
                   std::move(last.link), last.told, last.failure, made > 1);
    co_return last.decided;
}

}  // namespace

std::shared_ptr<Link> link_for_call(const DaemonClient& client,
                                    std::function<void(std::optional<std::string>)> resume) {
    Connection& connection = *client.connection();
    const CallBinding* binding = client.binding();
    std::unique_lock lock(connection.mutex);
    const bool doubted = connection.doubted && binding != nullptr;
    if (connection.stopped || (!connection.renewing && !connection.link->lost() && !doubted)) {
        return connection.link;
    }
    connection.held.push_back(std::move(resume));
    if (connection.renewing) {
        return nullptr;
    }
    connection.renewing = true;
    lock.unlock();
    auto shared = client.connection();
    std::optional<CallBinding> bound;
    if (binding != nullptr) {
        bound = *binding;
    }
    start_async(
        renew(shared, client.token(), bound), [](bool) {},
        [shared, binding = bound.value_or(CallBinding{std::make_shared<ConnectionKey>(), 0,
                                                      std::nullopt})](std::exception_ptr) {
            finish_renewal(*shared, binding, Verdict::Failed, nullptr, std::nullopt,
                           client_error(2, "the transport could not be made again"));
        });
    return nullptr;
}

void stop_connection(Connection& connection) {
    connection.queue.stop();
    std::vector<std::function<void(std::optional<std::string>)>> held;
    {
        std::lock_guard lock(connection.mutex);
        connection.stopped = true;
        held.swap(connection.held);
    }
    for (auto& resume : held) {
        resume(client_error(2, "Service was not ready: transport error"));
    }
}

}  // namespace client_detail

void shutdown_remote_calls() {
    client_detail::Engine::instance().shutdown();
}

Result<DaemonClient> connect_daemon(const ConnectionTarget& target) {
    return connect_daemon(target, KeepAlive{});
}

Result<DaemonClient> connect_daemon(const ConnectionTarget& target, const KeepAlive& keep_alive) {
    return wait_for(connect_daemon_async(target, keep_alive));
}

Async<Result<DaemonClient>> connect_daemon_async(ConnectionTarget target, KeepAlive keep_alive) {
    client_detail::silence_grpc_logging();
    client_detail::use_lazy_event_engine();

    // 1. The CA text: the bytes the pin check saw, or the file as it is now.
    std::string ca_pem;
    if (target.ca_pem) {
        ca_pem = *target.ca_pem;
    } else {
        auto read = read_ca_file(target.ca);
        if (!read.ok()) {
            co_return fail(read.error());
        }
        ca_pem = std::move(*read);
    }

    // 2. The URL.
    auto url = parse_server_url(target.server);
    if (!url.ok()) {
        co_return fail(url.error());
    }

    // 3-4. Endpoint and TLS. A URL without a scheme names no endpoint to connect to.
    if (url->host.empty() || url->scheme.empty() || !usable_ca(ca_pem)) {
        co_return fail(kTransportError);
    }
    const std::string host = url->host_is_ipv6 ? "[" + url->host + "]" : url->host;
    client_detail::LinkSettings settings{host + ":" + std::to_string(url->port), std::move(ca_pem),
                                         keep_alive};

    // 5. Connect now, on the engine.
    Result<std::shared_ptr<client_detail::Link>> link =
        co_await client_detail::open_link_async(settings);
    if (!link.ok()) {
        co_return fail(link.error());
    }
    std::string endpoint = settings.endpoint;
    client_detail::LinkMaker make_link = [settings = std::move(settings)] {
        return client_detail::open_link_async(settings);
    };
    // 6. The queue and the token.
    co_return DaemonClient(std::make_shared<client_detail::Connection>(
                               std::move(endpoint), std::move(make_link), std::move(*link)),
                           target.token);
}

Async<bool> wait_on_engine_async(std::chrono::milliseconds length) {
    return client_detail::pause_async(length);
}

}  // namespace quillet
