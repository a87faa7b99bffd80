// connect_daemon against the test daemon: trust, host checks, the order of errors, pinned CA bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "closed_port.hpp"
#include "event_engine.hpp"
#include "eventually.hpp"
#include "grpc_tuning.hpp"
#include "quillet/client/connect_diagnosis.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/client/operations.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

using testing::TempDir;
using testing::test_certificates;
using testing::TestDaemon;

// The hosts file of the program's own, which gRPC's resolver reads in place of /etc/hosts: it
// names localhost's address that refuses (::1, where no test daemon listens) before the one that
// answers. gRPC reads the variable on its own threads, so it is set before any thread runs, in
// the program's own home (made just before).
__attribute__((init_priority(102))) const struct OwnHostsFile {
    OwnHostsFile() {
        const std::string path = std::string(std::getenv("HOME")) + "/hosts";
        std::ofstream(path) << "::1 localhost\n127.0.0.1 localhost\n";
        ::setenv("CARES_HOSTS", path.c_str(), 1);
    }
} own_hosts_file;

TEST(Connect, ConnectsAndCallsByAddressAndByName) {
    TestDaemon daemon;
    for (const auto& url : {daemon.url(), daemon.localhost_url()}) {
        ConnectionTarget target = daemon.target();
        target.server = url;
        auto client = connect_daemon(target);
        ASSERT_TRUE(client.ok()) << url << ": " << client.error();
        auto status = fetch_status(*client);
        ASSERT_TRUE(status.ok()) << status.error();
    }
    const auto calls = daemon.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].authorization, "Bearer test-token");
}

// localhost listed with ::1 first, as on most systems, and the daemon on 127.0.0.1 alone: the
// first address refuses and the connection is made to the second. The hosts file is the
// program's own (OwnHostsFile above). gRPC sets a
// back-off timer for the refused address, which runs about a second later on the client's own
// event engine (on gRPC's defaults, on gRPC's threads, where the test cannot see it); calls still
// work once it has run.
TEST(Connect, AHostNameWhoseFirstAddressRefusesConnectsThroughTheNext) {
    TestDaemon daemon;
    ConnectionTarget target = daemon.target();
    target.server = daemon.localhost_url();
    const std::uint64_t timers_before = client_detail::lazy_event_engine_timers_run();
    auto client = connect_daemon(target);
    ASSERT_TRUE(client.ok()) << client.error();
    ASSERT_TRUE(fetch_status(*client).ok());
    if (client_detail::grpc_tuning().lazy_event_engine) {
        ASSERT_TRUE(testing::eventually([&] {
            return client_detail::lazy_event_engine_timers_run() > timers_before;
        })) << "no back-off timer ran on the engine's thread";
    }
    auto status = fetch_status(*client);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(daemon.calls().size(), 2u);
}

TEST(Connect, UntrustedOrUnreachableServersGiveTransportError) {
    const auto& certs = test_certificates();
    TestDaemon unrelated_ca(TestDaemon::Options::presenting(certs.unrelated_server));
    TestDaemon other_host(TestDaemon::Options::presenting(certs.other_host));
    const testing::ClosedPort nothing;
    const std::string nothing_url = "https://127.0.0.1:" + std::to_string(nothing.port());
    TempDir dir;
    const std::string ca = dir.write("ca.pem", certs.ca.certificate_pem());
    const std::string not_pem = dir.write("junk.pem", "not a certificate\n");
    const struct {
        std::string what;
        ConnectionTarget target;
    } cases[] = {
        {"certificate from another CA", {unrelated_ca.url(), ca, "t", {}}},
        {"certificate for another host", {other_host.url(), ca, "t", {}}},
        {"nothing listening", {nothing_url, ca, "t", {}}},
        {"unresolvable name", {"https://no-such-host.invalid:7070", ca, "t", {}}},
        {"CA file without certificates", {other_host.url(), not_pem, "t", {}}},
        {"URL without a scheme", {"127.0.0.1:7070", ca, "t", {}}},
        {"URL without a host", {"/path", ca, "t", {}}},
    };
    for (const auto& c : cases) {
        auto client = connect_daemon(c.target);
        ASSERT_FALSE(client.ok()) << c.what;
        EXPECT_EQ(client.error(), "transport error") << c.what;
    }
}

TEST(Connect, ErrorsComeInOrderCaFileFirst) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.pem").string();
    const std::string ca = dir.write("ca.pem", test_certificates().ca.certificate_pem());
    const struct {
        ConnectionTarget target;
        std::string error;
    } cases[] = {
        {{"", missing, "t", {}}, "cannot read CA " + missing + ": No such file or directory"},
        {{"not a url", missing, "t", {}},
         "cannot read CA " + missing + ": No such file or directory"},
        {{"https://x", dir.path().string(), "t", {}},
         "cannot read CA " + dir.path().string() + ": Is a directory"},
        {{"https://x", dir.path().string() + "/bad\xff.pem", "t", {}},
         "cannot read CA " + dir.path().string() +
             "/bad\xEF\xBF\xBD.pem: No such file or directory"},
        {{"", ca, "t", {}}, "empty string"},
        {{"https://local host", ca, "t", {}}, "invalid uri character"},
    };
    for (const auto& c : cases) {
        auto client = connect_daemon(c.target);
        ASSERT_FALSE(client.ok()) << c.target.server;
        EXPECT_EQ(client.error(), c.error);
    }
}

