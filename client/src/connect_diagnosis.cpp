// The steps of a failed connection looked at one by one: resolver, TCP, TLS, certificate name.
#include "quillet/client/connect_diagnosis.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "quillet/base/local_file.hpp"
#include "quillet/client/server_url.hpp"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;

// Replays a connection to an https server and stops at the first step that fails, turning that
// step into a cause, a place and a detail text. diagnose_connection checks the URL and CA text,
// resolves the host and tries its addresses with connect_before, then passes the connected socket
// to diagnose_tls for the handshake and certificate verdict. One deadline, fixed at the start, is
// shared by the connects and the handshake, so time spent early shortens the later waits.
// cause_of_call_failure stands apart and sorts the error text of a call.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, whatever the locale: 'H' (72) becomes 72 - 65 + 97 = 104, 'h'.
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Clamped at 0 because poll takes a negative timeout as an endless wait. The cast drops fractions,
// so 0.9 ms left gives 0, and poll then only looks at the present state.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Sole owner of a descriptor, closed on destruction; -1 means none is held. A move leaves -1
// behind, so no descriptor is closed twice.
class Socket {
  public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The swap hands the old descriptor to the other object, whose destructor closes it.
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// A non-blocking TCP connection to one address, made before the deadline; the failure's errno.
std::optional<Socket> connect_before(const addrinfo& address, Clock::time_point deadline,
                                     int& error) {
    // Non-blocking, so that connect returns at once and the wait happens in poll, where the
    // deadline applies.
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
    if (socket.fd() < 0) {
        error = errno;
        return std::nullopt;
    }
    if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0) {
        return socket;
    }
    // EINPROGRESS means the attempt goes on in the background; any other errno is the final answer
    // for this address.
    if (errno != EINPROGRESS) {
        error = errno;
        return std::nullopt;
    }
    pollfd wanted{socket.fd(), POLLOUT, 0};
    const int ready = ::poll(&wanted, 1, remaining_ms(deadline));
    if (ready <= 0) {
        // poll returning 0 sets no errno, so the timeout gets ETIMEDOUT here, the value
        // diagnose_connection turns into NoAnswer.
        error = ready == 0 ? ETIMEDOUT : errno;
        return std::nullopt;
    }
    // The socket turns writable when the connect ends, whether it succeeded or not; only SO_ERROR
    // tells which. A refused port, for example, gives ECONNREFUSED here.
    int result = 0;
    socklen_t size = sizeof result;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &result, &size) != 0) {
        result = errno;
    }
    if (result != 0) {
        error = result;
        return std::nullopt;
    }
    return socket;
}

struct SslFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Every certificate of the PEM text as a trust root; false when there is none.
bool add_trust_roots(SSL_CTX* ctx, const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        return false;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    int count = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) {
            ++count;
        }
        // The store takes its own reference when it adds a certificate, so this one is released
        // either way.
        X509_free(cert);
    }
    BIO_free(bio);
    // The loop ends by failing to read one more certificate, which leaves an error queued; left
    // there, it could be taken for a later TLS failure.
    ERR_clear_error();
    return count > 0;
}

// Uses the newest queued error and empties the queue. An empty queue means OpenSSL itself had no
// complaint, which is reported as the daemon closing the connection.
std::string tls_reason() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) {
        return std::string(kDaemonClosedConnection);
    }
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : std::string(kUnknownTlsError);
}

// True for verdicts that mean the chain does not lead to a given CA. Others, such as an expired
// certificate, return false and end as HandshakeFailed in diagnose_tls.
bool chain_error(long verify) {
    switch (verify) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return true;
        default:
            return false;
    }
}

// The TLS handshake on a connected socket, as the connection itself makes it.
ConnectDiagnosis diagnose_tls(const Socket& socket, const ServerUrl& url, const std::string& pem,
                              std::string place, Clock::time_point deadline) {
    // The cause stays Unknown if the setup fails, and also if every check below passes.
    ConnectDiagnosis diagnosis{ConnectCause::Unknown, std::move(place), {}};
    std::unique_ptr<SSL_CTX, SslFree> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx || !add_trust_roots(ctx.get(), pem)) {
        return diagnosis;
    }
    // The verdict is read after the handshake, so that a certificate for another host can be
    // told from one of another CA; nothing is sent on this connection either way.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
    if (!ssl || SSL_set_fd(ssl.get(), socket.fd()) != 1) {
        return diagnosis;
    }
    // ALPN names are sent with a length byte in front: 2, then the two letters.
    static constexpr unsigned char kAlpn[] = {2, 'h', '2'};
    SSL_set_alpn_protos(ssl.get(), kAlpn, sizeof kAlpn);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str()) != 1) {
        X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), url.host.size());
        SSL_set_tlsext_host_name(ssl.get(), url.host.c_str());
    }
    // SSL_get_error also looks at this thread's error queue, so a leftover entry could make a
    // plain wait look like a failure.
    ERR_clear_error();
    for (;;) {
        const int done = SSL_connect(ssl.get());
        if (done == 1) {
            break;
        }
        const int wants = SSL_get_error(ssl.get(), done);
        // Waits for just the direction OpenSSL asked for, then calls SSL_connect again to carry on
        // the same handshake.
        short events = 0;
        if (wants == SSL_ERROR_WANT_READ) {
            events = POLLIN;
        } else if (wants == SSL_ERROR_WANT_WRITE) {
            events = POLLOUT;
        } else {
            diagnosis.cause = ConnectCause::HandshakeFailed;
            diagnosis.detail = tls_reason();
            return diagnosis;
        }
        pollfd wanted{socket.fd(), events, 0};
        if (::poll(&wanted, 1, remaining_ms(deadline)) <= 0) {
            diagnosis.cause = ConnectCause::HandshakeFailed;
            diagnosis.detail = kNoHandshakeAnswer;
            return diagnosis;
        }
    }
    const long verify = SSL_get_verify_result(ssl.get());
    if (chain_error(verify)) {
        diagnosis.cause = ConnectCause::NotIssuedByCa;
        diagnosis.detail = X509_verify_cert_error_string(verify);
    } else if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
        diagnosis.cause = ConnectCause::OtherHost;
        // A name mismatch concerns the host alone, so the port is dropped from the place.
        diagnosis.place = url.host;
    } else if (verify != X509_V_OK) {
        diagnosis.cause = ConnectCause::HandshakeFailed;
        diagnosis.detail = X509_verify_cert_error_string(verify);
    } else {
        const unsigned char* protocol = nullptr;
        unsigned int length = 0;
        SSL_get0_alpn_selected(ssl.get(), &protocol, &length);
        // With no protocol agreed, the pointer is null and the length 0; testing the length first
        // keeps memcmp away from the null pointer.
        if (length != 2 || std::memcmp(protocol, "h2", 2) != 0) {
            diagnosis.cause = ConnectCause::HandshakeFailed;
            diagnosis.detail = kNoHttp2;
        }
    }
    return diagnosis;
}

}  // namespace

