// The detail pane from the user's click to what the pane shows, through the core and the test
// daemon: a file's priority, a new tracker and a new web seed, a web-seed list that did not load,
// and a rename while another tab is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/detail_pane.hpp"
#include "view_fixture.hpp"
#include "widgets/cell_list.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;

// The pane stands alone here, without a main window. What the user does in it becomes a message to
// the core, the core calls the test daemon, and the answer reaches the pane only through
// refresh(). Table and menu actions are sent as messages, as there is no table widget to click.
struct DetailFlowTest : CoreFixture, ::testing::Test, quillet::view::testing::FindsWidgets {
    TestDaemon daemon;
    std::unique_ptr<view::DetailPane> pane;
    std::uint64_t id = 0;

    void SetUp() override {
        view::testing::ensure_application();
        id = daemon.add_torrent(demo_torrent("alpha", 3));
        daemon.with_state([this](DaemonState& s) {
            auto& rec = s.torrents[id];
            // One file starts as skipped (0) and one as normal (4), so a test can tell a changed
            // row from an untouched one.
            for (int priority : {0, 4}) {
                pb::TorrentFile file;
                file.set_path("alpha/f" + std::to_string(priority));
                file.set_priority(priority);
                rec.files.push_back(file);
            }
            pb::TorrentTracker tracker;
            tracker.set_url("udp://old.example:80");
            tracker.set_status("working");
            rec.trackers.push_back(tracker);
        });
        connect(daemon);
        set_language(Language::English);  // the start-up chose one from the environment
        pane = std::make_unique<view::DetailPane>([this](Message m) { send(std::move(m)); });
        pane->resize(1180, 190);
        pane->show();
        // A click in the middle of the table's first row, 12 px below its 30 px header, selects
        // the torrent; the pane shows the details of the selection.
        send(Message::TableEvent{{TableEvent::Click{{100, 30 + 12}, std::nullopt}}});
        refresh();
    }
    // Lets the daemon answer and shows the state, as the runtime does after each message.
    void refresh() {
        // The order matters: settling first puts the daemon's answer into the app, sync() then
        // copies that state into the widgets, and the event loop carries out the layout and
        // painting they asked for.
        settle();
        pane->sync(app);
        QApplication::processEvents();
    }
    // child() searches from here, so it can be used only after SetUp() has made the pane.
    const QObject& widget_root() const override { return *pane; }
};

TEST_F(DetailFlowTest, ClickingASkippedFileMakesItNormal) {
    send(Message::DetailTabSelected{DetailTab::Files});
    refresh();
    view::CellList* list = pane->file_list();
    ASSERT_EQ(pane->currentWidget(), list);
    EXPECT_EQ(list->placed_row(0)[3].text, "skipped");

    // A scroll area gets its mouse events on the viewport, so the click goes there and not to the
    // list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->row_rect(0).center());
    refresh();
    EXPECT_EQ(list->placed_row(0)[3].text, "normal");
    EXPECT_EQ(list->placed_row(1)[3].text, "normal");
    // The daemon's record is checked as well as the text, so a pane that only changed its own row
    // would not pass.
    EXPECT_EQ(
        daemon.with_state([this](DaemonState& s) { return s.torrents[id].files[0].priority(); }),
        4);
}

TEST_F(DetailFlowTest, TypedTrackersAndWebSeedsAreAddedAndShown) {
    send(Message::DetailTabSelected{DetailTab::Trackers});
    refresh();
    const auto entries = [this](const char* name) {
        return pane->findChildren<QWidget*>(QString::fromUtf8(name)).size();
    };
    EXPECT_EQ(entries("tracker_entry"), 1);
    EXPECT_EQ(child<QLabel>("no_web_seeds")->text(), "No web seeds.");

    auto* tracker_input = child<QLineEdit>("tracker_input");
    QTest::keyClicks(tracker_input, QStringLiteral(" https://new.example/announce "));
    // A click on a disabled button does nothing, so the pane is brought up to date with the typed
    // text before the button is pressed.
    pane->sync(app);
    QTest::mouseClick(child<QPushButton>("add_tracker"), Qt::LeftButton);
    refresh();
    EXPECT_EQ(entries("tracker_entry"), 2);
    EXPECT_TRUE(tracker_input->text().isEmpty());

    auto* seed_input = child<QLineEdit>("web_seed_input");
    QTest::keyClicks(seed_input, QStringLiteral("https://mirror.example/alpha.iso"));
    pane->sync(app);
    QTest::mouseClick(child<QPushButton>("add_web_seed"), Qt::LeftButton);
    refresh();
    const auto urls = pane->findChildren<view::ElidedLabel*>(QStringLiteral("web_seed_url"));
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0]->text(), "https://mirror.example/alpha.iso");
    EXPECT_EQ(daemon.with_state([this](DaemonState& s) { return s.torrents[id].web_seeds; }),
              (std::vector<std::string>{"https://mirror.example/alpha.iso"}));
}

