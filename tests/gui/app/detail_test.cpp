// The detail pane's data flow against the test daemon: tab loads, late answers, file priorities,
// trackers, web seeds and the daemon's totals.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>

#include "app/detail.hpp"
#include "app/handlers.hpp"
#include "core_fixture.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;

// Drives the detail pane of a headless client against a test daemon, and checks both the calls the
// daemon received and what the pane then holds. Each fixture test starts connected, with the
// torrents alpha (a) and beta (b) on the first page. Sending a message may queue work; settle()
// runs it and delivers the answers, while take_work() takes it out of the queue so that a test can
// deliver an answer late. Clearing the daemon's calls before a step makes the next check cover
// that step alone.
struct DetailTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;
    std::uint64_t a = 0;
    std::uint64_t b = 0;

    void SetUp() override {
        // The tests rely on this order: alpha is row 0 and beta is row 1.
        a = daemon.add_torrent(demo_torrent("alpha", 3));
        b = daemon.add_torrent(demo_torrent("beta", 3));
        daemon.with_state([this](DaemonState& s) {
            for (std::uint64_t id : {a, b}) {
                auto& rec = s.torrents[id];
                const std::string name = rec.torrent.name();
                // Each priority from 0 to 7 occurs once, and a path is named after the priority,
                // not the index: index 3 is "f1". Both torrents' first file ends in "/f0", so only
                // the torrent's name tells the two lists apart.
                for (int priority : {0, 4, 7, 1, 2, 3, 5, 6}) {
                    pb::TorrentFile file;
                    file.set_path(name + "/f" + std::to_string(priority));
                    file.set_priority(priority);
                    rec.files.push_back(file);
                }
                pb::TorrentTracker tracker;
                tracker.set_url("udp://" + name + ".example:80");
                rec.trackers.push_back(tracker);
                rec.web_seeds = {"https://seed.example/" + name};
            }
        });
        connect(daemon);
        // A failed connection shows up here as a missing page. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_EQ(app.page.torrents.size(), 2u);
    }

    // Aims at the middle of a row: 30 down to the first row, 24 for each row and 12 for half of
    // one. Row 0 is clicked at y = 42 and row 1 at y = 66, so a change of the table's layout must
    // be followed here.
    void click_row(std::uint64_t index) {
        send(
            Message::TableEvent{{TableEvent::Click{{100, 30 + index * 24.0f + 12}, std::nullopt}}});
    }
    void select_tab(DetailTab tab) { send(Message::DetailTabSelected{tab}); }
    // Null when there is no data and also when the data is another tab's list, so a non-null
    // result proves that a file list is held. The pointer leads into app.work.detail: call this
    // again after a message or settle() rather than keeping it.
    const std::vector<TorrentFile>* shown_files() const {
        if (!app.work.detail) {
            return nullptr;
        }
        const auto* files = std::get_if<DetailData::Files>(&app.work.detail->lists);
        return files ? &files->files : nullptr;
    }
    // Hides the free calls_of(daemon, method) inside the fixture's tests, which therefore pass the
    // method name alone.
    std::vector<RecordedCall> calls_of(const std::string& method) const {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : daemon.calls()) {
            if (call.method == method) {
                found.push_back(call);
            }
        }
        return found;
    }
};

TEST_F(DetailTest, EachTabLoadsItsOwnDataForTheOneSelectedTorrent) {
    click_row(0);
    daemon.clear_calls();
    // The calls are compared as an exact sequence, so Trackers must ask for the trackers before
    // the web seeds. Activity comes after Stats, so the check below the loop also shows that the
    // daemon's totals outlive a change of tab.
    const std::pair<DetailTab, std::vector<std::string>> cases[] = {
        {DetailTab::General, {}},
        {DetailTab::Files, {"GetTorrentFiles"}},
        {DetailTab::Peers, {"GetTorrentPeers"}},
        {DetailTab::Trackers, {"GetTorrentTrackers", "GetWebSeeds"}},
        {DetailTab::Stats, {"GetStats"}},
        {DetailTab::Activity, {}},
    };
    for (const auto& [tab, methods] : cases) {
        daemon.clear_calls();
        select_tab(tab);
        // Checked before settle(): choosing a tab drops the previous tab's data at once, without
        // waiting for the new answer.
        EXPECT_FALSE(app.work.detail) << static_cast<int>(tab);
        settle();
        EXPECT_EQ(daemon.call_methods(), methods) << static_cast<int>(tab);
        // Holds for General and Activity too: the pane keeps its torrent even when a tab loads
        // nothing.
        EXPECT_EQ(app.work.detail_id, a);
    }
    // The Stats tab got the daemon's own counts of its torrents.
    ASSERT_TRUE(app.work.stats);
    EXPECT_EQ(app.work.stats->torrent_count, 2u);

    // With two torrents selected the Files tab clears the data and loads nothing.
    select_tab(DetailTab::Files);
    settle();
    ASSERT_TRUE(shown_files());
    // The event click_row sends says nothing about Ctrl; this key message does, and makes the next
    // click add beta to the selection instead of replacing alpha.
    send(Message::KeyPressed{NamedKey::Control, kCtrlModifier});
    click_row(1);
    ASSERT_EQ(app.selected_ids.size(), 2u);
    daemon.clear_calls();
    select_tab(DetailTab::Files);
    settle();
    EXPECT_FALSE(app.work.detail);
    EXPECT_TRUE(daemon.call_methods().empty());
}