TEST(Connect, CaPathsThatNameNoRegularFileOrAHugeOneAreRefusedUnread) {
    TestDaemon daemon;
    TempDir dir;
    const std::string fifo = (dir.path() / "ca.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A valid bundle padded past the cap: the size alone refuses it.
    const std::string huge = dir.write(
        "huge.pem", test_certificates().ca.certificate_pem() + std::string(kMaxCaFileBytes, '\n'));
    const struct {
        std::string ca;
        std::string reason;
    } cases[] = {
        {fifo, "not a regular file"},         // would wait for a writer if opened blocking
        {"/dev/zero", "not a regular file"},  // would be read without end
        {huge, "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        ConnectionTarget target = daemon.target();
        target.ca = c.ca;
        target.ca_pem.reset();
        auto client = connect_daemon(target);
        ASSERT_FALSE(client.ok()) << c.ca;
        EXPECT_EQ(client.error(), "cannot read CA " + c.ca + ": " + c.reason);
        auto probe = probe_server(target);
        ASSERT_FALSE(probe.ok()) << c.ca;
        EXPECT_EQ(probe.error(), "cannot read CA " + c.ca + ": " + c.reason);
    }
    EXPECT_TRUE(daemon.calls().empty());
}

TEST(Connect, TrustsEitherCertificateOfTheCaFile) {
    const auto& certs = test_certificates();
    TestDaemon daemon;
    TestDaemon unrelated(TestDaemon::Options::presenting(certs.unrelated_server));
    TempDir dir;
    const std::string both = dir.write(
        "both.pem", certs.unrelated_ca.certificate_pem() + "\n" + certs.ca.certificate_pem());
    for (const auto& url : {daemon.url(), unrelated.url()}) {
        auto client = connect_daemon({url, both, "test-token", {}});
        EXPECT_TRUE(client.ok()) << url << ": " << (client.ok() ? "" : client.error());
    }
}

TEST(Connect, PinnedCaBytesWinOverTheFileAsItIsNow) {
    const auto& certs = test_certificates();
    TestDaemon daemon;
    ConnectionTarget target = daemon.target();
    target.ca_pem = certs.ca.certificate_pem();
    // The file now holds another CA (or is gone): the bytes that were checked still decide.
    TempDir dir;
    target.ca = dir.write("ca.pem", certs.unrelated_ca.certificate_pem());
    EXPECT_TRUE(connect_daemon(target).ok());
    target.ca = (dir.path() / "gone.pem").string();
    EXPECT_TRUE(connect_daemon(target).ok());
    // And pinned bytes of another CA are not rescued by a good file.
    target.ca = daemon.ca_file();
    target.ca_pem = certs.unrelated_ca.certificate_pem();
    auto refused = connect_daemon(target);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "transport error");
}

TEST(Connect, BadTokenConnectsButEveryCallFailsBeforeSending) {
    TestDaemon daemon;
    for (const std::string token : {"tok\n", "tab\tbed", "del\x7f", "caf\xc3\xa9"}) {
        ConnectionTarget target = daemon.target();
        target.token = token;
        auto client = connect_daemon(target);
        ASSERT_TRUE(client.ok()) << client.error();
        auto status = fetch_status(*client);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "Internal: invalid bearer token");
    }
    EXPECT_TRUE(daemon.calls().empty());
}

TEST(Connect, WrongTokenReachesTheDaemonAndIsRefusedThere) {
    TestDaemon daemon;
    ConnectionTarget target = daemon.target();
    target.token = "";
    auto client = connect_daemon(target);
    ASSERT_TRUE(client.ok());
    auto status = fetch_status(*client);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Unauthenticated: invalid token");
    ASSERT_EQ(daemon.calls().size(), 1u);
    EXPECT_EQ(daemon.calls()[0].authorization, "Bearer ");
}

// The remote-call thread runs gRPC's timers once it has started; they must still run when it has
// nothing in flight and nothing wakes it, such as the deadline of a wait for a connection that
// never completes (a listener that takes the connection and never answers).
TEST(Connect, TimersRunWhileNothingIsInFlight) {
    {
        TestDaemon daemon;
        auto client = connect_daemon(daemon.target());
        ASSERT_TRUE(client.ok()) << client.error();
        ASSERT_TRUE(fetch_status(*client).ok());
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                                       grpc::InsecureChannelCredentials());
    auto waited = std::async(std::launch::async, [&] {
        return channel->WaitForConnected(std::chrono::system_clock::now() +
                                         std::chrono::milliseconds(300));
    });
    // Far beyond the deadline and the thread's longest sleep: only a timer that never runs fails.
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(waited.get());
    close(listener);
}