bool is_https_url(const std::string& server) {
    const Result<ServerUrl> url = parse_server_url(server);
    return url.ok() && ascii_iequals(url->scheme, "https");
}

ConnectDiagnosis diagnose_connection(const ConnectionTarget& target,
                                     std::chrono::milliseconds limit) {
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + limit;
    ConnectDiagnosis diagnosis;
    const Result<ServerUrl> url = parse_server_url(target.server);
    if (!url.ok() || url->host.empty()) {
        return diagnosis;
    }
    if (!ascii_iequals(url->scheme, "https")) {
        diagnosis.cause = ConnectCause::NotHttps;
        return diagnosis;
    }
    std::string pem;
    // CA text already in the target wins over the file, which is then not read.
    if (target.ca_pem) {
        pem = *target.ca_pem;
    } else if (Result<std::string> read = read_local_file(target.ca, kMaxCaFileBytes); read.ok()) {
        pem = std::move(*read);
    } else {
        return diagnosis;
    }
    const std::string port = std::to_string(url->port);
    // Brackets keep an IPv6 address apart from the port, as in [::1]:443. The resolver below gets
    // the bare host.
    const std::string host = url->host_is_ipv6 ? "[" + url->host + "]" : url->host;
    diagnosis.place = host + ":" + port;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(url->host.c_str(), port.c_str(), &hints, &found);
        failed != 0) {
        diagnosis.cause = ConnectCause::NoSuchHost;
        diagnosis.place = url->host;
        // For EAI_SYSTEM the real reason is in errno; other codes have their own text.
        diagnosis.detail = failed == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(failed);
        return diagnosis;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    std::optional<Socket> socket;
    // Each failed address overwrites this, so the last one tried decides the cause: refused and
    // then timed out gives NoAnswer. The starting value would stand only if no address were tried.
    int error = ECONNREFUSED;
    for (const addrinfo* address = found; address != nullptr && !socket;
         address = address->ai_next) {
        socket = connect_before(*address, deadline, error);
    }
    if (!socket && error == ETIMEDOUT) {
        diagnosis.cause = ConnectCause::NoAnswer;
        // Counted from the start of the diagnosis, so it includes the name lookup.
        diagnosis.waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        return diagnosis;
    }
    if (!socket) {
        diagnosis.detail = std::strerror(error);
        // The kernel's answers for this computer's own routes: "unreachable" and no route at
        // all, "prohibit" (or a firewall rule), "blackhole".
        switch (error) {
            case EHOSTUNREACH:
                diagnosis.cause = ConnectCause::HostUnreachable;
                break;
            case ENETUNREACH:
                diagnosis.cause = ConnectCause::NetworkUnreachable;
                break;
            case EACCES:
            case EPERM:
                diagnosis.cause = ConnectCause::RouteProhibited;
                break;
            case EINVAL:
                diagnosis.cause = ConnectCause::RouteBlackhole;
                break;
            default:
                diagnosis.cause = ConnectCause::NothingListening;
                break;
        }
        // The other causes concern the route to the host, whatever the port, so only
        // NothingListening keeps host:port as its place.
        if (diagnosis.cause != ConnectCause::NothingListening) {
            diagnosis.place = host;
        }
        return diagnosis;
    }
    return diagnose_tls(*socket, *url, pem, std::move(diagnosis.place), deadline);
}

// The match is exact and only at the start of the text; the same word further in gives Unknown.
ConnectCause cause_of_call_failure(const std::string& error) {
    return error.starts_with("Unauthenticated: ") ? ConnectCause::WrongToken
                                                  : ConnectCause::Unknown;
}

}  // namespace quillet