TEST_F(DetailTest, EveryChangeOfTheSingleSelectionLoadsTheShownTabOnce) {
    select_tab(DetailTab::Files);
    settle();
    const auto right_click = [this](std::uint64_t index) {
        // Right of where the rows are clicked, so the menu it opens lies beside those clicks.
        send(Message::TableEvent{{TableEvent::ContextMenu{{700, 30 + index * 24.0f + 12}}}});
    };
    const auto press = [this](Key key, std::uint32_t modifiers = 0) {
        // Captures the key and modifiers by value, because the closure runs in the loop below,
        // long after press has returned.
        return [this, key, modifiers] { send(Message::KeyPressed{key, modifiers}); };
    };
    // The steps form a chain, each starting from the selection the one before it left, so they
    // can't be reordered freely. Ctrl+A selects both rows and so shows no files; ArrowDown then
    // makes b, the last row, the single selection; Escape clears it and Home picks a.
    const struct {
        const char* what;
        std::function<void()> change;
        std::optional<std::uint64_t> shown;  // whose files the pane then shows; none: no files
    } steps[] = {
        {"a right click", [&] { right_click(1); }, b},
        {"a right click on another row", [&] { right_click(0); }, a},
        {"a plain click", [&] { click_row(1); }, b},
        {"Ctrl+A", press(std::string("a"), kCtrlModifier), std::nullopt},
        {"a cursor key", press(NamedKey::ArrowDown), b},
        {"Escape", press(NamedKey::Escape), std::nullopt},
        {"Home", press(NamedKey::Home), a},
    };
    for (const auto& step : steps) {
        daemon.clear_calls();
        step.change();
        settle();
        if (step.shown) {
            // The exact list also catches a change that loads twice, which would leave two
            // entries.
            EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetTorrentFiles"}))
                << step.what;
            ASSERT_TRUE(shown_files()) << step.what;
            EXPECT_EQ(shown_files()->front().path,
                      (*step.shown == a ? "alpha" : "beta") + std::string("/f0"))
                << step.what;
        } else {
            EXPECT_TRUE(daemon.call_methods().empty()) << step.what;
            EXPECT_FALSE(app.work.detail) << step.what;
        }
    }
}

