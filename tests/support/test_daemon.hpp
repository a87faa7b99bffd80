// A real gRPC server of quillet.v1.Quillet over TLS for tests and benchmarks, with fault switches.
//
// Usage:
//   quillet::testing::TestDaemon daemon;           // listens on 127.0.0.1, a free port, over TLS
//   daemon.add_torrent(torrent);                   // in-memory state (libprotobuf records)
//   auto client = connect_daemon(daemon.target()); // URL, CA file and token of this daemon
//   daemon.next_reply("GetStatus", Reply::status(grpc::StatusCode::NOT_FOUND, "gone"));
//   ... make calls ...
//   EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStatus"}));
//   auto req = daemon.calls()[0].as<quillet::v1::GetStatusRequest>();
//
// The daemon checks the bearer token of every call ("authorization: Bearer <token>"), answering
// Unauthenticated "invalid token" otherwise, and records every call it receives, in order,
// rejected ones included. Its torrents are filtered, sorted and paged as a daemon does. Clients
// reach it through a TCP relay (see tcp_relay.hpp) so that a test can cut or freeze connections;
// `direct_port()` bypasses the relay (benchmarks).
//
// Every method is safe to call from the test's thread while calls are in flight.
#pragma once

#include <grpcpp/support/status.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "certificates.hpp"
#include "quillet/client/connection_target.hpp"
#include "quillet/v1/quillet.pb.h"
#include "temp_dir.hpp"

namespace quillet::testing {

// One call as the daemon received it.
struct RecordedCall {
    std::string method;   // the operation's name, e.g. "PauseTorrent"
    std::string request;  // the request message bytes
    bool has_authorization = false;
    std::string authorization;  // the "authorization" metadata value as sent

    // The request read with libprotobuf, e.g. call.as<quillet::v1::PauseTorrentRequest>().
    template <class M>
    M as() const {
        M message;
        message.ParseFromString(request);
        return message;
    }
};

// How the daemon answers the next call of an operation instead of its normal answer.
struct Reply {
    enum class Kind { Status, Messages, Stall, Late, DropConnection };
    Kind kind = Kind::Status;
    int code = 0;                        // a grpc::StatusCode, or any number up to 31
    std::string message;                 // the status message
    std::vector<std::string> messages;   // raw response messages sent before the status
    bool append_normal = false;          // send the normal response after `messages`
    std::size_t padded_size = 0;         // pad the normal response to this many bytes
    std::chrono::milliseconds delay{0};  // Late: how long the answer is held

    // The call ends with this status and no message.
    static Reply status(grpc::StatusCode code, std::string message);
    // A status code number outside the standard ones (17 to 31).
    static Reply status_number(int code, std::string message);
    // One message with exactly these bytes (garbage included), then status OK.
    static Reply raw(std::string bytes);
    // The normal answer (a place in the queue of replies that changes nothing).
    static Reply normal();
    // Status OK without any message.
    static Reply no_message();
    // The normal response, padded with an unknown field to exactly `bytes` bytes.
    static Reply padded(std::size_t bytes);
    // The normal response followed by `extra` as a second message in the same body.
    static Reply normal_then(std::string extra);
    // The call is held until release_stalled(); then it gets its normal answer.
    static Reply stall();
    // The normal answer, made when the call arrives (a GetStats uptime counted then), sent
    // `delay` later: a slow daemon or network.
    static Reply late(std::chrono::milliseconds delay);
    // The connection the call came on is reset instead of an answer.
    static Reply drop_connection();
};

// The daemon's in-memory data, as libprotobuf records.
struct TorrentRecord {
    quillet::v1::Torrent torrent;
    std::vector<quillet::v1::TorrentFile> files;
    std::vector<quillet::v1::TorrentPeer> peers;
    std::vector<quillet::v1::TorrentTracker> trackers;
    std::vector<std::string> web_seeds;
};

struct DaemonState {
    std::map<std::uint64_t, TorrentRecord> torrents;  // by id
    std::uint64_t next_id = 1;
    std::vector<quillet::v1::Label> labels;  // ListLabels counts the torrents carrying each
    std::string config_toml;
    std::uint64_t config_revision = 1;
    // GetStatus answers with these fields, its counts and rates computed from the torrents.
    quillet::v1::GetStatusResponse status;
    quillet::v1::GetStatsResponse stats;
    // GetStats answers stats.uptime_secs plus the whole seconds since then as its uptime_secs,
    // as a daemon's own uptime grows; unset, stats.uptime_secs as it stands.
    std::optional<std::chrono::steady_clock::time_point> started_at =
        std::chrono::steady_clock::now();
    std::uint32_t hook_pending = 0;
    std::vector<quillet::v1::HookRun> hook_runs;  // GetHookStatus returns the first `limit`
    // Answers of the operations without logic of their own (GetDisks, ImportPreview,
    // ImportState, GetAutoAddStatus, ScanAutoAdd, GetRssStatus, PreviewRssFeed,
    // GetNotificationStatus, SendTestNotification, RefreshBlocklist, CreateTorrent): the
    // serialized response by operation name; an operation without an entry answers an empty
    // message (CreateTorrent: a small metainfo).
    std::map<std::string, std::string> canned;
    // Pages that do not add up: ListTorrents answers this total instead of the number of
    // matching torrents (a daemon counting while torrents go, or one whose count is wrong), and
    // sends each row of its page this many times in a row (repeated ids).
    std::optional<std::uint32_t> listed_total;
    std::size_t listed_copies = 1;
    // Answers at most this many rows of a page, whatever limit was asked (a daemon with a page
    // size of its own).
    std::optional<std::uint32_t> listed_rows;
};

class TestDaemon {
  public:
    struct Options {
        std::string token = "test-token";
        // The certificate the daemon presents; default: test_certificates().server.
        const Credential* credential = nullptr;
        // The CA text written to ca_file(); default: test_certificates().ca.
        std::string ca_pem;
        bool relay = true;  // serve clients through a TcpRelay
        // The relay's port (0: a free one). Another daemon on the port of one that has gone is
        // that daemon restarted, as its clients see it.
        std::uint16_t port = 0;
        // gRPC's ping policy, kept as a daemon has it: a ping that comes sooner than this after
        // the last one while the daemon sent no data is a strike, and the third strike closes
        // the connection ("Too many pings"). Unset: gRPC's own 5 minutes; tests scale it down.
        std::optional<std::chrono::milliseconds> min_ping_interval;
        // gRPC's connection-age limit: the daemon ends each client connection this long after it
        // was made (GOAWAY, then a grace of a tenth of it for calls in flight), as daemons and
        // proxies that recycle their connections do. Unset: connections live on.
        std::optional<std::chrono::milliseconds> max_connection_age;
        // The grace for calls in flight after the age (unset: a tenth of the age).
        std::optional<std::chrono::milliseconds> max_connection_age_grace;
        // Where clients connect: a TcpRelay in front (see `relay`) on this port, or with
        // `listening` false a relay whose connections go nowhere until route_to() names a daemon:
        // a port where no daemon answers yet.
        bool listening = true;

