// A daemon that goes away under a connected window, at the window's real size and in both
// languages: in none of the seconds that follow does the table say the daemon has no torrents.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "first_minutes_fixture.hpp"

namespace quillet::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(BothLanguages, FirstMinutesTest,
                         ::testing::Values(Language::Hungarian, Language::English), language_name);

}  // namespace

// Connected to a daemon with that many torrents, which then goes away: in none of the seconds
// that follow does the table read "No torrents yet".
void FirstMinutesTest::daemon_goes_down(int torrents) {
    auto daemon = std::make_unique<TestDaemon>();
    for (int i = 0; i < torrents; ++i) {
        daemon->add_torrent(demo_torrent("t" + std::to_string(i), 4));
    }
    connect(*daemon);
    open_window();
    ASSERT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_EQ(hint(), torrents == 0
                          ? std::string(tr("No torrents yet; add a .torrent from the toolbar"))
                          : std::string());

    daemon.reset();
    for (int second = 0; second < 5; ++second) {
        run_seconds(1);
        EXPECT_NE(hint(), tr("No torrents yet; add a .torrent from the toolbar")) << second;
        if (table().frame().total == 0) {
            EXPECT_EQ(hint(), tr("Not connected")) << second;
        }
    }
    EXPECT_FALSE(app.client.has_value());
    // The retries make the lost transport again on the same client and keep the list, as the
    // same daemon may answer again; the status line says the connection is being made again.
    EXPECT_EQ(table().frame().total, static_cast<std::uint64_t>(torrents));
    EXPECT_EQ(app.connection_state, ConnectionState::Reconnecting);
    if (torrents == 0) {
        EXPECT_EQ(hint(), tr("Not connected"));
        EXPECT_TRUE(hint_drawn());
    }
}

TEST_P(FirstMinutesTest, ADaemonWithoutTorrentsThatGoesDownIsNotConnected) {
    daemon_goes_down(0);
}

TEST_P(FirstMinutesTest, ADaemonWithTorrentsThatGoesDownIsNotConnected) {
    daemon_goes_down(3);
}

}  // namespace quillet::testing