TEST_F(DetailTest, LateAnswersForAnotherTorrentOrTabAreDropped) {
    // With nothing selected yet, the tab alone queues no load, so the click on alpha leaves
    // exactly one piece of work to hold back.
    select_tab(DetailTab::Files);
    click_row(0);
    auto late_a = runtime.take_work();
    ASSERT_EQ(late_a.size(), 1u);
    // Alpha's load is out of the queue by now, so settle() runs only what this click on beta
    // queued.
    click_row(1);
    settle();
    ASSERT_TRUE(shown_files());
    EXPECT_EQ(shown_files()->front().path, "beta/f0");
    runtime.run(late_a.front());  // alpha's files after beta was clicked
    EXPECT_EQ(shown_files()->front().path, "beta/f0");

    // A failure for alpha is dropped as well, and so is a list for a tab no longer shown.
    send(Message::DetailLoadFailed{a, DetailList::Files, "late", false, app.connection_epoch});
    // The failure carries the current epoch and the shown tab's list; the torrent id alone makes
    // it out of date.
    EXPECT_FALSE(app.work.detail_error);
    select_tab(DetailTab::Peers);
    send(Message::DetailLoaded{b, DetailData{DetailData::Files{}}, false, app.connection_epoch});
    // Here the torrent and the epoch are right, and only the kind of list is wrong: files while
    // Peers is shown.
    EXPECT_FALSE(app.work.detail);
    settle();
    ASSERT_TRUE(app.work.detail);
    EXPECT_EQ(app.work.detail->list(), DetailList::Peers);

    // A failed load of the current tab replaces the data with its text.
    daemon.next_reply("GetTorrentPeers", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
    // Choosing the tab that is already shown loads it again, which is how the prepared failure is
    // met.
    select_tab(DetailTab::Peers);
    settle();
    EXPECT_FALSE(app.work.detail);
    EXPECT_EQ(app.work.detail_error, "Unavailable: gone");
}

TEST_F(DetailTest, CursorKeysLoadTheTabOfTheTorrentTheyReach) {
    select_tab(DetailTab::Files);
    click_row(0);
    settle();
    send(Message::KeyPressed{NamedKey::ArrowDown, 0});
    settle();
    // The cursor key replaces the selection: alpha is no longer in it, so the pane again has one
    // torrent to show.
    ASSERT_EQ(app.selected_ids, std::set<std::uint64_t>{b});
    EXPECT_EQ(app.work.detail_id, b);
    ASSERT_TRUE(shown_files());
    EXPECT_EQ(shown_files()->front().path, "beta/f0");
}

TEST_F(DetailTest, AClickCyclesOneFilesPriorityAndSendsEveryFile) {
    select_tab(DetailTab::Files);
    click_row(0);
    settle();
    ASSERT_TRUE(shown_files());
    // Files hold 0, 4, 7, 1, 2, 3, 5, 6: skipped -> normal, high -> skipped, other -> high.
    const std::int32_t next[] = {4, 7, 0, 7, 7, 7, 0, 0};
    for (std::size_t index = 0; index < 8; ++index) {
        daemon.clear_calls();
        // Copied before the click, because the click changes the list on screen at once.
        const std::vector<std::int32_t> before = collect_file_priorities(*shown_files());
        send(Message::FilePriorityClicked{index});
        settle();
        const auto sent = calls_of("SetFilePriorities");
        ASSERT_EQ(sent.size(), 1u) << index;
        const auto request = sent[0].as<pb::SetFilePrioritiesRequest>();
        EXPECT_EQ(request.id(), a);
        std::vector<std::int32_t> expected = before;
        // Only the clicked file changes. By this table 5 and 6 count as high like 7 and go to 0,
        // while 1, 2 and 3 go to 7: index 6 holds 5 and becomes 0, index 3 holds 1 and becomes 7.
        expected[index] = next[index];
        // The request carries all eight priorities, so the unchanged files must go out with the
        // values they had.
        EXPECT_EQ(
            std::vector<std::int32_t>(request.priorities().begin(), request.priorities().end()),
            expected)
            << index;
        // The daemon's answer is the list shown; restore the file for the next case.
        EXPECT_EQ(collect_file_priorities(*shown_files()), expected);
        daemon.with_state(
            [&](DaemonState& s) { s.torrents[a].files[index].set_priority(before[index]); });
        // Restores the client's side to match the daemon's record, reset just above. The message
        // names the shown torrent, list and epoch, otherwise it would be dropped as late.
        // shown_files() gives a const list, so the lambda edits a copy.
        send(Message::DetailLoaded{a, DetailData{DetailData::Files{[&] {
                                       auto files = *shown_files();
                                       files[index].priority = before[index];
                                       return files;
                                   }()}},
                                   false, app.connection_epoch});
    }

    // An index outside the list sends nothing.
    daemon.clear_calls();
    // The eight files have the indexes 0 to 7, so 8 is the first one past the end.
    send(Message::FilePriorityClicked{8});
    settle();
    EXPECT_TRUE(daemon.call_methods().empty());

    // A refused change keeps the list on screen and tells the daemon's error.
    daemon.next_reply("SetFilePriorities",
                      Reply::status(grpc::StatusCode::INVALID_ARGUMENT, "disk is read-only"));
    send(Message::FilePriorityClicked{0});
    settle();
    ASSERT_TRUE(shown_files());
    EXPECT_EQ(shown_files()->size(), 8u);
    // A refused change is told in the notice only. An error in the pane is for a failed load,
    // which takes the list away.
    EXPECT_FALSE(app.work.detail_error);
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text,
              "File priorities of #1 not changed: InvalidArgument: disk is read-only");
}