// An "unreachable" route to 10.9.0.0/16 in the calling thread's network namespace.
bool add_unreachable_route() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    rtentry route{};
    auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    destination->sin_family = AF_INET;
    ::inet_pton(AF_INET, "10.9.0.0", &destination->sin_addr);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    ::inet_pton(AF_INET, "255.255.0.0", &mask->sin_addr);
    route.rt_gateway.sa_family = AF_INET;
    route.rt_flags = RTF_UP | RTF_REJECT;
    const bool added = fd >= 0 && ::ioctl(fd, SIOCADDRT, &route) == 0;
    ::close(fd);
    return added;
}

// A route of that type (RTN_PROHIBIT, RTN_BLACKHOLE) to destination/16, added over netlink as
// `ip route add prohibit ...` does, in the calling thread's network namespace.
bool add_typed_route(const char* destination, unsigned char type) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return false;
    }
    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[64];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_NEWROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 16;
    request.route.rtm_table = RT_TABLE_MAIN;
    request.route.rtm_protocol = RTPROT_BOOT;
    request.route.rtm_scope = RT_SCOPE_UNIVERSE;
    request.route.rtm_type = type;
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                                NLMSG_ALIGN(request.header.nlmsg_len));
    attribute->rta_type = RTA_DST;
    attribute->rta_len = RTA_LENGTH(sizeof(in_addr));
    ::inet_pton(AF_INET, destination, RTA_DATA(attribute));
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + attribute->rta_len;
    bool added = ::send(fd, &request, request.header.nlmsg_len, 0) >= 0;
    char answer[256];
    const ssize_t got = added ? ::recv(fd, answer, sizeof answer, 0) : -1;
    if (got >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr)))) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
        added = header->nlmsg_type == NLMSG_ERROR &&
                static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error == 0;
    } else {
        added = false;
    }
    ::close(fd);
    return added;
}

// Diagnoses a connection to each of `urls` from a network namespace of the test's own, made on a
// thread of its own so that only that thread's sockets are in it, after `add_routes` has added
// its routes there; what stopped that (making the namespace takes root) is returned as the
// reason to skip.
template <class AddRoutes>
std::vector<ConnectDiagnosis> diagnose_in_own_network(const std::vector<const char*>& urls,
                                                      AddRoutes add_routes,
                                                      std::string& no_namespace) {
    TempDir dir;
    const std::string ca = dir.write("ca.pem", test_certificates().ca.certificate_pem());
    std::vector<ConnectDiagnosis> found;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            no_namespace = std::strerror(errno);
        } else if (!add_routes()) {
            no_namespace = std::string("no route added: ") + std::strerror(errno);
        } else {
            for (const char* url : urls) {
                found.push_back(diagnose_connection({url, ca, "t", {}}, std::chrono::seconds(5)));
            }
        }
    }).join();
    return found;
}

// This computer's own "prohibit" and "blackhole" routes are named for what they are, not as a
// port where nothing listens.
TEST(ConnectDiagnosis, NamesProhibitAndBlackholeRoutes) {
    std::string no_namespace;
    const std::vector<ConnectDiagnosis> found = diagnose_in_own_network(
        {"https://10.7.0.1:7070", "https://10.8.0.1:7070"},
        [] {
            return add_typed_route("10.7.0.0", RTN_PROHIBIT) &&
                   add_typed_route("10.8.0.0", RTN_BLACKHOLE);
        },
        no_namespace);
    if (!no_namespace.empty()) {
        GTEST_SKIP() << "cannot make a network namespace: " << no_namespace;
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].cause, ConnectCause::RouteProhibited);
    EXPECT_EQ(found[0].place, "10.7.0.1");
    EXPECT_EQ(found[1].cause, ConnectCause::RouteBlackhole);
    EXPECT_EQ(found[1].place, "10.8.0.1");
}

// Routes the kernel refuses: an "unreachable" route to a host, and no route at all to another
// network.
TEST(ConnectDiagnosis, NamesAnUnreachableHostAndAnUnreachableNetwork) {
    std::string no_namespace;
    const std::vector<ConnectDiagnosis> found = diagnose_in_own_network(
        {"https://10.9.0.1:7070", "https://10.1.0.1:7070"}, add_unreachable_route, no_namespace);
    if (!no_namespace.empty()) {
        GTEST_SKIP() << "cannot make a network namespace: " << no_namespace;
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].cause, ConnectCause::HostUnreachable);
    EXPECT_EQ(found[0].place, "10.9.0.1");
    EXPECT_EQ(found[1].cause, ConnectCause::NetworkUnreachable);
    EXPECT_EQ(found[1].place, "10.1.0.1");
}

}  // namespace
}  // namespace quillet
