// The call procedure against the test daemon: every failure row, draining, dropped and frozen
// connections, shutdown, and calls that carry on beside a failing one.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "eventually.hpp"
#include "quillet/client/call.hpp"
#include "quillet/client/operations.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

using grpc::StatusCode;
using testing::Reply;
using testing::TestDaemon;
namespace pb = ::quillet::v1;

class CallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto connected = connect_daemon(daemon.target());
        ASSERT_TRUE(connected.ok()) << connected.error();
        client.emplace(std::move(*connected));
        pb::Torrent t;
        t.set_name("alpha");
        daemon.add_torrent(t);
    }

    TestDaemon daemon;
    std::optional<DaemonClient> client;
};

TEST_F(CallTest, DaemonRepliesBecomeTheirErrorTexts) {
    pb::GetStatusResponse status;
    status.set_torrent_count(7);
    const std::string valid = status.SerializeAsString();
    // Long status messages: 64 KiB of letters, and 64 KiB of two-byte letters (sent
    // percent-encoded, three times as long).
    const std::string letters(64 * 1024, 'e');
    std::string accents;
    while (accents.size() < 64 * 1024) {
        accents += "\xc3\xa9";
    }
    Reply three_messages = Reply::raw(valid);
    three_messages.messages.push_back("\xff\xff garbage");
    three_messages.messages.push_back(valid);
    const struct {
        std::string what;
        Reply reply;
        std::string error;  // empty: the call succeeds
    } cases[] = {
        {"error status", Reply::status(StatusCode::NOT_FOUND, "no such torrent"),
         "NotFound: no such torrent"},
        {"empty status message", Reply::status(StatusCode::PERMISSION_DENIED, ""),
         "PermissionDenied: "},
        {"unknown status number", Reply::status_number(20, "odd"), "Unknown: odd"},
        {"64 KiB status message", Reply::status(StatusCode::UNAVAILABLE, letters),
         "Unavailable: " + letters},
        {"64 KiB status message to encode", Reply::status(StatusCode::UNAVAILABLE, accents),
         "Unavailable: " + accents},
        {"no message", Reply::no_message(), "Internal: Missing response message."},
        {"garbage", Reply::raw("\x0a\xff"), "Internal: failed to decode Protobuf message: "},
        {"wrong wire type", Reply::raw("\x08\x01\x0d\x00\x00\x00\x00"),
         "Internal: failed to decode"},
        {"exactly the limit", Reply::padded(kMaxResponseBytes), ""},
        {"one byte over the limit", Reply::padded(kMaxResponseBytes + 1),
         "OutOfRange: Error, decoded message length too large: found 4194305 bytes, the limit "
         "is: 4194304 bytes"},
        {"two messages", Reply::normal_then("\xff\xff garbage"), ""},
        {"three messages", three_messages, ""},
        {"a second message over the limit",
         Reply::normal_then(std::string(kMaxResponseBytes + 1, 'x')),
         "OutOfRange: Error, decoded message length too large: found 4194305 bytes, the limit "
         "is: 4194304 bytes"},
        {"valid raw bytes", Reply::raw(valid), ""},
    };
    for (const auto& c : cases) {
        daemon.next_reply("GetStatus", c.reply);
        auto result = fetch_status(*client);
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << c.what << ": " << result.error();
        } else {
            ASSERT_FALSE(result.ok()) << c.what;
            EXPECT_EQ(result.error().substr(0, c.error.size()), c.error) << c.what;
        }
    }
    // The connection served every one of them.
    EXPECT_EQ(daemon.connections_accepted(), 1);
    EXPECT_TRUE(fetch_status(*client).ok());

    // A status message beyond what the client receives is named as such (the transport then
    // makes its connection again).
    daemon.next_reply("GetStatus",
                      Reply::status(StatusCode::UNAVAILABLE, std::string(kMaxMetadataBytes, 'e')));
    auto refused = fetch_status(*client);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "ResourceExhausted: " + std::string(kTooLongStatusText));
    // A call made while the client is still noticing the break may fail as well.
    EXPECT_TRUE(testing::eventually([&] { return fetch_status(*client).ok(); }));
}

TEST_F(CallTest, DecodeErrorNamesThePath) {
    // ListTorrentsResponse.torrents[0].name with invalid UTF-8.
    daemon.next_reply("ListTorrents", Reply::raw(std::string("\x0a\x03\x12\x01\xff", 5)));
    auto result = call(*client, ListTorrentsRequest{});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("Internal: failed to decode Protobuf message: ", 0), 0u)
        << result.error();
    EXPECT_NE(result.error().find("Torrent.name"), std::string::npos) << result.error();
}

TEST_F(CallTest, DroppedConnectionFailsTheCallAndALaterCallReconnects) {
    daemon.next_reply("GetStatus", Reply::drop_connection());
    auto dropped = fetch_status(*client);
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error().rfind("Unavailable: ", 0), 0u) << dropped.error();
    // A call made while the client is still noticing the break may fail as well; the channel
    // then opens a new connection to the same daemon on its own.
    Result<DaemonStatus> again = fail("not tried");
    EXPECT_TRUE(testing::eventually([&] {
        again = fetch_status(*client);
        if (!again.ok()) {
            EXPECT_EQ(again.error().rfind("Unavailable: ", 0), 0u) << again.error();
        }
        return again.ok();
    })) << again.error();
    EXPECT_EQ(daemon.connections_accepted(), 2);
}