// Starts a remote work whose call the daemon may hold; its message waits for the test.
std::future<Message> start_work(const Task::Perform& work) {
    // Shared, so that the promise lives until the answer comes, after this function has returned,
    // and so that the callback stays copyable, which it would not be with a std::promise captured
    // by value.
    auto promise = std::make_shared<std::promise<Message>>();
    std::future<Message> message = promise->get_future();
    // The message goes into the future and not to the app, so the test decides when it is
    // delivered. The callback may run only once, as a second set_value throws.
    work.start([promise](Message m) { promise->set_value(std::move(m)); });
    return message;
}

TEST_F(DetailTest, ClicksMadeWhileAChangeIsOnItsWayBuildOnItAndGoOutInOrder) {
    select_tab(DetailTab::Files);
    click_row(0);
    settle();
    ASSERT_TRUE(shown_files());
    // Reads the daemon's own record, to be compared with what the client shows.
    const auto daemon_priorities = [this] {
        return daemon.with_state([this](DaemonState& s) {
            std::vector<std::int32_t> out;
            for (const auto& file : s.torrents[a].files) {
                out.push_back(file.priority());
            }
            return out;
        });
    };
    // Gives one list for each request since the last clear_calls(), in order, so it shows both
    // what was sent and how many clicks shared a request.
    const auto sent_priorities = [this] {
        std::vector<std::vector<std::int32_t>> out;
        for (const RecordedCall& call : calls_of("SetFilePriorities")) {
            const auto request = call.as<pb::SetFilePrioritiesRequest>();
            out.emplace_back(request.priorities().begin(), request.priorities().end());
        }
        return out;
    };
    daemon.clear_calls();
    // Files hold 0, 4, 7, 1, 2, 3, 5, 6. The first change is held by the daemon.
    daemon.next_reply("SetFilePriorities", Reply::stall());
    send(Message::FilePriorityClicked{0});
    // No work has run yet: the click itself turned index 0 from 0 to 4 on screen.
    EXPECT_EQ(collect_file_priorities(*shown_files()),
              (std::vector<std::int32_t>{4, 4, 7, 1, 2, 3, 5, 6}));
    std::vector<Task::Perform> first = runtime.take_work();
    ASSERT_EQ(first.size(), 1u);
    std::future<Message> held = start_work(first[0]);
    // Two calls, because a change is sent after a GetStats. The second is the held
    // SetFilePriorities, so from here on the change is known to be on its way.
    ASSERT_TRUE(daemon.wait_for_calls(2));

    // Two more clicks while it is on its way: each builds on the list on screen; none is sent yet.
    send(Message::FilePriorityClicked{1});
    send(Message::FilePriorityClicked{2});
    // Index 1 went from 4 to 7 and index 2 from 7 to 0, on top of the first click's 4 at index 0.
    EXPECT_EQ(collect_file_priorities(*shown_files()),
              (std::vector<std::int32_t>{4, 7, 0, 1, 2, 3, 5, 6}));
    // One change is on its way at a time; later clicks wait in the app's state and not as queued
    // work.
    EXPECT_TRUE(runtime.queued_work().empty());
    // A list read meanwhile would bring back the old priorities: it is not applied.
    send(Message::DetailLoaded{a, DetailData{DetailData::Files{{}}}, false, app.connection_epoch});
    // The list sent above is empty, so applying it would have left no files here.
    EXPECT_EQ(shown_files()->size(), 8u);

    // Must come before held.get(), which blocks until the daemon has answered the call.
    daemon.release_stalled();
    send(held.get());
    // The first answer is not shown (a later change follows); the clicks go out together.
    EXPECT_EQ(collect_file_priorities(*shown_files()),
              (std::vector<std::int32_t>{4, 7, 0, 1, 2, 3, 5, 6}));
    settle();
    // Three clicks make two requests: the two that waited are covered by one list, the latest on
    // screen.
    EXPECT_EQ(sent_priorities(), (std::vector<std::vector<std::int32_t>>{
                                     {4, 4, 7, 1, 2, 3, 5, 6}, {4, 7, 0, 1, 2, 3, 5, 6}}));
    EXPECT_EQ(daemon_priorities(), (std::vector<std::int32_t>{4, 7, 0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(collect_file_priorities(*shown_files()), daemon_priorities());
    EXPECT_TRUE(app.work.file_changes.empty());

    // A refused change is told and the list read again, so the screen shows what the daemon
    // holds; with a click waiting, the waiting one goes out instead of the read.
    daemon.clear_calls();
    daemon.next_reply("SetFilePriorities",
                      Reply::status(grpc::StatusCode::FAILED_PRECONDITION, "checking"));
    send(Message::FilePriorityClicked{3});
    // Index 3 holds 1, so the click shows 7 before the daemon has refused anything.
    EXPECT_EQ(shown_files()->at(3).priority, 7);
    settle();
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "File priorities of #1 not changed: FailedPrecondition: checking");
    EXPECT_EQ(daemon.call_methods(),
              (std::vector<std::string>{"GetStats", "SetFilePriorities", "GetTorrentFiles"}));
    // The 1 comes from the list read after the refusal, which replaces the 7 shown by the click.
    EXPECT_EQ(shown_files()->at(3).priority, 1);

    daemon.clear_calls();
    daemon.next_reply("SetFilePriorities",
                      Reply::status(grpc::StatusCode::FAILED_PRECONDITION, "checking"));
    send(Message::FilePriorityClicked{3});
    // Taken out but not run, so that the next click falls between the first change and its
    // refusal.
    std::vector<Task::Perform> refused = runtime.take_work();
    send(Message::FilePriorityClicked{4});
    for (const Task::Perform& work : refused) {
        runtime.run(work);
    }
    settle();
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStats", "SetFilePriorities",
                                                               "GetStats", "SetFilePriorities"}));
    // Index 3 is 7 although its own change was refused: the click on index 4 built on the screen,
    // where index 3 was already 7, and the waiting list carried both.
    EXPECT_EQ(daemon_priorities(), (std::vector<std::int32_t>{4, 7, 0, 7, 7, 3, 5, 6}));
    EXPECT_EQ(collect_file_priorities(*shown_files()), daemon_priorities());
}

