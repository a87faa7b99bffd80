// Who the daemon is, and what a lost transport costs: the same-daemon rule on real answers (a
// daemon in its first second, one answered late, a machine that slept, two started 0.3 s apart),
// one transport per channel, calls held while a transport made again is confirmed, and a daemon
// replaced behind a proxy that keeps the connection.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "eventually.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using testing::DaemonState;
using testing::eventually;
using testing::Reply;
using testing::TestDaemon;
namespace pb = ::quillet::v1;

void up_for(TestDaemon& daemon, std::chrono::steady_clock::duration uptime) {
    daemon.with_state(
        [&](DaemonState& s) { s.started_at = std::chrono::steady_clock::now() - uptime; });
}

DaemonStart start_of(const DaemonClient& client) {
    auto start = wait_for(fetch_daemon_start_async(client));
    EXPECT_TRUE(start.ok() && start->has_value()) << (start.ok() ? "none" : start.error());
    return start.ok() && *start ? **start : DaemonStart{};
}

// The client as the program holds it: its calls bound to a live key and the daemon's start.
struct Bound {
    std::shared_ptr<ConnectionKey> key = std::make_shared<ConnectionKey>();
    std::optional<DaemonClient> client;

    explicit Bound(const TestDaemon& daemon) {
        auto connected = connect_daemon(daemon.target());
        EXPECT_TRUE(connected.ok()) << connected.error();
        key->live = 1;
        const DaemonStart start = start_of(*connected);
        client = connected->bound(CallBinding{key, 1, start});
    }
};

std::size_t count_of(const TestDaemon& daemon, const std::string& method) {
    std::size_t n = 0;
    for (const auto& m : daemon.call_methods()) {
        n += m == method ? 1 : 0;
    }
    return n;
}

TEST(DaemonStartRule, IntervalsOfOneDaemonOverlapAndOthersDoNot) {
    const BootClock::time_point t0{std::chrono::hours(10)};
    struct Case {
        const char* what;
        std::int64_t uptime_a;
        BootClock::duration sent_a, answered_a;
        std::int64_t uptime_b;
        BootClock::duration sent_b, answered_b;
        bool same;
    };
    const Case cases[] = {
        {"met in its first second, then 5 s later", 0, 0ms, 20ms, 5, 5000ms, 5020ms, true},
        {"an answer 1.9 s late", 100, 0ms, 10ms, 103, 3000ms, 4900ms, true},
        {"started 2.5 s apart", 100, 0ms, 10ms, 97, 500ms, 510ms, false},
        {"started 60 s before the last answer said", 100, 0ms, 10ms, 160, 1000ms, 1010ms, false},
    };
    for (const Case& c : cases) {
        const auto a = daemon_start_from(c.uptime_a, t0 + c.sent_a, t0 + c.answered_a);
        const auto b = daemon_start_from(c.uptime_b, t0 + c.sent_b, t0 + c.answered_b);
        ASSERT_TRUE(a && b) << c.what;
        EXPECT_EQ(same_daemon(*a, *b), c.same) << c.what;
        EXPECT_EQ(same_daemon(*b, *a), c.same) << c.what;
    }
    EXPECT_FALSE(daemon_start_from(-1, t0, t0));
}

// A simulated daemon and the client's clock: the daemon counts its uptime from `started` at
// `rate` times the client's rate, and the client narrows what it knows by each answer.
struct SimulatedDaemon {
    BootClock::time_point started;
    double rate = 1.0;
    std::optional<DaemonStart> known{};

    // One GetStats answered `rtt` after it was sent at `at`: whether the client still takes it
    // for the daemon it knows.
    bool answer(BootClock::time_point at, BootClock::duration rtt = 20ms) {
        const double up = std::chrono::duration<double>(at + rtt / 2 - started).count() * rate;
        const auto told = *daemon_start_from(static_cast<std::int64_t>(up), at, at + rtt);
        if (known && !same_daemon(*known, told)) {
            return false;
        }
        known = known ? narrowed(*known, told) : told;
        return true;
    }
};