TEST_F(DetailFlowTest, AWebSeedListThatDidNotLoadSaysSoAndCannotBeEdited) {
    // The scripted reply serves one call only: the first read of the list fails, and the second
    // one further down gets the daemon's real, empty list.
    daemon.next_reply("GetWebSeeds", Reply::status(grpc::StatusCode::UNAVAILABLE, "busy"));
    send(Message::DetailTabSelected{DetailTab::Trackers});
    refresh();
    auto* failed = child<QLabel>("web_seeds_error");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->text(), "Load failed: Unavailable: busy");
    EXPECT_FALSE(child<QLabel>("no_web_seeds")->isVisible());
    // With an address typed in, an empty input can't be the reason the button is disabled; the
    // failed load is.
    QTest::keyClicks(child<QLineEdit>("web_seed_input"), QStringLiteral("https://m.example/a"));
    pane->sync(app);
    EXPECT_FALSE(child<QPushButton>("add_web_seed")->isEnabled());

    // Choosing the tab again reads the list again.
    send(Message::DetailTabSelected{DetailTab::Trackers});
    refresh();
    EXPECT_FALSE(child<QLabel>("web_seeds_error")->isVisible());
    EXPECT_TRUE(child<QLabel>("no_web_seeds")->isVisible());
    EXPECT_EQ(child<QLabel>("no_web_seeds")->text(), "No web seeds.");
    // Nothing was typed since, so the text entered before the reload is enough to enable the
    // button once the list has loaded.
    EXPECT_TRUE(child<QPushButton>("add_web_seed")->isEnabled());
}

TEST_F(DetailFlowTest, ARenameShowsOnTheFilesTabAndLeavesAnotherTabItsList) {
    // The cases run in turn on the same torrent: the first renames file 0 to alpha/one.txt, and
    // the second renames that one to alpha/two.txt while Trackers is shown.
    const struct {
        DetailTab tab;
        const char* name;
        std::function<void()> expect;
    } cases[] = {
        {DetailTab::Files, "one.txt",
         [this] {
             ASSERT_EQ(pane->currentWidget(), pane->file_list());
             EXPECT_EQ(pane->file_list()->placed_row(0)[0].text, "alpha/one.txt");
         }},
        {DetailTab::Trackers, "two.txt",
         [this] {
             // The one tracker from SetUp() is still listed, so the file list that came with the
             // rename did not replace this tab's content.
             EXPECT_EQ(pane->findChildren<QWidget*>(QStringLiteral("tracker_entry")).size(), 1);
         }},
    };
    for (const auto& c : cases) {
        send(Message::DetailTabSelected{c.tab});
        refresh();
        // The menu is opened on the first row before its action is sent, as the action applies to
        // the row the menu belongs to.
        send(Message::TableEvent{{TableEvent::ContextMenu{{20, 30 + 12}}}});
        send(Message::ContextMenuAction{RowAction::RenameFile});
        refresh();
        send(Message::RenameFileSelected{0});
        send(Message::RenameNameChanged{c.name});
        send(Message::RenameSubmitted{});
        refresh();
        // The daemon's path is checked before the pane, so a rename that never happened isn't
        // taken for a display error. Only the last part of the path is given; the folder alpha/
        // stays.
        ASSERT_EQ(
            daemon.with_state([this](DaemonState& s) { return s.torrents[id].files[0].path(); }),
            std::string("alpha/") + c.name);
        c.expect();
    }
}

}  // namespace
}  // namespace quillet::testing