TEST_F(DetailTest, TrackersAreAddedTrimmedRemovedAndReloaded) {
    select_tab(DetailTab::Trackers);
    click_row(0);
    settle();

    send(Message::TrackerUrlChanged{"   "});
    send(Message::AddTrackerClicked{});
    EXPECT_TRUE(runtime.queued_work().empty());
    // A refused blank entry stays in the field, while an accepted one is cleared on the click,
    // before the daemon answers.
    EXPECT_EQ(app.tracker_input, "   ");

    // Starts with a no-break space, which is two bytes in UTF-8 and not ASCII white space, so
    // trimming plain spaces and tabs would leave it in the URL.
    send(Message::TrackerUrlChanged{"\u00a0 https://new.example/announce \t"});
    daemon.clear_calls();
    send(Message::AddTrackerClicked{});
    EXPECT_TRUE(app.tracker_input.empty());
    settle();
    ASSERT_EQ(
        daemon.call_methods(),
        (std::vector<std::string>{"GetStats", "AddTracker", "GetTorrentTrackers", "GetWebSeeds"}));
    // Index 1, because index 0 is the GetStats sent ahead of the change.
    EXPECT_EQ(daemon.calls()[1].as<pb::AddTrackerRequest>().url(), "https://new.example/announce");
    const auto* trackers = std::get_if<DetailData::Trackers>(&app.work.detail->lists);
    ASSERT_TRUE(trackers);
    EXPECT_EQ(trackers->trackers.size(), 2u);

    // A refused removal is told as a notice; the list reloads unchanged.
    daemon.next_reply("RemoveTracker", Reply::status(grpc::StatusCode::NOT_FOUND, "no such"));
    send(Message::RemoveTrackerClicked{"udp://nowhere:1"});
    settle();
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "Remove tracker failed: NotFound: no such");
    // Fetched again, because the reload may have replaced the data the earlier pointer led to.
    trackers = std::get_if<DetailData::Trackers>(&app.work.detail->lists);
    ASSERT_TRUE(trackers);
    EXPECT_EQ(trackers->trackers.size(), 2u);
}

