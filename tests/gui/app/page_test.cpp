// Page queries against the test daemon: the visible window, search debounce, filters, results.
#include <gtest/gtest.h>

#include <set>

#include "app/handlers.hpp"
#include "app/layout.hpp"
#include "core_fixture.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

// Joins the app and its runtime with a daemon that records requests. send() applies a message at
// once, while the query it starts waits until settle(), run_work() or run_next() runs it, so a
// test can look at the state between the two.
struct PageTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    // The ListTorrents requests the daemon received, in order.
    std::vector<quillet::v1::ListTorrentsRequest> page_requests() const {
        return page_requests_of(daemon);
    }

    // A positive distance moves down the list. The app limits the result to the scroll range, so
    // ±1e9 serves as End and Home.
    void scroll_by(float dy) { send(Message::TableEvent{{TableEvent::ScrollBy{dy}}}); }
};

TEST_F(PageTest, TheLoadedWindowFollowsTheScrollPosition) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    EXPECT_EQ(app.status, "1000 torrents (1-100)");
    EXPECT_EQ(page_requests().back().limit(), 100u);

    scroll_by(2400);  // row 100 is the first visible one
    EXPECT_EQ(app.scroll_y, 2400);
    settle();
    // The query starts five rows above the first visible one: 2400 / 24 = 100, minus 5 is 95.
    EXPECT_EQ(page_requests().back().offset(), 95u);
    EXPECT_EQ(app.page_offset, 95u);
    // The range in the status counts from one, so offset 95 with 100 rows reads 96-195.
    EXPECT_EQ(app.status, "1000 torrents (96-195)");

    const std::size_t queries = page_requests().size();
    // The position becomes 3120, which is row 130. The window needed is 64 rows, 130..193, and the
    // page holds 95..194, so no query may go out.
    scroll_by(24 * 30);  // rows 130..193 are still loaded
    settle();
    EXPECT_EQ(page_requests().size(), queries);

    scroll_by(1e9);
    EXPECT_EQ(app.scroll_y, 1000 * 24 - 430);
    settle();
    EXPECT_EQ(page_requests().back().offset(), 977u);  // first visible row 982 minus 5
    scroll_by(-1e9);
    EXPECT_EQ(app.scroll_y, 0);
}

TEST_F(PageTest, AQueryOverlappingAListResetEndsInOneLoadedPage) {
    daemon.add_demo_torrents(300);
    connect(daemon);
    const std::size_t queries = page_requests().size();
    // Two quick filter changes: each resets the list and queries while the other is on its way.
    send(Message::LabelFilterSelected{""});
    // Choosing the same label again still counts as a change, so this outdates the first query
    // before its result has come back.
    send(Message::LabelFilterSelected{""});
    // run_work() gets a limit of 50 items; using them all would mean that each outdated result
    // starts another query in an endless chain.
    EXPECT_LT(runtime.run_work(50), 50u) << "stale results keep starting queries";
    EXPECT_EQ(page_requests().size(), queries + 2);
    EXPECT_FALSE(app.page_loading);
    EXPECT_EQ(app.page_offset, 0u);
    EXPECT_EQ(app.page.torrents.size(), 100u);
    EXPECT_EQ(app.status, "300 torrents (1-100)");
}

TEST_F(PageTest, OnlyTheLastOfQuickSearchEditsQueries) {
    for (const char* name : {"abc one", "abcd", "xyz"}) {
        daemon.add_torrent(demo_torrent(name, 3));
    }
    connect(daemon);
    const std::size_t queries = page_requests().size();
    // A selection is put in by hand so that the test can see the settled search drop it.
    app.selected_ids = {1};
    app.selected_rows[1] = app.page.torrents[0];

    send(Message::SearchChanged{"a"});
    runtime.advance(50ms);
    send(Message::SearchChanged{"ab"});
    runtime.advance(50ms);
    send(Message::SearchChanged{"abc"});
    // The edits come at 0, 50 and 100 ms and each one restarts the 150 ms wait, so the query is
    // due at 250 ms. This stops at 249 ms, and the single millisecond further down crosses the
    // limit.
    runtime.advance(149ms);
    settle();
    EXPECT_EQ(page_requests().size(), queries) << "no query before the last edit settles";
    runtime.advance(1ms);
    // Checked before settle(): the selection goes when the wait ends, not when the new page
    // arrives.
    EXPECT_TRUE(app.selected_ids.empty());
    settle();
    ASSERT_EQ(page_requests().size(), queries + 1);
    EXPECT_EQ(page_requests().back().search(), "abc");
    EXPECT_EQ(app.status, "2 matching torrents (1-2)");

    // A blank search is no search in the status line, Unicode white space included.
    for (const char* blank : {"  ", "\u00a0", "\t\u3000\u2028"}) {
        send(Message::SearchChanged{blank});
        runtime.advance(150ms);
        settle();
        EXPECT_EQ(page_requests().back().search(), blank) << "sent as typed";
        EXPECT_EQ(app.status.find("matching"), std::string::npos) << app.status;
    }
}