        // The defaults, presenting `credential` instead of the usual server certificate.
        static Options presenting(const Credential& credential) {
            Options options;
            options.credential = &credential;
            return options;
        }
    };

    TestDaemon();
    explicit TestDaemon(Options options);
    ~TestDaemon();
    TestDaemon(const TestDaemon&) = delete;
    TestDaemon& operator=(const TestDaemon&) = delete;

    std::uint16_t port() const;          // where clients connect (the relay when there is one)
    std::uint16_t direct_port() const;   // the gRPC server itself
    std::string url() const;             // "https://127.0.0.1:<port>"
    std::string localhost_url() const;   // "https://localhost:<port>"
    const std::string& ca_file() const;  // the CA's PEM file, in a temporary folder
    const std::string& token() const;
    const std::filesystem::path& dir() const;  // the temporary folder
    ConnectionTarget target() const;           // url(), ca_file(), token()

    // ---- State ----
    // Runs `edit` on the state under the daemon's lock; returns what it returns.
    template <class F>
    auto with_state(F&& edit) {
        std::lock_guard lock(state_mutex());
        return edit(state());
    }
    // Adds a torrent; an id of 0 gets the next free id, a queue position of 0 the next one.
    std::uint64_t add_torrent(quillet::v1::Torrent torrent);
    // Adds `count` varied torrents (names, sizes, states, rates, labels) for demos and benches.
    void add_demo_torrents(std::size_t count);
    void add_label(quillet::v1::Label label);
    void set_config(std::string toml, std::uint64_t revision);
    // Sets the answer of an operation without logic of its own (see DaemonState::canned).
    void set_canned(const std::string& method, const google::protobuf::Message& response);
    std::vector<quillet::v1::Torrent> torrents() const;  // by id

    // ---- Fault switches ----
    // The next call of `method` gets `reply` instead of its normal answer; several replies for
    // one method are used in the order given.
    void next_reply(const std::string& method, Reply reply);
    // Lets every held call go on to its normal answer.
    void release_stalled();
    // Number of calls held by Reply::stall() right now.
    std::size_t stalled() const;
    // Resets every client connection.
    void drop_connections();
    // Resets every client connection and refuses new ones for `length`, then lets them reach
    // this daemon again (TcpRelay::cut_for).
    void cut_link_for(std::chrono::milliseconds length);
    // For `length` from now every call is answered "Unavailable" before it reaches the daemon, on
    // the connections that stay open: a proxy that keeps its clients' connections while its
    // backend is away.
    void answer_unavailable_for(std::chrono::milliseconds length);
    // Freezes or thaws every client connection (bytes held, sockets left open).
    void set_frozen(bool frozen);
    // Holds every byte this long in each direction (the relay's one-way latency; 0: none).
    void set_latency(std::chrono::milliseconds one_way);
    // From now on every call that reaches this daemon, on its open connections as on new ones, is
    // answered and recorded by `other`: a proxy that speaks gRPC, keeps its clients' HTTP/2
    // connections and switched its backend. `other` must outlive this daemon's use.
    void switch_backend(const TestDaemon& other);
    // Connections the relay has accepted so far.
    int connections_accepted() const;
    // The daemon behind this one's port is now `other` (its gRPC server), and every open client
    // connection is reset: a restart that kept the listening socket (socket activation, a proxy
    // in front, SO_REUSEPORT), as the clients see it. This daemon's own server stays up, reached
    // by no one; its calls and state stay readable.
    void route_to(const TestDaemon& other);

    // ---- Recorded calls ----
    std::vector<RecordedCall> calls() const;
    std::vector<std::string> call_methods() const;
    void clear_calls();
    // When the last call of `method` arrived, and when the daemon had sent the whole of the
    // last answer of that method (for benchmarks that time a call's way); none before the first.
    std::optional<std::chrono::steady_clock::time_point> last_arrival(
        const std::string& method) const;
    std::optional<std::chrono::steady_clock::time_point> last_answer(
        const std::string& method) const;
    // Waits until at least `count` calls were received; false when `timeout` passed first.
    bool wait_for_calls(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    struct Impl;

  private:
    std::mutex& state_mutex() const;
    DaemonState& state();
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing
