// The connection and probe tasks, the page query, the status fetch and the timers.
#include "headless_runtime.hpp"
#include "remote_fixture.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

using PageTasks = RemoteTaskTest;

// The generation and the first row are not part of the request. They are handed to the task
// separately and must return in the message on success and on failure alike, so the receiver can
// match a page to its query.
TEST_F(PageTasks, PageQuerySendsTheQueryAndCarriesGenerationAndFirstRow) {
    for (int i = 0; i < 3; ++i)
        add_torrent("ubuntu " + std::to_string(i));
    ListTorrentsRequest request;
    request.search = " Ubuntu ";
    request.sort = SortField::Name;
    request.descending = true;
    request.offset = 4294967295u;  // the first row, clamped by the caller
    request.limit = 7;             // the task always asks for 100
    request.state = static_cast<std::int32_t>(TorrentState::Paused);
    request.label = "linux";
    // The first row, 5,000,000,000, does not fit the 32-bit offset, whose maximum is
    // 4,294,967,295. The message must return the full number, not the clamped one.
    const auto loaded = run(list_torrents_task(*client, request, 41, 5'000'000'000ull));
    const auto& page = as<Message::TorrentsLoaded>(loaded);
    EXPECT_EQ(page.generation, 41u);
    EXPECT_EQ(page.first_row, 5'000'000'000ull);
    ASSERT_TRUE(page.page.ok()) << page.page.error();

    const auto sent = daemon.calls().at(0).as<pb::ListTorrentsRequest>();
    // Spaces and capitals go out untouched; the task does no trimming or case folding.
    EXPECT_EQ(sent.search(), " Ubuntu ");
    EXPECT_EQ(sent.sort(), 2);
    EXPECT_TRUE(sent.descending());
    EXPECT_EQ(sent.offset(), 4294967295u);
    EXPECT_EQ(sent.limit(), 100u);
    EXPECT_EQ(sent.state(), 5);
    EXPECT_EQ(sent.label(), "linux");

    // Without filters, the fields are absent on the wire; the daemon's order comes back.
    ListTorrentsRequest plain;
    plain.sort = SortField::Name;
    const auto second = run(list_torrents_task(*client, plain, 42, 0));
    const auto& rows = as<Message::TorrentsLoaded>(second).page;
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->torrents.size(), 3u);
    EXPECT_EQ(rows->torrents[0].name, "ubuntu 0");
    EXPECT_EQ(rows->total, 3u);
    // Two varint fields: 0x10 is field 2 (sort) with 2, and 0x28 is field 5 (limit) with 0x64,
    // which is 100. Offset 0 and descending false are defaults and so are left out too.
    EXPECT_EQ(daemon.calls().at(1).request, std::string("\x10\x02\x28\x64", 4));

    daemon.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "down"));
    const auto failed = run(list_torrents_task(*client, plain, 43, 200));
    const auto& failure = as<Message::TorrentsLoaded>(failed);
    EXPECT_EQ(failure.generation, 43u);
    EXPECT_EQ(failure.first_row, 200u);
    ASSERT_FALSE(failure.page.ok());
    EXPECT_EQ(failure.page.error(), "Unavailable: down");
}

TEST_F(PageTasks, ConnectAndProbesCarryTheirInputsBack) {
    // The epoch is the second argument of run, not something the task knows; the message comes
    // back stamped with it. Connecting makes no call of its own, since the log at the end holds
    // only the two status calls.
    const auto connected = run(connect_task(daemon.target()), 7);
    EXPECT_EQ(as<Message::Connected>(connected).epoch, 7u);
    EXPECT_TRUE(as<Message::Connected>(connected).client.ok());

    ConnectionTarget missing = daemon.target();
    // Only the CA path differs from the working target, so the failure comes from reading that
    // file, before any call.
    missing.ca = (daemon.dir() / "missing.pem").string();
    const auto refused = run(connect_task(missing), 8);
    EXPECT_EQ(as<Message::Connected>(refused).epoch, 8u);
    ASSERT_FALSE(as<Message::Connected>(refused).client.ok());
    // rfind with position 0 matches only at the start, making this a prefix test that leaves the
    // rest of the text open.
    EXPECT_EQ(as<Message::Connected>(refused).client.error().rfind("cannot read CA ", 0), 0u);

    const auto checked = run(probe_server_task("home", daemon.target(), 3));
    EXPECT_EQ(as<Message::ServerChecked>(checked).name, "home");
    EXPECT_EQ(as<Message::ServerChecked>(checked).probe, 3u);
    EXPECT_TRUE(as<Message::ServerChecked>(checked).status.ok());
    const auto unreachable = run(probe_server_task("away", missing, 4));
    EXPECT_EQ(as<Message::ServerChecked>(unreachable).name, "away");
    EXPECT_EQ(as<Message::ServerChecked>(unreachable).probe, 4u);
    EXPECT_FALSE(as<Message::ServerChecked>(unreachable).status.ok());

    // The profile's token and old fingerprint play no part in the connection: the test uses the
    // target passed as third argument and succeeds. The profile is returned unchanged, next to the
    // new fingerprint.
    ServerProfile profile{"edited", daemon.url(), daemon.ca_file(), "bad\n", "old:pin"};
    const auto tested = run(test_server_task(profile, "new:print", daemon.target()));
    const auto& test = as<Message::ServerTested>(tested);
    EXPECT_EQ(test.profile.name, "edited");
    EXPECT_EQ(test.profile.token, "bad\n");
    EXPECT_EQ(test.profile.fingerprint, std::optional<std::string>("old:pin"));
    EXPECT_EQ(test.fingerprint, "new:print");
    EXPECT_TRUE(test.status.ok());
    // The probes and the test made one status call each, the failed one none.
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStatus", "GetStatus"}));
}

TEST_F(PageTasks, StatusRefreshEndsInStatusLoaded) {
    add_torrent("a");
    const auto loaded = run(refresh_status_task(*client), 7);
    EXPECT_EQ(as<Message::StatusLoaded>(loaded).epoch, 7u);
    ASSERT_TRUE(as<Message::StatusLoaded>(loaded).status.ok());
    EXPECT_EQ(as<Message::StatusLoaded>(loaded).status->torrent_count, 1u);
    // A call that ends without a message body must surface as an error, not as an empty status
    // with zero torrents.
    daemon.next_reply("GetStatus", Reply::no_message());
    const auto failed = run(refresh_status_task(*client), 7);
    EXPECT_EQ(as<Message::StatusLoaded>(failed).epoch, 7u);
    ASSERT_FALSE(as<Message::StatusLoaded>(failed).status.ok());
    EXPECT_EQ(as<Message::StatusLoaded>(failed).status.error(),
              "Internal: Missing response message.");
}

// The timers fire at their delay on the runtime's clock, never a nanosecond earlier.
TEST(TimerTasks, FireExactlyAtTheirDelay) {
    // Each number is the epoch or generation the timer's message must carry. The two reconnect
    // rows show that the delay stays at one second whatever the epoch.
    const struct {
        const char* what;
        Task task;
        std::chrono::nanoseconds delay;
        MessageKind kind;
        std::uint64_t number;
    } cases[] = {
        {"tick", tick_task(7), 1s, MessageKind::Tick, 7},
        {"reconnect delay", reconnect_delay_task(8), 1s, MessageKind::ReconnectDue, 8},
        {"reconnect again", reconnect_delay_task(9), 1s, MessageKind::ReconnectDue, 9},
        {"search debounce", search_debounce_task(3), 150ms, MessageKind::SearchSettled, 3},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so no clock reading or pending timer carries over. The runtime
        // refers to the app and the platform, so it is declared last and destroyed first.
        TestPlatform platform;
        App app(platform);
        HeadlessRuntime runtime(app, platform);
        ASSERT_EQ(c.task.size(), 1u) << c.what;
        // The message can be inspected here before the task is spawned, because the timer effect
        // already holds it.
        const auto* after = c.task.find<Task::After>();
        ASSERT_NE(after, nullptr) << c.what;
        EXPECT_EQ(after->message.kind(), c.kind) << c.what;
        // Zero appears in no row, so a message of an unexpected type leaves a value that fails the
        // comparison below.
        std::uint64_t carried = 0;
        if (auto* tick = after->message.get_if<Message::Tick>())
            carried = tick->epoch;
        if (auto* due = after->message.get_if<Message::ReconnectDue>())
            carried = due->epoch;
        if (auto* settled = after->message.get_if<Message::SearchSettled>()) {
            carried = settled->generation;
        }
        EXPECT_EQ(carried, c.number) << c.what;

        runtime.spawn(c.task);
        // For the 150 ms debounce this stops at 149,999,999 ns with the timer still pending; the
        // single nanosecond added next reaches the delay exactly and must fire it.
        runtime.advance(c.delay - 1ns);
        EXPECT_EQ(runtime.timer_count(), 1u) << c.what << " fired early";
        runtime.advance(1ns);
        EXPECT_EQ(runtime.timer_count(), 0u) << c.what << " did not fire";
    }
}

}  // namespace
}  // namespace quillet::testing
