// The loopback TCP relay: one poll loop that shuttles bytes between accepted and backend sockets.
#include "tcp_relay.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {
namespace {

// Listens on `port` (0: a free one, written back).
int listen_loopback(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a test bind a given port again while old connections on it are still in TIME_WAIT;
    // without it bind() could fail for about a minute after an earlier relay closed.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("relay: cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // With port 0 the kernel picks the port during bind(), so the real number is read back from
    // the socket and returned through the reference.
    port = ntohs(addr.sin_port);
    return fd;
}

int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Set here and on the accepted client in run(), so that small writes are not held back by
    // Nagle's algorithm and blur the delays a test asks for.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A linger time of zero makes close() discard unsent data and send RST instead of FIN, so the peer
// sees a reset rather than an orderly end.
void reset_and_close(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

using Clock = std::chrono::steady_clock;

// Bytes on their way through a relay with latency: due once the latency has passed since they
// were read; an empty chunk marked `end` carries the end of the connection.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    bool end = false;
};

// One direction of a connection, oldest chunk first. The queue is filled while there is latency,
// or while older chunks still wait after the latency went back to zero.
struct Flow {
    std::deque<Chunk> pending;
    bool ended = false;  // the end is read (and queued): the source is not polled any more
};

// Copying a Pair copies descriptor numbers, not sockets, and nothing closes them by itself: code
// that drops a pair from the list has to close both.
struct Pair {
    int client;
    int backend;
    Flow to_backend;
    Flow to_client;
};

// Sends all of `bytes` on `to`; false when the connection is gone.
bool send_all(int to, const char* bytes, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would end the whole test process.
        const ssize_t m = ::send(to, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (m < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{to, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(m);
    }
    return true;
}

}  // namespace

// The atomics pass requests and counts between the test's threads and the loop, while `pairs`
// belongs to the loop alone. So the public methods leave a request and call poke() instead of
// touching connection sockets.
struct TcpRelay::Impl {
    std::atomic<std::uint16_t> backend_port{0};
    std::uint16_t port = 0;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::atomic<bool> frozen{false};
    std::atomic<bool> drop_requested{false};
    std::atomic<int> accepted{0};
    std::atomic<std::int64_t> latency_us{0};
    // Connections accepted before this moment of the steady clock are refused (cut_for).
    std::atomic<std::int64_t> refuse_until{0};
    std::vector<Pair> pairs;  // owned by the loop thread
    std::thread loop;

    void poke() {
        char c = 1;
        // The result may be ignored: the pipe is non-blocking, and if it is full, bytes are
        // already waiting that will wake the loop.
        [[maybe_unused]] auto n = ::write(wake[1], &c, 1);
    }

    // Moves what is readable on `from` to `to`, or into `flow` when there is latency; false
    // when the connection ended.
    bool pump(int from, int to, Flow& flow) {
        char buffer[65536];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return true;
        }
        const std::chrono::microseconds latency(latency_us.load());
        // Zero latency alone is not enough for the direct path. If chunks from an earlier latency
        // still wait, new bytes must queue behind them or they would overtake them.
        if (latency.count() == 0 && flow.pending.empty()) {
            return n > 0 && send_all(to, buffer, static_cast<std::size_t>(n));
        }
        if (n <= 0) {
            flow.pending.push_back({Clock::now() + latency, {}, true});
            flow.ended = true;
        } else {
            flow.pending.push_back(
                {Clock::now() + latency, std::string(buffer, static_cast<std::size_t>(n)), false});
        }
        return true;
    }

    // Sends what is due of `flow` to `to`; false when the connection ended.
    static bool deliver(Flow& flow, int to) {
        const auto now = Clock::now();
        // Looking at the front alone keeps the byte order when latency was lowered: if A is due at
        // 50 ms and B, read later, at 30 ms, B still waits for A.
        while (!flow.pending.empty() && flow.pending.front().due <= now) {
            Chunk chunk = std::move(flow.pending.front());
            flow.pending.pop_front();
            if (chunk.end || !send_all(to, chunk.bytes.data(), chunk.bytes.size())) {
                return false;
            }
        }
        return true;
    }

    // How long the poll may sleep: until the next chunk is due, at most a second.
    int poll_timeout() const {
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const auto& p : pairs) {
            for (const Flow* flow : {&p.to_backend, &p.to_client}) {
                if (!flow->pending.empty()) {
                    next = std::min(next, flow->pending.front().due);
                }
            }
        }
        // Rounded up, so 0.4 ms left sleeps 1 ms; rounding down would give 0 and spin until the
        // chunk is due. An overdue chunk gives a negative wait, raised to 0 because poll() takes a
        // negative timeout as forever.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::max<std::int64_t>(wait, 0));
    }

