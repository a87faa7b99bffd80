// DaemonClient, the connected client of quillet.v1.Quillet, and connect_daemon that makes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/client/connection_target.hpp"

namespace quillet {

namespace client_detail {
struct Connection;
}

class DaemonClient;

// What a connection did about the transports it lost (the daemon or a proxy closed them, or the
// network ended them), counted since it was made.
struct TransportNews {
    // Made again, and the same daemon answered there: the held calls went out on it.
    std::uint64_t confirmed = 0;
    // Of those, made again only after attempts that failed (refused, or lost before the daemon
    // answered): a link that was cut and mended.
    std::uint64_t mended = 0;
    // Made again, and another daemon answered there (or one whose start could not be compared):
    // the held calls were not sent, and the key of the calls that met the loss ended.
    std::uint64_t replaced = 0;
    std::optional<DaemonStart> replaced_start;  // what the last of those told
    // Could not be made again, or its daemon did not answer: the held calls failed with the
    // ClientError text of the last of those.
    std::uint64_t failed = 0;
    std::string failure;
};

// Asked after a transport was made again and the same daemon's start answered there, with an
// unbound client on that transport: true when what the daemon holds there is still what the
// program holds (its torrents under the same ids), false for another daemon, or the error of the
// calls it made.
using RecycleWitness = std::function<Async<Result<bool>>(DaemonClient probe)>;

// The connected client: one HTTP/2 connection over TLS behind a queue of at most 1024 calls in
// flight, plus the API token that every call carries as its bearer credential. Copies are cheap
// and share the connection, its queue and the token; the connection closes when the last copy
// is gone. Copies may be used from any thread at once.
//
// Each transport (TCP and TLS connection) belongs to one channel, which can never make another:
// a call goes out on the transport it was given, or fails. When the transport is lost, the first
// bound call that meets the loss makes a new one to the same endpoint with the same TLS settings,
// asks the daemon there for its start (GetStats) and, if the binding's start matches, the
// recycle witness; the bound calls decided meanwhile wait. Then they go out on the new transport
// (the same daemon), are not sent (kNotSentError: another daemon) or fail with the error of the
// attempt. An unbound call that meets a lost transport has nothing to compare: the new transport
// is taken as it is.
class DaemonClient {
  public:
    // The "host:port" the client connects to.
    const std::string& endpoint() const;
    // Stops the connection for every copy: from then on each call fails at once with
    // "Unknown: Service was not ready: transport error", and nothing is sent.
    void shutdown() const;

    // A copy whose calls go out only while the binding holds (binding.hpp); a refused call
    // fails with kNotSentError and sends nothing. Copies of the copy carry the same binding.
    DaemonClient bound(CallBinding binding) const;
    // A copy whose calls go out whatever the connection's key says.
    DaemonClient unbound() const;
    // The binding, or null.
    const CallBinding* binding() const { return binding_.get(); }

    // What the connection did about lost transports so far.
    TransportNews transport_news() const;
    // Whether the transport of now is gone (a reset or the daemon's close has reached the
    // client); the next call makes it again.
    bool transport_lost() const;
    // Who answers on the transport is no longer known (a proxy that keeps it answered for its
    // daemon "Unavailable"): the next bound call goes out only after the daemon there was
    // confirmed as after a transport made again, on the same transport while it lasts.
    void doubt_daemon() const;
    // The witness asked after each transport made again to the same daemon (empty: none).
    void set_recycle_witness(RecycleWitness witness) const;

    // Internal: made by connect_daemon; the call layer reads the connection and the token.
    DaemonClient(std::shared_ptr<client_detail::Connection> connection, std::string token)
        : connection_(std::move(connection)), token_(std::move(token)) {}
    const std::shared_ptr<client_detail::Connection>& connection() const { return connection_; }
    const std::string& token() const { return token_; }

  private:
    std::shared_ptr<client_detail::Connection> connection_;
    std::string token_;
    std::shared_ptr<const CallBinding> binding_;
};

// HTTP/2 keep-alive pings while calls are in flight: a connection that stops answering fails
// its calls as Unavailable instead of hanging them. No pings are sent on an idle connection.
// Daemons on gRPC's default ping policy take a ping at most every 5 minutes while they send no
// data, and close the connection ("Too many pings") on the third that comes sooner, so the
// interval is never below theirs: a call that the daemon takes an hour to answer survives.
struct KeepAlive {
    std::chrono::milliseconds interval{300'000};
    std::chrono::milliseconds timeout{20'000};
};

// Connects to the daemon named by `target`, eagerly: name resolution, TCP, the TLS handshake and
// HTTP/2 are done before this returns. TLS trusts only the certificates of the CA text (the bytes
// in `target.ca_pem` when present, else the file `target.ca`, read now), verifies the URL's host
// (DNS name or IP address) and offers ALPN "h2". The connection is always TLS; without a port in
// the URL it goes to 443 for https and 80 otherwise. Errors, checked in this order:
//   "cannot read CA {path}: {reason}"  the CA file can't be read
//   one of the URL parser's texts       the URL isn't a URI (see server_url.hpp)
//   "transport error"                   unusable CA text, no host or scheme, or any failure of
//                                       resolution, TCP, TLS or HTTP/2
// The token is not looked at here; every call checks it (a bad token fails each call).
//
// The attempt holds no thread while it waits for the network; it gives up after about 20 s
// without an answer (the transport's connect time-out).
Async<Result<DaemonClient>> connect_daemon_async(ConnectionTarget target,
                                                 KeepAlive keep_alive = KeepAlive{});
// connect_daemon_async, waited for on the calling thread (never the remote-call thread).
// Ends after `length` on the calls' engine, holding no thread meanwhile.
Async<bool> wait_on_engine_async(std::chrono::milliseconds length);

Result<DaemonClient> connect_daemon(const ConnectionTarget& target);
Result<DaemonClient> connect_daemon(const ConnectionTarget& target, const KeepAlive& keep_alive);

// Ends every call and connection attempt in flight in the process at once (calls end with
// their transport status, attempts with "transport error") and makes every later one fail at
// once, as a stopped client does; for the program's exit, which then never waits on the
// daemon. Returns once nothing is in flight any more.
void shutdown_remote_calls();

// An environment variable the remote-call engine reads when gRPC starts up, with the value it
// wants there.
struct EnvironmentSetting {
    const char* name;
    const char* value;
};
// The variables the program sets for the engine, each one the user has not set. The engine never
// sets them itself: a variable added while other threads read the environment can move it from
// under them, so the program sets them at its start, before any thread runs.
std::span<const EnvironmentSetting> remote_call_environment();

}  // namespace quillet