TEST_F(PageTest, AStateFilterQueriesTheLoadedRowsThenTheTop) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    scroll_by(305 * 24);
    settle();
    ASSERT_EQ(app.page_offset, 300u);
    const std::size_t before = page_requests().size();

    // The filter moves the scroll position to the top but first asks for the offset already
    // loaded, 300. When that result arrives, row 0 lies outside the loaded window, and a second
    // query for offset 0 follows.
    send(Message::StateFilterSelected{TorrentState::Paused});
    EXPECT_EQ(app.scroll_y, 0);
    settle();
    const auto requests = page_requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].offset(), 300u);
    // Paused travels as 5 on the wire; the 0 expected at the end of this test means that no state
    // filter is sent.
    EXPECT_EQ(requests[before].state(), 5);
    EXPECT_EQ(requests[before + 1].offset(), 0u);
    EXPECT_EQ(app.page_offset, 0u);
    EXPECT_LT(app.page.total, 1000u);
    for (const Torrent& row : app.page.torrents) {
        EXPECT_EQ(row.state, TorrentState::Paused);
    }

    send(Message::LabelFilterSelected{"movies"});
    // Choosing a label drops the state filter, so the next query carries the label alone.
    EXPECT_FALSE(app.state_filter.has_value());
    settle();
    EXPECT_EQ(page_requests().back().label(), "movies");
    EXPECT_EQ(page_requests().back().state(), 0);
}

