// A loopback TCP relay in front of the test daemon, so tests can cut or freeze its connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace quillet::testing {

// Listens on 127.0.0.1 (`port`, or a free port when 0) and forwards every accepted connection,
// byte for byte, to 127.0.0.1:`backend_port`. TLS runs end to end through it.
class TcpRelay {
  public:
    explicit TcpRelay(std::uint16_t backend_port, std::uint16_t port = 0);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    std::uint16_t port() const;

    // Where connections accepted from now on go (0: nowhere; each is reset at once, as a port
    // where nothing listens would refuse it). Open connections stay where they are.
    void set_backend(std::uint16_t backend_port);

    // Resets every open connection (the client sees the peer vanish); new ones are accepted.
    void drop_connections();
    // Resets every open connection and refuses new ones for `length` from now, then forwards
    // again to the same backend: a link cut that mends by itself (an SSH forward or a
    // port-forward restarting, a laptop changing networks).
    void cut_for(std::chrono::milliseconds length);
    // While frozen, open connections carry no bytes in either direction and stay open, like a
    // peer whose machine went away; thawing lets the held bytes through.
    void set_frozen(bool frozen);
    // Every byte, and the end of a connection, is held this long in each direction before it is
    // passed on (0: at once): a network with this one-way delay, for open connections too.
    void set_latency(std::chrono::microseconds one_way);
    // Connections accepted so far.
    int accepted() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing
