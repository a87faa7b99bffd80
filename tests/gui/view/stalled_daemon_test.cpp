// The window's runtime against a daemon that takes calls and never answers them. It has a
// program of its own: closing shuts the remote calls of the whole process down.
#include <QCoreApplication>

#include <algorithm>
#include <memory>

#include "app/handlers.hpp"
#include "quillet/client/operations.hpp"
#include "remote/remote_tasks.hpp"
#include "runtime/qt_runtime.hpp"
#include "test_daemon.hpp"
#include "view_fixture.hpp"

// The unanswered calls leave grpc threads that outlive the leak check, each with OpenSSL's
// per-thread error queue. libcrypto has no frame pointers, so only the full unwinder shows the
// OpenSSL frames that tests/support/lsan.supp names; without it the queues read as our leaks.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

namespace quillet::view {
namespace {

using quillet::testing::Reply;
using quillet::testing::TestDaemon;

using testing::eventually;
using testing::run_events;

std::uint64_t add_named(TestDaemon& daemon, const std::string& name) {
    quillet::v1::Torrent torrent;
    torrent.set_name(name);
    return daemon.add_torrent(torrent);
}

bool page_shows(const App& app, const std::string& name) {
    return std::any_of(app.page.torrents.begin(), app.page.torrents.end(),
                       [&](const Torrent& t) { return t.name == name; });
}

TEST(StalledDaemon, FiftyUnansweredCallsHoldNothingAndClosingWaitsForNone) {
    testing::ensure_application();
    TestDaemon stuck;
    TestDaemon other;
    add_named(stuck, "stuck-1");
    add_named(other, "other-1");
    TestPlatform platform;
    App app(platform);
    auto runtime = std::make_unique<QtRuntime>(
        app, [] {}, [](const std::string&) {});

    runtime->spawn(connect_to(app, stuck.target(), false));
    ASSERT_TRUE(eventually([&] { return page_shows(app, "stuck-1"); }, run_events)) << app.status;

    // Far more calls than the runtime has threads, none of them ever answered.
    for (int i = 0; i < 50; ++i) {
        stuck.next_reply("GetStatus", Reply::stall());
    }
    for (int i = 0; i < 50; ++i) {
        runtime->spawn(refresh_status_task(*app.client));
    }
    ASSERT_TRUE(eventually([&] { return stuck.stalled() == 50; }, run_events)) << stuck.stalled();

    // The page query beside them still completes...
    add_named(stuck, "stuck-2");
    runtime->spawn(refresh_torrents(app, 0));
    ASSERT_TRUE(eventually([&] { return page_shows(app, "stuck-2"); }, run_events)) << app.status;

    // ...and so does a switch to another daemon, with its first page.
    runtime->spawn(connect_to(app, other.target(), false));
    ASSERT_TRUE(eventually(
        [&] {
            return app.connection_state == ConnectionState::Connected && page_shows(app, "other-1");
        },
        run_events))
        << app.status;
    const DaemonClient connected = *app.client;

    // Closing ends every call in flight at once: the daemon still holds all fifty when the
    // runtime is gone, and nothing starts after it.
    shutdown_remote_calls();
    runtime.reset();
    EXPECT_EQ(stuck.stalled(), 50u);
    auto late = fetch_status(connected);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "Unknown: Service was not ready: transport error");
}

}  // namespace
}  // namespace quillet::view