TEST_F(DetailTest, WebSeedsAreSavedWholeAndOnlyForTheirOwnTorrent) {
    select_tab(DetailTab::Trackers);
    click_row(0);
    settle();
    EXPECT_EQ(app.work.web_seeds, (std::vector<std::string>{"https://seed.example/alpha"}));

    // An already listed seed still sends the unchanged list.
    daemon.clear_calls();
    send(Message::WebSeedUrlChanged{" https://seed.example/alpha "});
    send(Message::AddWebSeedClicked{});
    settle();
    auto saved = calls_of("SetWebSeeds");
    ASSERT_EQ(saved.size(), 1u);
    // The spaces around the URL are trimmed before comparing; otherwise it would count as new and
    // the list would have two entries.
    EXPECT_EQ(saved[0].as<pb::SetWebSeedsRequest>().urls_size(), 1);
    EXPECT_TRUE(app.web_seed_input.empty());

    // Clicking beta empties the list; until beta's list arrives nothing can be saved, and
    // alpha's late list does not count as beta's.
    click_row(1);
    // Beta's load is held back here, which keeps the pane in the state where its seeds are not
    // known yet.
    auto pending = runtime.take_work();
    EXPECT_TRUE(app.work.web_seeds.empty());
    send(Message::WebSeedsLoaded{a, std::vector<std::string>{"https://seed.example/alpha"},
                                 app.connection_epoch});
    // The late message has the current epoch, so it is refused for its torrent id alone.
    EXPECT_TRUE(app.work.web_seeds.empty());
    daemon.clear_calls();
    send(Message::WebSeedUrlChanged{"https://mirror.example/x"});
    send(Message::AddWebSeedClicked{});
    send(Message::RemoveWebSeedClicked{"https://seed.example/alpha"});
    settle();
    EXPECT_TRUE(calls_of("SetWebSeeds").empty());
    // The URL that could not be saved stays in the field, and the later Add sends it without
    // typing it again.
    EXPECT_EQ(app.web_seed_input, "https://mirror.example/x");
    for (const auto& work : pending) {
        runtime.run(work);
    }
    settle();
    EXPECT_EQ(app.work.web_seeds, (std::vector<std::string>{"https://seed.example/beta"}));

    send(Message::AddWebSeedClicked{});
    settle();
    saved = calls_of("SetWebSeeds");
    ASSERT_EQ(saved.size(), 1u);
    const auto request = saved[0].as<pb::SetWebSeedsRequest>();
    EXPECT_EQ(request.id(), b);
    // The request replaces the whole list, so it must hold beta's existing seed as well as the new
    // one, which goes last.
    EXPECT_EQ(std::vector<std::string>(request.urls().begin(), request.urls().end()),
              (std::vector<std::string>{"https://seed.example/beta", "https://mirror.example/x"}));
    EXPECT_EQ(app.work.web_seeds.size(), 2u);
    // A save answer for alpha arriving now changes nothing.
    send(Message::WebSeedsSaved{a, std::vector<std::string>{}, app.connection_epoch});
    EXPECT_EQ(app.work.web_seeds.size(), 2u);

    // Removing drops every equal entry; a refused save is told and the daemon's list comes back.
    daemon.next_reply("SetWebSeeds", Reply::status(grpc::StatusCode::INVALID_ARGUMENT, "bad"));
    send(Message::RemoveWebSeedClicked{"https://seed.example/beta"});
    // Shown before any answer. After the refusal the two-entry list below has to come from the
    // daemon, since the client had already dropped the seed.
    EXPECT_EQ(app.work.web_seeds, (std::vector<std::string>{"https://mirror.example/x"}));
    settle();
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "Web seeds failed: InvalidArgument: bad");
    EXPECT_EQ(app.work.web_seeds,
              (std::vector<std::string>{"https://seed.example/beta", "https://mirror.example/x"}));
}

TEST_F(DetailTest, AFailedStatsLoadIsToldAndShownUntilTheFirstAnswer) {
    click_row(0);
    daemon.next_reply("GetStats", Reply::status(grpc::StatusCode::UNAVAILABLE, "busy"));
    select_tab(DetailTab::Stats);
    settle();
    EXPECT_FALSE(app.work.stats);
    // With no totals to show yet, the failure appears in the pane as well as in the notice.
    EXPECT_EQ(app.work.detail_error, "Unavailable: busy");
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "Unavailable: busy");
    select_tab(DetailTab::Stats);
    settle();
    ASSERT_TRUE(app.work.stats);
    // Selecting the tab again loads again, and the answer must clear the old error too.
    EXPECT_FALSE(app.work.detail_error);
}

TEST(DetailListFilter, DropWebSeedRemovesEveryMatchAndKeepsTheOrder) {
    std::vector<std::string> urls{"a", "b", "a", "c", "a"};
    // Calls the helper directly, without a daemon. The matches at indexes 0, 2 and 4 cover the
    // first, a middle and the last entry.
    drop_web_seed(urls, "a");
    EXPECT_EQ(urls, (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace quillet::testing
