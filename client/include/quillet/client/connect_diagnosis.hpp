// Why a connection to a daemon could not be made: the host, the port and the TLS handshake looked
// at one by one, so that a typing error can be told from a daemon that is down.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillet/client/connection_target.hpp"

namespace quillet {

enum class ConnectCause : std::uint8_t {
    Unknown,             // none of the below: only the transport's own failure is known
    NotHttps,            // the URL's scheme is not https (or it has none)
    NoSuchHost,          // the host name does not resolve
    NothingListening,    // no TCP connection at host:port (refused)
    HostUnreachable,     // no route to the host (EHOSTUNREACH)
    NetworkUnreachable,  // no route to the host's network from this computer (ENETUNREACH)
    RouteProhibited,     // this computer's routes or firewall refuse it (EACCES, EPERM)
    RouteBlackhole,      // this computer's routes discard it (a blackhole route: EINVAL)
    NoAnswer,            // the TCP connection to host:port went unanswered until the time ran out
    NotIssuedByCa,       // the daemon's certificate does not chain to a certificate of the CA file
    OtherHost,           // the certificate chains to the CA file but is for another host name
    HandshakeFailed,     // the TLS handshake failed otherwise (`detail` says how)
    WrongToken,          // the daemon refused the API token
};

struct ConnectDiagnosis {
    ConnectCause cause = ConnectCause::Unknown;
    std::string place;   // the host (NoSuchHost, OtherHost, *Unreachable, Route*) or "host:port"
    std::string detail;  // the resolver's, the system's or the TLS library's own words
    // NoAnswer: how long the connection was waited for.
    std::chrono::milliseconds waited{0};
};

// The words of a failed handshake that are this client's own (`detail` of HandshakeFailed);
// any other detail is the TLS library's.
inline constexpr std::string_view kDaemonClosedConnection = "the daemon closed the connection";
inline constexpr std::string_view kUnknownTlsError = "unknown TLS error";
inline constexpr std::string_view kNoHandshakeAnswer = "no answer to the TLS handshake";
inline constexpr std::string_view kNoHttp2 = "the daemon does not speak HTTP/2 (ALPN h2)";

// Whether the URL names the https scheme (in any letter case); the only scheme connected to.
bool is_https_url(const std::string& server);

// Looks at each step of a connection to `target` in turn, blocking for at most `limit` in all:
// the URL's scheme, name resolution, the TCP connection, the TLS handshake with the CA file as
// the only trust root (ALPN "h2"), and the certificate's host name. Nothing is sent after the
// handshake (the token never leaves). For a connection that has already failed; when every
// step succeeds the cause is Unknown. Never on the remote-call thread.
ConnectDiagnosis diagnose_connection(const ConnectionTarget& target,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10));

// The cause a failed call's text names, when it is one of ours: Unauthenticated is WrongToken.
ConnectCause cause_of_call_failure(const std::string& error);

}  // namespace quillet