TEST_F(PageTest, AFirstRowBeyondTheTotalClampsAndQueriesAgain) {
    daemon.add_demo_torrents(150);
    connect(daemon);
    app.scroll_y = 140 * 24;
    // The handler is called directly because scrolling could not reach such a row: 150 rows end at
    // pixel 3170, and even the position set above, 3360, lies past that.
    Task query = refresh_torrents(app, 5'000'000'000ULL);
    runtime.spawn(std::move(query));
    // Only the first query runs here. settle() would also run the follow-up query and hide the
    // state in between, which the next checks are about.
    runtime.run_next();
    EXPECT_EQ(page_requests().back().offset(), 4294967295u) << "the request offset is clamped";
    EXPECT_EQ(app.page_offset, 5'000'000'000ULL) << "the result keeps the unclamped row";
    EXPECT_EQ(app.status, "150 torrents") << "no range that ends before it starts";
    EXPECT_EQ(app.scroll_y, 150 * 24 - 430);
    settle();
    EXPECT_EQ(app.page_offset, 127u);  // first visible row (3170 / 24 = 132) minus 5
}

// A daemon whose total says more rows are there than its pages hold (counting while torrents
// go, or a wrong count) is asked for that window again at the next tick, not at once.
TEST_F(PageTest, APageShortOfItsTotalIsAskedForAgainAtTheNextTick) {
    daemon.add_demo_torrents(100);
    daemon.with_state([](DaemonState& state) { state.listed_total = 105; });
    connect(daemon);
    EXPECT_EQ(app.status, "105 torrents (1-100)");

    const std::size_t before = page_requests().size();
    scroll_by(1e9);  // End: the last page, from row 82, holds 18 rows where the total says 23
    EXPECT_LT(runtime.run_work(50), 50u) << "a short page is asked for again without end";
    // One query only: the rows 100..104 that the total promises are still missing after it, and
    // asking at once would bring the same short page again.
    ASSERT_EQ(page_requests().size(), before + 1);
    EXPECT_EQ(page_requests().back().offset(), 82u);
    EXPECT_EQ(app.status, "105 torrents (83-100)");
    // One pixel up and back: 2089 / 24 and 2090 / 24 both give row 87, so the window still starts
    // at 82 and counts as already asked for.
    scroll_by(-1);
    scroll_by(1);
    settle();
    EXPECT_EQ(page_requests().size(), before + 1) << "the same window, not before the tick";

    // One second brings the next tick, which allows the same window a single further query, again
    // answered short.
    runtime.advance(1s);
    EXPECT_LT(runtime.run_work(50), 50u);
    ASSERT_EQ(page_requests().size(), before + 2);
    EXPECT_EQ(page_requests().back().offset(), 82u);

    // Another window is the user's asking, and goes out at once.
    scroll_by(-1e9);
    settle();
    ASSERT_EQ(page_requests().size(), before + 3);
    EXPECT_EQ(page_requests().back().offset(), 0u);
}

// Totals and rows that do not add up are shown as they can be: a range that never ends before it
// starts, a total of at least the rows shown, and each id once.
TEST_F(PageTest, PagesThatDoNotAddUpAreReadAsTheyAre) {
    // The first three values set up the daemon: how many torrents it has, the total it claims (its
    // own count when empty) and how often it lists each row. The others are what the app must
    // show.
    struct Case {
        const char* what;
        std::size_t torrents;
        std::optional<std::uint32_t> total;
        std::size_t copies;
        std::size_t rows;
        std::uint32_t shown_total;
        std::string status;
    };
    // The shown total is the larger of the claimed total and the rows left once repeated ids are
    // dropped. A claim of 7 over 40 rows shows 40; one id listed 100 times with a claim of 100
    // keeps a single row, total 100 and the range 1-1.
    const Case cases[] = {
        {"the largest total", 3, 4294967295u, 1, 3, 4294967295u, "4294967295 torrents (1-3)"},
        {"a total of 0 over 100 rows", 100, 0u, 1, 100, 100, "100 torrents (1-100)"},
        {"a total below the rows", 40, 7u, 1, 40, 40, "40 torrents (1-40)"},
        {"one id on every row", 1, 100u, 100, 1, 100, "100 torrents (1-1)"},
        {"each id twice", 30, std::nullopt, 2, 30, 30, "30 torrents (1-30)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own daemon, but the app is the same one throughout, so connecting must
        // also replace the page left by the case before.
        TestDaemon hostile;
        hostile.add_demo_torrents(c.torrents);
        hostile.with_state([&c](DaemonState& state) {
            state.listed_total = c.total;
            state.listed_copies = c.copies;
        });
        connect(hostile);
        EXPECT_LT(runtime.run_work(50), 50u);
        EXPECT_EQ(app.page.torrents.size(), c.rows);
        EXPECT_EQ(app.page.total, c.shown_total);
        EXPECT_EQ(app.status, c.status);
        std::set<std::uint64_t> ids;
        for (const Torrent& row : app.page.torrents) {
            // insert() reports false in second when the id is already in the set, which would mean
            // a repeated row.
            EXPECT_TRUE(ids.insert(row.id).second) << "id " << row.id << " shown twice";
        }
    }

    // The end of the largest total: an empty last page gives no range at all.
    TestDaemon hostile;
    hostile.add_demo_torrents(3);
    hostile.with_state([](DaemonState& state) { state.listed_total = 4294967295u; });
    connect(hostile);
    scroll_by(1e12);
    EXPECT_LT(runtime.run_work(50), 50u);
    EXPECT_GT(page_requests_of(hostile).back().offset(), 4294967000u);
    // The daemon has three torrents, so a page near the end of the claimed total holds no row. The
    // total stays in the status and the range is left out.
    EXPECT_TRUE(app.page.torrents.empty());
    EXPECT_EQ(app.status, "4294967295 torrents");
}

// No daemon takes part: the query is built but never run, and results are handed to the app as
// messages. The generation in a result decides whether it belongs to the current query.
TEST(PageResultTest, StaleResultsChangeNothingAndSelectedCopiesRefresh) {
    CoreFixture f;
    App& app = f.app;
    app.client = unconnected_client();
    Torrent kept;
    kept.id = 7;
    kept.name = "old copy";
    Torrent on_page = kept;
    on_page.id = 2;
    // Id 2 will be on the page that arrives and id 7 will not, which separates the copies that
    // refresh from those that stay.
    app.selected_ids = {2, 7};
    app.selected_rows = {{2, on_page}, {7, kept}};

    Task query = refresh_torrents(app, 0);
    ASSERT_EQ(query.size(), 1u);
    EXPECT_TRUE(app.page_loading);
    const std::uint64_t generation = app.page_generation;

    ListTorrentsResponse page;
    page.total = 2;
    page.torrents.resize(2);
    page.torrents[0].id = 1;
    page.torrents[1].id = 2;
    page.torrents[1].name = "fresh";
    EXPECT_TRUE(app.update(Message::TorrentsLoaded{generation - 1, 0, page, app.connection_epoch})
                    .is_none())
        << "the current query is still on its way: its own result reruns the window rule";
    EXPECT_TRUE(app.page_loading);
    // Once a reset has dropped the query on its way, a stale result lets the window rule query.
    ++app.page_generation;
    // With no query marked as on its way, the window rule may start one, so the same stale message
    // now returns work. Its rows are still not stored, as the total of 0 shows.
    app.page_loading = false;
    EXPECT_FALSE(app.update(Message::TorrentsLoaded{generation - 1, 0, page, app.connection_epoch})
                     .is_none());
    EXPECT_EQ(app.page.total, 0u);
    app.update(
        Message::TorrentsLoaded{generation - 1, 0, fail("Unavailable: old"), app.connection_epoch});
    EXPECT_TRUE(app.client.has_value()) << "a stale failure is no lost connection";

    app.page_loading = true;
    // Read again because the generation has moved on since the first query; a result carrying the
    // earlier number would count as stale.
    const std::uint64_t current = app.page_generation;
    app.update(Message::TorrentsLoaded{current, 0, page, app.connection_epoch});
    EXPECT_EQ(app.selected_rows.at(2).name, "fresh");
    EXPECT_EQ(app.selected_rows.at(7).name, "old copy");
    EXPECT_EQ(app.status, "2 torrents (1-2)");
    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
}

TEST(TableBodyTest, TheBodyAndTheWidthAreWhatTheTableReports) {
    struct Case {
        float reported;
        float height;
        std::uint64_t visible;
        std::uint64_t fit;
    };
    // A row is 24 high and only whole rows fit: 575 gives 23 and 2000 gives 83, with at least 1
    // even for an empty body. The visible count is two more, 85 for 2000, but not below 64. A
    // negative height is read as 0.
    const Case cases[] = {
        {576, 576, 64, 24},
        {575, 575, 64, 23},
        {2000, 2000, 85, 83},
        {2970, 2970, 125, 123},
        {1e9f, 1e9f, 41666668, 41666666},
        {-3, 0, 64, 1},
    };
    for (const Case& c : cases) {
        TestPlatform platform;
        App app(platform);
        app.page.total = 100;
        EXPECT_EQ(table_body_height(app), 430) << "the default window's until the table reports";
        // 2400 is the full height of 100 rows and so past the end for any body with a height. The
        // report must pull it back, for example to 2400 - 576 = 1824.
        app.scroll_y = 2400;
        app.update(Message::TableEvent{{TableEvent::BodyResized{c.reported}}});
        EXPECT_EQ(table_body_height(app), c.height);
        EXPECT_EQ(visible_row_count(app), c.visible) << c.reported;
        EXPECT_EQ(rows_that_fit(app), c.fit) << c.reported;
        EXPECT_EQ(max_scroll_y(app), std::max(0.0f, 2400 - c.height));
        EXPECT_EQ(app.scroll_y, max_scroll_y(app)) << "the offset stays inside the new range";
    }

    // The width is the table's own, whatever the window and the sidebar around it.
    const struct {
        float reported;
        float width;
    } widths[] = {{1224, 1224}, {1384, 1384}, {-5, 0}};
    for (const auto& c : widths) {
        TestPlatform platform;
        App app(platform);
        // Neither value is the default, so a width worked out from the window or the sidebar would
        // differ from the 1224 expected before the first report.
        app.window_size = Size{1000, 400};
        app.sidebar_collapsed = true;
        EXPECT_EQ(table_width(app), 1224) << "the default window's until the table reports";
        app.update(Message::TableEvent{{TableEvent::BodyResized{576, c.reported}}});
        EXPECT_EQ(table_width(app), c.width);
        EXPECT_EQ(table_body_height(app), 576);
    }
}

}  // namespace
}  // namespace quillet::testing