// Answers at every phase of the daemon's second narrow its start to a tenth of a second; a clock
// that steps by up to a second after that is still the daemon's, whichever way, and a start
// further away is another daemon.
TEST(DaemonStartRule, AStartNarrowedByManyAnswersToleratesAStepOfUpToASecond) {
    const BootClock::time_point t0{std::chrono::hours(10)};
    struct Case {
        BootClock::duration step;  // the daemon's clock against the client's
        bool same;
    };
    const Case cases[] = {{150ms, true},  {-150ms, true},  {900ms, true},
                          {-900ms, true}, {3500ms, false}, {-3500ms, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.step).count());
        SimulatedDaemon daemon{t0 - 1000s};
        BootClock::time_point at = t0;
        for (int i = 0; i < 200; ++i, at += 5037ms) {
            ASSERT_TRUE(daemon.answer(at));
        }
        const DaemonStart before = *daemon.known;
        ASSERT_LT(before.latest - before.earliest, 200ms) << "narrowed by the answers";
        daemon.started -= c.step;
        bool same = true;
        for (int i = 0; i < 40 && same; ++i, at += 5037ms) {
            same = daemon.answer(at);
        }
        EXPECT_EQ(same, c.same);
    }
}

// A daemon whose clock runs 500 ppm fast or slow, answering every five seconds for a day and then
// once an hour for the rest of a week, stays the same daemon; one that steps by 0.9 s after the
// week is still it, a daemon started 10 s past what the answers allowed is not.
TEST(DaemonStartRule, AClockOfAnotherRateStaysTheSameDaemonForAWeek) {
    const BootClock::time_point t0{std::chrono::hours(10)};
    for (const double rate : {1.0005, 0.9995}) {
        SCOPED_TRACE(rate);
        SimulatedDaemon daemon{t0 - 100s, rate};
        BootClock::time_point at = t0;
        for (int i = 0; i < 24 * 720; ++i, at += 5003ms) {
            ASSERT_TRUE(daemon.answer(at)) << "after " << i * 5 << " s";
        }
        for (int hour = 24; hour < 7 * 24; ++hour, at += 1h) {
            ASSERT_TRUE(daemon.answer(at)) << "after " << hour << " h";
        }
        SimulatedDaemon stepped = daemon;
        stepped.started -= 900ms;
        EXPECT_TRUE(stepped.answer(at));
        EXPECT_TRUE(stepped.answer(at + 5s));
        // Another daemon whose start lies 10 s past what the week's answers allowed.
        const BootClock::time_point later = at + 5s;
        const auto up =
            std::chrono::duration_cast<std::chrono::seconds>(later - (daemon.known->latest + 10s));
        EXPECT_FALSE(
            same_daemon(*daemon.known, *daemon_start_from(up.count(), later, later + 20ms)));
    }
}

TEST(SameDaemon, IsConfirmedOnTheWireInItsFirstSecondLateAndAfterASuspend) {
    TestDaemon daemon;
    up_for(daemon, 200ms);  // uptime 0
    Bound bound(daemon);
    EXPECT_TRUE(wait_for(confirm_same_daemon_async(*bound.client)).ok());
    EXPECT_EQ(count_of(daemon, "GetStats"), 2u);  // the start was known: the write confirms it

    daemon.next_reply("GetStats", Reply::late(1900ms));
    EXPECT_TRUE(wait_for(confirm_same_daemon_async(*bound.client)).ok());

    // The machine slept 60 s: the daemon's uptime and the boot clock moved on alike.
    daemon.with_state([](DaemonState& s) { *s.started_at -= 60s; });
    BootClock::advance_for_testing(60s);
    EXPECT_TRUE(wait_for(confirm_same_daemon_async(*bound.client)).ok());
    EXPECT_EQ(bound.key->live.load(), 1u);
}

TEST(SameDaemon, BehindAProxyThatKeepsTheConnectionTheWriteIsRefused) {
    TestDaemon a;
    TestDaemon b;
    up_for(a, 1000s);
    up_for(b, 3s);
    Bound bound(a);
    a.switch_backend(b);
    b.clear_calls();
    auto confirmed = wait_for(confirm_same_daemon_async(*bound.client));
    ASSERT_FALSE(confirmed.ok());
    EXPECT_EQ(confirmed.error(), kDaemonChangedError);
    EXPECT_EQ(bound.key->live.load(), 0u);
    // The key is over: nothing more is sent, not even the write that followed.
    const RemoveTorrentRequest remove{1, false};
    auto write = call(*bound.client, remove);
    EXPECT_EQ(write.ok() ? "sent" : write.error(), kNotSentError);
    EXPECT_EQ(b.call_methods(), (std::vector<std::string>{"GetStats"}));
    EXPECT_EQ(a.connections_accepted(), 1);
}

