// connect_daemon: CA text, URL, TLS channel settings and the eager connect.
#include "quillet/client/daemon_client.hpp"

#include <grpc/grpc.h>
#include <grpc/support/log.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <mutex>

#include "connection.hpp"
#include "engine.hpp"
#include "event_engine.hpp"
#include "quillet/client/call.hpp"
#include "quillet/client/server_url.hpp"
#include "quillet/base/local_file.hpp"
#include "quillet/base/utf8.hpp"

namespace quillet {

namespace client_detail {

void silence_grpc_logging() {
    static std::once_flag once;
    std::call_once(once, [] {
        gpr_set_log_verbosity(GPR_LOG_SEVERITY_ERROR);
        gpr_set_log_function([](gpr_log_func_args*) {});
        // gRPC polls every channel every 5 s as a backstop for pollers that miss events; the
        // remote-call thread always polls, so that backstop only wakes the process. Read once,
        // when gRPC starts up, which is later than this; a value set by the user stays.
        ::setenv("GRPC_CLIENT_CHANNEL_BACKUP_POLL_INTERVAL_MS", "0", 0);
    });
}

}  // namespace client_detail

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
    connection_->queue.stop();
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

// An eager connect on the engine: the channel is driven until it is ready or has failed once,
// waking every quarter second to see whether the program is closing. Closing does not wait for
// that wake-up: abandon() lets go of the channel, whose shutdown ends the state watch at once.
class ConnectAttempt final : public InFlight {
  public:
    using Done = std::function<void(Result<DaemonClient>)>;

    ConnectAttempt(std::string endpoint, std::shared_ptr<grpc::Channel> channel, std::string token,
                   Done done)
        : endpoint_(std::move(endpoint)),
          channel_(std::move(channel)),
          token_(std::move(token)),
          done_(std::move(done)) {}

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
        Result<DaemonClient> result = fail(kTransportError);
        if (connected && channel) {
            // 6. The queue and the token.
            result = DaemonClient(std::make_shared<Connection>(endpoint_, std::move(channel)),
                                  std::move(token_));
        }
        channel.reset();
        if (entered) {
            Engine::instance().leave(*this);
        }
        Done done = std::move(done_);
        delete this;
        done(std::move(result));
    }

    std::string endpoint_;
    std::mutex channel_mutex_;
    std::shared_ptr<grpc::Channel> channel_;
    std::string token_;
    Done done_;
};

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
    std::string endpoint = host + ":" + std::to_string(url->port);

    grpc::SslCredentialsOptions ssl;
    ssl.pem_root_certs = ca_pem;
    grpc::ChannelArguments args;
    // The transport refuses a longer response message once it has received it whole; the call
    // layer turns its refusal into the limit's own text.
    args.SetMaxReceiveMessageSize(static_cast<int>(kMaxResponseBytes));
    args.SetMaxSendMessageSize(-1);
    // No retries at all, not even of a call that met a connection already closing: a call is
    // sent once or fails. Without the retry layer a call in flight also costs a third less.
    args.SetInt(GRPC_ARG_SERVICE_CONFIG_DISABLE_RESOLUTION, 1);
    args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
    // Probes and "Test & save" make connections of their own, never shared with the main one.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // No compression sent, none accepted.
    args.SetCompressionAlgorithm(GRPC_COMPRESS_NONE);
    args.SetInt(GRPC_COMPRESSION_CHANNEL_ENABLED_ALGORITHMS_BITSET, 1);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(keep_alive.interval.count()));
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, static_cast<int>(keep_alive.timeout.count()));
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    // Pings go on for as long as a call is in flight, each a full interval after the last.
    args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    // No flow-control probing: its pings and their timers woke the client after every answer.
    // Instead every call may receive twice the longest answer at once, so a long answer on a
    // slow link never waits for window updates.
    args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
    args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, static_cast<int>(2 * kMaxResponseBytes));
    args.SetString(GRPC_ARG_PRIMARY_USER_AGENT_STRING, "quillet");

    auto channel = grpc::CreateCustomChannel("dns:///" + endpoint, grpc::SslCredentials(ssl), args);
    if (!channel) {
        co_return fail(kTransportError);
    }

    // 5. Connect now, on the engine.
    co_return co_await completion<Result<DaemonClient>>(
        [&](std::function<void(Result<DaemonClient>)> done) {
            (new client_detail::ConnectAttempt(std::move(endpoint), std::move(channel),
                                               target.token, std::move(done)))
                ->begin();
        });
}

}  // namespace quillet