TEST_F(CallTest, OtherCallsCarryOnBesideAStalledOne) {
    daemon.next_reply("ListTorrents", Reply::stall());
    auto stalled = std::async(std::launch::async, [this] {
        ListTorrentsRequest request;
        request.limit = 100;
        return call(*client, request);
    });
    ASSERT_TRUE(daemon.wait_for_calls(1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(fetch_status(*client).ok());
    }
    EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    daemon.release_stalled();
    auto page = stalled.get();
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->total, 1u);
    EXPECT_EQ(page->torrents.at(0).name, "alpha");
}

TEST_F(CallTest, ACallBeyondTheQueueWaitsForAFreePlaceWithoutAThread) {
    constexpr int kPlaces = 1024;
    for (int i = 0; i < kPlaces; ++i) {
        daemon.next_reply("GetStatus", Reply::stall());
    }
    std::atomic<int> succeeded{0};
    std::atomic<int> finished{0};
    auto start = [&] {
        start_async(
            fetch_status_async(*client),
            [&](Result<DaemonStatus> status) {
                succeeded += status.ok() ? 1 : 0;
                ++finished;
            },
            [](std::exception_ptr) { std::abort(); });
    };
    for (int i = 0; i < kPlaces; ++i) {
        start();
    }
    ASSERT_TRUE(daemon.wait_for_calls(kPlaces));
    start();  // the queue is full: this one is not sent until a place is free
    EXPECT_FALSE(daemon.wait_for_calls(kPlaces + 1, std::chrono::milliseconds(200)));
    daemon.release_stalled();
    EXPECT_TRUE(testing::eventually([&] { return finished >= kPlaces + 1; }, testing::ShortSleep{},
                                    std::chrono::seconds(20)));
    EXPECT_EQ(succeeded, kPlaces + 1);
    EXPECT_EQ(daemon.calls().size(), static_cast<std::size_t>(kPlaces + 1));
}

TEST_F(CallTest, FrozenConnectionFailsTheCallAfterTheKeepAlive) {
    auto quick = connect_daemon(
        daemon.target(), KeepAlive{std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
    ASSERT_TRUE(quick.ok()) << quick.error();
    daemon.next_reply("GetStatus", Reply::stall());
    auto pending = std::async(std::launch::async, [&] { return fetch_status(*quick); });
    ASSERT_TRUE(daemon.wait_for_calls(1));
    daemon.set_frozen(true);
    auto result = pending.get();
    daemon.set_frozen(false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("Unavailable: ", 0), 0u) << result.error();
}

// The daemon keeps gRPC's ping policy, scaled down from 5 minutes to 2 s (grpc itself never
// pings more often than once a second): a client that pings no more often than that keeps a call
// alive for as long as the daemon takes; one that pings twice as often (as 30 s against 5
// minutes did, ten times) loses the connection on the daemon's third strike.
TEST(KeepAlive, ALongCallOutlivesTheDaemonsPingPolicy) {
    using std::chrono::milliseconds;
    TestDaemon::Options options;
    options.min_ping_interval = milliseconds(2000);
    TestDaemon daemon(options);
    auto connect = [&](milliseconds interval) {
        auto client = connect_daemon(daemon.target(), KeepAlive{interval, milliseconds(20'000)});
        EXPECT_TRUE(client.ok()) << client.error();
        return client;
    };
    auto patient = connect(milliseconds(2000));
    auto eager = connect(milliseconds(1000));
    ASSERT_TRUE(patient.ok() && eager.ok());
    daemon.next_reply("GetStatus", Reply::stall());
    daemon.next_reply("GetStatus", Reply::stall());
    auto held = std::async(std::launch::async, [&] { return fetch_status(*patient); });
    auto refused = std::async(std::launch::async, [&] { return fetch_status(*eager); });
    ASSERT_TRUE(daemon.wait_for_calls(2));

    auto result = refused.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Unavailable: Too many pings");
    // Held on for well past the strikes that ended the other connection, and still answered.
    EXPECT_EQ(held.wait_for(milliseconds(3000)), std::future_status::timeout);
    daemon.release_stalled();
    auto status = held.get();
    EXPECT_TRUE(status.ok()) << status.error();
}

TEST_F(CallTest, ShutDownClientSendsNothing) {
    DaemonClient copy = *client;
    copy.shutdown();
    auto result = fetch_status(*client);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Unknown: Service was not ready: transport error");
    EXPECT_TRUE(daemon.calls().empty());
}

TEST_F(CallTest, CopiesShareOneConnectionAcrossThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, copy = *client] {
            for (int k = 0; k < 10; ++k) {
                if (fetch_status(copy).ok())
                    ++ok;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok, 80);
    EXPECT_EQ(daemon.connections_accepted(), 1);
}

TEST(ClientError, CodeNames) {
    const char* names[] = {
        "Ok",       "Cancelled",      "Unknown",          "InvalidArgument",   "DeadlineExceeded",
        "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
        "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
        "DataLoss", "Unauthenticated"};
    for (int code = 0; code <= 16; ++code) {
        EXPECT_EQ(client_error(code, "m"), std::string(names[code]) + ": m");
    }
    EXPECT_EQ(client_error(17, "m"), "Unknown: m");
    EXPECT_EQ(client_error(-1, ""), "Unknown: ");
}

}  // namespace
}  // namespace quillet