TEST(OneTransport, ALostTransportIsMadeAgainOnceAndTheHeldCallsGoOutOnIt) {
    TestDaemon daemon;
    up_for(daemon, 1000s);
    daemon.set_latency(150ms);
    Bound bound(daemon);
    daemon.clear_calls();
    daemon.drop_connections();
    ASSERT_TRUE(eventually([&] { return bound.client->transport_lost(); }));
    std::vector<std::future<Result<DaemonStatus>>> calls;
    for (int i = 0; i < 5; ++i) {
        calls.push_back(
            std::async(std::launch::async, [&] { return fetch_status(*bound.client); }));
    }
    for (auto& f : calls) {
        auto status = f.get();
        EXPECT_TRUE(status.ok()) << status.error();
    }
    EXPECT_EQ(daemon.connections_accepted(), 2);
    EXPECT_EQ(count_of(daemon, "GetStats"), 1u);
    const TransportNews news = bound.client->transport_news();
    EXPECT_EQ(news.confirmed, 1u);
    EXPECT_EQ(news.replaced + news.failed, 0u);
}

TEST(OneTransport, ARestartOnTheSameAddressSendsNoHeldCall) {
    TestDaemon a;
    TestDaemon b;
    up_for(a, 1000s);
    up_for(b, 2s);
    Bound bound(a);
    a.route_to(b);  // every connection reset; new ones reach b
    ASSERT_TRUE(eventually([&] { return bound.client->transport_lost(); }));
    std::vector<std::future<Result<EmptyResponse>>> writes;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        writes.push_back(std::async(std::launch::async, [&, id] {
            const PauseTorrentRequest pause{id};
            return call(*bound.client, pause);
        }));
    }
    // The write that met the loss waits for the new transport's daemon, and says that another
    // one answers; one decided after the verdict finds its connection over.
    std::size_t another = 0;
    for (auto& f : writes) {
        auto done = f.get();
        EXPECT_FALSE(done.ok());
        if (!done.ok()) {
            another += done.error() == kDaemonChangedError ? 1 : 0;
            EXPECT_TRUE(done.error() == kDaemonChangedError || done.error() == kNotSentError ||
                        done.error().rfind("Unavailable: ", 0) == 0)
                << done.error();
        }
    }
    EXPECT_GE(another, 1u);
    EXPECT_EQ(count_of(b, "PauseTorrent"), 0u);
    EXPECT_EQ(bound.client->transport_news().replaced, 1u);
    EXPECT_EQ(bound.key->live.load(), 0u);
}

TEST(OneTransport, AConfirmationThatFailsFailsTheHeldCallsWithItsError) {
    TestDaemon daemon;
    up_for(daemon, 1000s);
    Bound bound(daemon);
    daemon.next_reply("GetStats", Reply::status(grpc::StatusCode::UNAVAILABLE, "starting up"));
    daemon.drop_connections();
    ASSERT_TRUE(eventually([&] { return bound.client->transport_lost(); }));
    Result<DaemonStatus> status = fetch_status(*bound.client);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Unavailable: starting up");
    EXPECT_EQ(bound.client->transport_news().failure, "Unavailable: starting up");
}

TEST(OneTransport, AnUnboundClientTakesTheNewTransportUnchecked) {
    TestDaemon daemon;
    auto client = connect_daemon(daemon.target());
    ASSERT_TRUE(client.ok()) << client.error();
    daemon.drop_connections();
    ASSERT_TRUE(eventually([&] { return client->transport_lost(); }));
    Result<DaemonStatus> again = fail("not tried");
    EXPECT_TRUE(eventually([&] {
        again = fetch_status(*client);
        return again.ok();
    })) << again.error();
    EXPECT_EQ(daemon.connections_accepted(), 2);
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStatus"}));
}

}  // namespace
}  // namespace quillet