    void run() {
        while (!stopping) {
            if (drop_requested.exchange(false)) {
                for (auto& p : pairs) {
                    reset_and_close(p.client);
                    reset_and_close(p.backend);
                }
                pairs.clear();
            }
            // Rebuilt on each turn: slot 0 is the wake pipe, slot 1 the listener, and pair i has
            // its client at 2 + 2i and its backend at 3 + 2i. The loop below relies on this
            // layout.
            std::vector<pollfd> fds;
            fds.push_back({wake[0], POLLIN, 0});
            fds.push_back({listener, POLLIN, 0});
            // Read once per turn, so that the poll set and the handling of its results agree even
            // if set_frozen() is called in between.
            const bool carry = !frozen;
            for (auto& p : pairs) {
                fds.push_back(
                    {p.client, static_cast<short>(carry && !p.to_backend.ended ? POLLIN : 0), 0});
                fds.push_back(
                    {p.backend, static_cast<short>(carry && !p.to_client.ended ? POLLIN : 0), 0});
            }
            if (::poll(fds.data(), fds.size(), carry ? poll_timeout() : 1000) < 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                char drain[64];
                [[maybe_unused]] auto n = ::read(wake[0], drain, sizeof drain);
            }
            // A pair accepted below has no slot in `fds`; this count keeps the loop from reading
            // past the polled ones.
            const std::size_t polled = pairs.size();
            if (fds[1].revents & POLLIN) {
                int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    int one = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    const std::uint16_t to = backend_port;
                    const bool cut = std::chrono::steady_clock::now().time_since_epoch().count() <
                                     refuse_until.load();
                    int backend = to == 0 || cut ? -1 : connect_loopback(to);
                    // Backend port 0, a cut still in force and a failed connect look the same to
                    // the client: a reset, not counted in `accepted`.
                    if (backend < 0) {
                        reset_and_close(client);
                    } else {
                        ++accepted;
                        pairs.push_back({client, backend, {}, {}});
                    }
                }
            }
            std::vector<Pair> kept;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                if (i >= polled) {  // accepted just now: polled from the next turn on
                    kept.push_back(pairs[i]);
                    continue;
                }
                const auto& c = fds[2 + 2 * i];
                const auto& b = fds[3 + 2 * i];
                bool alive = true;
                Pair& pair = pairs[i];
                if (carry && (c.revents & (POLLIN | POLLHUP | POLLERR))) {
                    alive = pump(pair.client, pair.backend, pair.to_backend);
                }
                if (alive && carry && (b.revents & (POLLIN | POLLHUP | POLLERR))) {
                    alive = pump(pair.backend, pair.client, pair.to_client);
                }
                // Runs without regard to socket events, because the poll may have ended just since
                // a chunk became due. While frozen, queued chunks stay held too.
                if (alive && carry) {
                    alive = deliver(pair.to_backend, pair.backend) &&
                            deliver(pair.to_client, pair.client);
                }
                // A pair ends as a whole: when one direction is over, both sockets are closed, so
                // a half-close is not carried on.
                if (alive) {
                    kept.push_back(pairs[i]);
                } else {
                    ::close(pairs[i].client);
                    ::close(pairs[i].backend);
                }
            }
            pairs.swap(kept);
        }
        for (auto& p : pairs) {
            reset_and_close(p.client);
            reset_and_close(p.backend);
        }
        pairs.clear();
    }
};

TcpRelay::TcpRelay(std::uint16_t backend_port, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
    impl_->backend_port = backend_port;
    impl_->port = port;
    impl_->listener = listen_loopback(impl_->port);
    if (::pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("relay: pipe");
    }
    // Started last, since run() uses the listener and the wake pipe from its first turn.
    impl_->loop = std::thread([impl = impl_.get()] { impl->run(); });
}

// The flag comes before the poke, so the woken loop sees it. The descriptors are closed after the
// join because the loop polls them until it returns.
TcpRelay::~TcpRelay() {
    impl_->stopping = true;
    impl_->poke();
    impl_->loop.join();
    ::close(impl_->listener);
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
}

std::uint16_t TcpRelay::port() const {
    return impl_->port;
}

void TcpRelay::set_backend(std::uint16_t backend_port) {
    impl_->backend_port = backend_port;
}

// The sockets belong to the loop thread, so this leaves a request, wakes the loop and waits until
// the loop has taken it.
void TcpRelay::drop_connections() {
    impl_->drop_requested = true;
    impl_->poke();
    while (impl_->drop_requested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TcpRelay::cut_for(std::chrono::milliseconds length) {
    // Set before the drop: a client that reconnects right after its reset must already find the
    // refusal in force.
    impl_->refuse_until = (std::chrono::steady_clock::now() + length).time_since_epoch().count();
    drop_connections();
}

void TcpRelay::set_latency(std::chrono::microseconds one_way) {
    // Applies to bytes read from now on; chunks already queued keep the due time they were given.
    impl_->latency_us = one_way.count();
    impl_->poke();
}

void TcpRelay::set_frozen(bool frozen) {
    impl_->frozen = frozen;
    impl_->poke();
}

int TcpRelay::accepted() const {
    return impl_->accepted;
}

}  // namespace quillet::testing
