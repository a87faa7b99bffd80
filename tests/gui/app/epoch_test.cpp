// Answers belong to their connection: two daemons with the same torrent ids, late answers of the
// first after a switch, a daemon restarted on its address, and a client started before its daemon.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <type_traits>
#include <variant>

#include "app/activity.hpp"
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "core_fixture.hpp"
#include "eventually.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/page_frame.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;
using namespace std::chrono_literals;

// Ids 1 to 4 on both daemons; names, labels, files, peers, trackers, totals, hook runs, feeds,
// disks and documents tell them apart, so that any answer of one shows if the other's is taken.
void fill(TestDaemon& daemon, const std::string& tag) {
    const bool first = tag == "first";
    for (std::uint64_t id = 1; id <= 4; ++id) {
        pb::Torrent torrent = demo_torrent(tag + "-" + std::to_string(id), id == 4 ? 5 : 3);
        torrent.set_id(id);
        torrent.set_queue_position(static_cast<std::int32_t>(id));
        daemon.add_torrent(torrent);
    }
    daemon.with_state([&](DaemonState& s) {
        for (auto& [id, record] : s.torrents) {
            for (int priority : {0, 0, 0, 7}) {
                pb::TorrentFile file;
                file.set_path(tag + "/f" + std::to_string(record.files.size()));
                file.set_priority(priority);
                record.files.push_back(file);
            }
            pb::TorrentTracker tracker;
            tracker.set_url("udp://" + tag + ".example:80");
            record.trackers.push_back(tracker);
            pb::TorrentPeer peer;
            peer.set_endpoint(tag + ".peer:6881");
            record.peers.push_back(peer);
        }
        s.stats.set_torrent_count(first ? 3000 : 50);
        s.stats.set_downloaded_bytes(first ? 3000 : 50);
        s.stats.set_uploaded_bytes(first ? 3000 : 50);
        s.stats.set_ratio(first ? 3.0f : 0.5f);
        for (int run = 0; run < (first ? 2 : 1); ++run) {
            pb::HookRun hook_run;
            hook_run.set_command(tag + "-hook-" + std::to_string(run));
            s.hook_runs.push_back(hook_run);
        }
    });
    pb::GetRssStatusResponse feeds;
    for (int feed = 0; feed < (first ? 2 : 1); ++feed) {
        feeds.add_feeds()->set_url("https://" + tag + ".example/feed" + std::to_string(feed));
    }
    daemon.set_canned("GetRssStatus", feeds);
    pb::GetNotificationStatusResponse notify;
    notify.set_pending(first ? 7 : 1);
    daemon.set_canned("GetNotificationStatus", notify);
    pb::GetDisksResponse disks;
    for (int disk = 0; disk < (first ? 2 : 1); ++disk) {
        disks.add_disks()->set_mount("/" + tag + std::to_string(disk));
    }
    daemon.set_canned("GetDisks", disks);
    pb::Label label;
    label.set_name(tag + "-label");
    daemon.add_label(label);
    daemon.set_config("# " + tag + "\n[" + tag + "_only]\nkey = 1\n", 1);
}

// Everything of the state that the window shows or that a later action sends from; the notice
// only `with_notice`.
std::string visible(const App& app, bool with_notice = true) {
    std::ostringstream out;
    out << "status=" << app.status
        << "|notice=" << (with_notice && app.notice ? app.notice->text : "-")
        << "|total=" << app.page.total << "|rows=";
    for (const Torrent& row : app.page.torrents) {
        out << row.id << ":" << row.name << ":" << static_cast<int>(row.state) << ",";
    }
    out << "|selected=";
    for (std::uint64_t id : app.selected_ids) {
        out << id << ",";
    }
    for (const auto& [id, row] : app.selected_rows) {
        out << id << ":" << row.name << ",";
    }
    out << "|focused=" << app.focused_id.value_or(0) << "|detail=" << app.work.detail.has_value();
    if (app.work.detail) {
        std::visit(
            [&](const auto& lists) {
                using Lists = std::decay_t<decltype(lists)>;
                if constexpr (std::is_same_v<Lists, DetailData::Files>) {
                    out << ":" << (lists.files.empty() ? "-" : lists.files[0].path);
                } else if constexpr (std::is_same_v<Lists, DetailData::Peers>) {
                    out << ":" << (lists.peers.empty() ? "-" : lists.peers[0].endpoint);
                } else {
                    out << ":" << (lists.trackers.empty() ? "-" : lists.trackers[0].url);
                }
            },
            app.work.detail->lists);
    }
    out << "|totals=" << (app.work.stats ? app.work.stats->downloaded_bytes : 0) << ","
        << (app.work.stats ? app.work.stats->uploaded_bytes : 0) << ","
        << (app.work.stats ? app.work.stats->ratio : 0)
        << "|detail_id=" << app.work.detail_id.value_or(0)
        << "|detail_error=" << app.work.detail_error.value_or("-")
        << "|stats=" << app.work.stats.has_value() << "|web_seeds=" << app.work.web_seeds.size()
        << "|file_changes=" << app.work.file_changes.size() << "|disks=" << app.disks.size()
        << "|bulk=" << app.work.bulk_in_flight << "|add=" << app.work.add_in_flight
        << "|rename=" << app.work.rename_files.has_value() << app.rename.error.value_or("-")
        << app.work.rename_in_flight
        << "|dialog=" << (app.dialog ? static_cast<int>(*app.dialog) : -1)
        << "|status_known=" << app.daemon_status.has_value();
    const SettingsState& s = app.settings;
    out << "|labels=";
    for (const LabelRow& label : s.labels) {
        out << label.label.name << ",";
    }
    out << "|document=" << s.document << "|revision=" << s.revision
        << "|document_epoch=" << s.document_epoch.value_or(0) << "|settings_notice=" << s.notice
        << "|settings_error=" << s.error.value_or("-") << "|busy=" << s.work.busy
        << s.work.rss_preview.loading << s.work.import_previewing << s.work.import_running
        << "|import=" << s.work.import_preview.has_value() << s.work.import_outcome.has_value()
        << s.work.import_error.value_or("-") << "|rss=" << s.work.rss_preview.feed.has_value()
        << s.work.rss_preview.error.value_or("-") << s.rss_status.size()
        << "|auto_add=" << s.auto_add_status.size() << "|hooks=" << s.hook_runs.size()
        << "|notify=" << (s.notify_status ? s.notify_status->pending : 0);
    for (const DiskRow& disk : app.disks) {
        out << "|disk=" << disk.mount;
    }
    return out.str();
}

struct TwoDaemons : CoreFixture {
    TestDaemon first;
    TestDaemon second;

    TwoDaemons() {
        fill(first, "first");
        fill(second, "second");
        GuiConfig config;
        config.profiles.push_back(profile_for(first, "first", true));
        config.profiles.push_back(profile_for(second, "second", true));
        config.active = "first";
        config.lang = "en";
        start(config);
        settle();
    }

    void click_row(std::uint64_t index) {
        send(
            Message::TableEvent{{TableEvent::Click{{100, 30 + index * 24.0f + 12}, std::nullopt}}});
    }
    void switch_to_second() {
        send(Message::ConnectServerClicked{"second"});
        if (app.settings.discard_prompt) {  // a label save still on its way counts as an edit
            send(Message::DiscardPromptAnswered{true});
        }
        settle();
    }
};

// One thing the user starts on the first daemon, and the call that carries it there.
struct LateAnswer {
    std::string name;
    std::string method;                        // the call the first daemon receives for it
    std::function<void(TwoDaemons&)> prepare;  // settled before the action
    std::function<void(TwoDaemons&)> act;
    // Settled after the switch, before the late answers: what makes the second daemon's window
    // one that the late answer would fit (the same torrent selected again, the same tab).
    std::function<void(TwoDaemons&)> after_switch = {};
};

// The torrent with the same id selected on the second daemon: the detail pane then waits for
// that id's data, which a late answer of the first would otherwise supply.
void select_again(TwoDaemons& t) {
    t.click_row(1);
}

const std::vector<LateAnswer>& late_answers() {
    static const std::vector<LateAnswer> cases = {
        {"pause ok",
         "PauseTorrent",
         {},
         [](TwoDaemons& t) { t.send(Message::BulkActionClicked{BulkAction::Pause}); }},
        {"pause failed", "PauseTorrent",
         [](TwoDaemons& t) {
             t.first.next_reply("PauseTorrent",
                                Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
         },
         [](TwoDaemons& t) { t.send(Message::BulkActionClicked{BulkAction::Pause}); }},
        {"remove failed", "RemoveTorrent",
         [](TwoDaemons& t) {
             t.first.next_reply("RemoveTorrent", Reply::status(grpc::StatusCode::INTERNAL, "disk"));
             t.send(Message::RemoveSelectedClicked{});
         },
         [](TwoDaemons& t) { t.send(Message::RemoveConfirmed{}); }},
        {"queue move",
         "MoveTorrent",
         {},
         [](TwoDaemons& t) { t.send(Message::QueueMoveClicked{QueueDirection::Up}); }},
        {"label assigned",
         "SetTorrentLabel",
         {},
         [](TwoDaemons& t) { t.send(Message::AssignLabelClicked{std::string("first-label")}); }},
        {"add", "AddTorrent",
         [](TwoDaemons& t) {
             const std::string path = (t.dir.path() / "late.torrent").string();
             std::ofstream(path) << "d4:infod4:name4:latee";
             t.app.add_path = path;
             t.app.add_path_bytes = path;
         },
         [](TwoDaemons& t) { t.send(Message::AddTorrentSubmitted{}); }},
        {"create",
         "CreateTorrent",
         {},
         [](TwoDaemons& t) { t.send(Message::CreateFolderChosen{std::string("/srv/data")}); }},
        {"rename", "RenameTorrentFile",
         [](TwoDaemons& t) {
             t.app.row_menu = RowMenu{};
             t.app.row_menu->torrent_id = 2;
             t.send(Message::ContextMenuAction{RowAction::RenameFile});
         },
         [](TwoDaemons& t) {
             t.send(Message::RenameFileSelected{0});
             t.send(Message::RenameNameChanged{"renamed"});
             t.send(Message::RenameSubmitted{});
         }},
        {"recheck",
         "RecheckTorrent",
         {},
         [](TwoDaemons& t) {
             t.app.row_menu = RowMenu{};
             t.app.row_menu->torrent_id = 2;
             t.send(Message::ContextMenuAction{RowAction::Recheck});
         }},
        {"sequential",
         "SetSequential",
         {},
         [](TwoDaemons& t) {
             t.app.row_menu = RowMenu{};
             t.app.row_menu->torrent_id = 2;
             t.send(Message::ContextMenuAction{RowAction::ToggleSequential});
         }},
        {"file priority", "SetFilePriorities",
         [](TwoDaemons& t) { t.send(Message::DetailTabSelected{DetailTab::Files}); },
         [](TwoDaemons& t) {
             t.send(Message::FilePriorityClicked{0});
             t.send(Message::FilePriorityClicked{1});  // queued behind the first
         },
         select_again},
        {"files tab",
         "GetTorrentFiles",
         {},
         [](TwoDaemons& t) { t.send(Message::DetailTabSelected{DetailTab::Files}); },
         select_again},
        {"peers tab",
         "GetTorrentPeers",
         {},
         [](TwoDaemons& t) { t.send(Message::DetailTabSelected{DetailTab::Peers}); },
         select_again},
        {"trackers tab",
         "GetTorrentTrackers",
         {},
         [](TwoDaemons& t) { t.send(Message::DetailTabSelected{DetailTab::Trackers}); },
         select_again},
        {"tracker added", "AddTracker",
         [](TwoDaemons& t) { t.send(Message::DetailTabSelected{DetailTab::Trackers}); },
         [](TwoDaemons& t) {
             t.send(Message::TrackerUrlChanged{"udp://late.example:80"});
             t.send(Message::AddTrackerClicked{});
         },
         select_again},
        {"web seed added", "SetWebSeeds",
         [](TwoDaemons& t) { t.send(Message::DetailTabSelected{DetailTab::Trackers}); },
         [](TwoDaemons& t) {
             t.send(Message::WebSeedUrlChanged{"https://late.example/seed"});
             t.send(Message::AddWebSeedClicked{});
         },
         select_again},
        {"label created", "CreateLabel", [](TwoDaemons& t) { t.send(Message::OpenSettings{}); },
         [](TwoDaemons& t) {
             t.send(Message::NewLabelClicked{});
             t.send(Message::LabelFieldChanged{LabelField::Name, "late"});
             t.send(Message::SaveLabelClicked{});
         }},
        {"stats tab",
         "GetStats",
         {},
         [](TwoDaemons& t) { t.send(Message::DetailTabSelected{DetailTab::Stats}); },
         select_again},
        {"settings load", "GetConfig", {}, [](TwoDaemons& t) { t.send(Message::OpenSettings{}); }},
        {"settings save", "SetConfig", [](TwoDaemons& t) { t.send(Message::OpenSettings{}); },
         [](TwoDaemons& t) {
             t.send(Message::SaveConfigClicked{});
             t.runtime.run_next();  // the document is printed; its SetConfig is what is held
         }},
        {"import preview",
         "ImportPreview",
         {},
         [](TwoDaemons& t) {
             t.send(Message::ImportStateDirChanged{"/var/lib/deluge"});
             t.send(Message::PreviewImportClicked{});
         }},
        {"watch scan", "ScanAutoAdd", [](TwoDaemons& t) { t.send(Message::OpenSettings{}); },
         [](TwoDaemons& t) { t.send(Message::ScanWatchDirsClicked{}); }},
        {"hook runs",
         "GetHookStatus",
         {},
         [](TwoDaemons& t) { t.send(Message::RefreshHookStatusClicked{}); }},
        {"test notification",
         "SendTestNotification",
         {},
         [](TwoDaemons& t) { t.send(Message::SendTestNotificationClicked{}); }},
        {"blocklist",
         "RefreshBlocklist",
         {},
         [](TwoDaemons& t) { t.send(Message::RefreshBlocklistClicked{}); }},
        {"notification status",
         "GetNotificationStatus",
         {},
         [](TwoDaemons& t) {
             t.send(Message::SettingsSectionSelected{SettingsSection::Notifications});
         }},
        {"rss status",
         "GetRssStatus",
         {},
         [](TwoDaemons& t) { t.send(Message::SettingsSectionSelected{SettingsSection::Rss}); }},
        {"disks", "GetDisks", {}, [](TwoDaemons& t) { t.send(Message::OpenStorageSettings{}); }},
        {"labels", "ListLabels", {}, [](TwoDaemons& t) { t.send(Message::ReloadConfigClicked{}); }},
    };
    return cases;
}

// Each answer arrives after the switch, from the first daemon, in the order of its calls; what
// the second daemon's window shows stays as it was and nothing more goes to the second daemon.
TEST(AnswersOfAnEarlierConnection, ChangeNothingShownAndSendNothingToTheNextServer) {
    for (const LateAnswer& c : late_answers()) {
        SCOPED_TRACE(c.name);
        TwoDaemons t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        t.click_row(1);  // id 2, which the second daemon holds too
        ASSERT_EQ(t.app.selected_ids, std::set<std::uint64_t>{2});
        if (c.prepare) {
            c.prepare(t);
            t.settle();
        }
        t.first.clear_calls();
        c.act(t);
        // The first daemon takes the calls; their answers are held until after the switch.
        std::vector<Task::Perform> held = t.runtime.take_work();
        ASSERT_FALSE(held.empty());
        std::vector<Message> answers;
        for (const Task::Perform& perform : held) {
            answers.push_back(perform.work());
        }
        EXPECT_FALSE(calls_of(t.first, c.method).empty()) << "the action never reached the first";

        t.switch_to_second();
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        ASSERT_EQ(t.app.page.torrents.at(1).name, "second-2");
        if (c.after_switch) {
            c.after_switch(t);
            t.settle();
        }
        const std::string visible_before_notice = visible(t.app, false);
        const std::size_t second_calls = t.second.calls().size();

        for (Message& answer : answers) {
            t.runtime.send(std::move(answer));
        }
        EXPECT_TRUE(t.runtime.queued_work().empty()) << t.runtime.queued_work().front().name;
        t.settle();
        // Only a notice may come: what a cut action did not do.
        EXPECT_EQ(visible(t.app, false), visible_before_notice);
        EXPECT_EQ(t.second.calls().size(), second_calls) << t.second.call_methods().back();
    }
}

// A priority click on the first daemon, a switch, the same id on the second: the second's own
// file list is shown and the next click changes one file of it.
TEST(AnswersOfAnEarlierConnection, QueuedPriorityClicksDoNotFollowASwitch) {
    TwoDaemons t;
    t.click_row(1);
    t.send(Message::DetailTabSelected{DetailTab::Files});
    t.settle();
    t.send(Message::FilePriorityClicked{0});
    t.send(Message::FilePriorityClicked{1});
    std::vector<Task::Perform> held = t.runtime.take_work();

    t.switch_to_second();
    t.click_row(1);
    t.send(Message::DetailTabSelected{DetailTab::Files});
    t.settle();
    for (const Task::Perform& perform : held) {
        t.runtime.run(perform);
    }
    t.settle();
    ASSERT_TRUE(t.app.work.detail.has_value());
    const auto& files = std::get<DetailData::Files>(t.app.work.detail->lists).files;
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].path, "second/f0");
    EXPECT_EQ(files[0].priority, 0);

    t.send(Message::FilePriorityClicked{2});
    t.settle();
    const auto sent = calls_of(t.second, "SetFilePriorities");
    ASSERT_EQ(sent.size(), 1u);
    const auto request = sent[0].as<pb::SetFilePrioritiesRequest>();
    EXPECT_EQ(std::vector<std::int32_t>(request.priorities().begin(), request.priorities().end()),
              (std::vector<std::int32_t>{0, 0, 4, 7}));
}

// Test & save on a third server that answers late, then Connect on the second: the test's answer
// arrives while the second is being connected to, and the window stays there. The test waits for
// nothing the user did not ask for: Connect is refused while it is on its way, until the dialog
// is closed.
TEST(AnswersOfAnEarlierConnection, ALateServerTestFollowedByConnectElsewhereLeavesTheWindowThere) {
    TwoDaemons t;
    TestDaemon x;
    fill(x, "x");
    t.send(Message::OpenServers{});
    t.settle();
    const ServerProfile tested = profile_for(x, "x", false);
    t.send(Message::ServerFieldChanged{ServerField::Name, tested.name});
    t.send(Message::ServerFieldChanged{ServerField::Server, tested.server});
    t.send(Message::ServerFieldChanged{ServerField::Ca, tested.ca});
    t.send(Message::ServerFieldChanged{ServerField::Token, tested.token});
    t.send(Message::TestAndSaveClicked{});
    ASSERT_TRUE(t.app.server_test_in_flight);
    std::vector<Task::Perform> test = t.runtime.take_work();
    ASSERT_EQ(test.size(), 1u);
    ASSERT_EQ(test[0].name, "test_server");

    t.send(Message::ConnectServerClicked{"second"});
    EXPECT_EQ(t.app.dialog, DialogKind::Servers) << "Connect waits while the test is on its way";
    EXPECT_TRUE(t.runtime.queued_work().empty());
    t.send(Message::CloseDialog{});
    t.send(Message::OpenServers{});
    t.settle();
    t.second.clear_calls();
    t.send(Message::ConnectServerClicked{"second"});
    std::vector<Task::Perform> connect;
    for (Task::Perform& work : t.runtime.take_work()) {
        if (work.name == "save_gui_config") {
            t.runtime.run(work);  // the active server, saved as the switch starts
        } else {
            connect.push_back(std::move(work));
        }
    }
    ASSERT_EQ(connect.size(), 1u);
    ASSERT_EQ(connect[0].name, "connect");

    // The test answers (a success) while the second is still being connected to.
    t.runtime.run(test[0]);
    EXPECT_EQ(calls_of(x, "GetStatus").size(), 1u);
    for (const Task::Perform& perform : connect) {
        t.runtime.run(perform);
    }
    t.settle();
    t.runtime.advance(1s);
    t.settle();

    EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    ASSERT_TRUE(t.app.connection_target.has_value());
    EXPECT_EQ(t.app.connection_target->server, t.second.url());
    ASSERT_EQ(t.app.page.torrents.size(), 4u);
    EXPECT_EQ(t.app.page.torrents[0].name, "second-1");
    EXPECT_FALSE(calls_of(t.second, "ListTorrents").empty());
    EXPECT_EQ(x.call_methods(), (std::vector<std::string>{"GetStatus"}));
    EXPECT_EQ(t.app.config.active, "second");
    EXPECT_EQ(t.app.connection_profile, "second");
    EXPECT_EQ(find_profile(t.app.config, "x"), nullptr) << "a late answer saves nothing";
}

// The ways a connection ends with work on its way, and the daemon the window is on afterwards.
struct ConnectionChange {
    std::string name;
    std::function<void(TwoDaemons&)> change;
};

const std::vector<ConnectionChange>& connection_changes() {
    static const std::vector<ConnectionChange> cases = {
        {"switch", [](TwoDaemons& t) { t.switch_to_second(); }},
        {"restart",
         [](TwoDaemons& t) {
             // Another daemon process behind the first one's address.
             t.first.route_to(t.second);
             ASSERT_TRUE(t.transport_lost());
             // With the page, the add and the bulk action still on their way, only the status
             // fetch of every fifth tick meets the other daemon.
             for (int tick = 0; tick < 5 && t.app.page.torrents.at(1).name != "second-2"; ++tick) {
                 t.runtime.advance(1s);
                 t.settle();
             }
         }},
        {"failed attempt",
         [](TwoDaemons& t) {
             TestDaemon::Options nothing;
             nothing.listening = false;
             TestDaemon nowhere(nothing);
             ServerProfile down = profile_for(t.second, "down", true);
             down.server = "https://127.0.0.1:" + std::to_string(nowhere.port());
             t.app.config.profiles.push_back(down);
             t.send(Message::ConnectServerClicked{"down"});
             t.settle();
             ASSERT_EQ(t.app.connection_state, ConnectionState::Offline) << t.app.status;
             t.switch_to_second();
         }},
    };
    return cases;
}

// An add, a bulk action, a file priority change and a page query on their way on the first
// daemon, never answered; after the change the new connection is free: a tick reads the page,
// Add is enabled and an add goes out, a bulk action is accepted and sent.
TEST(AfterAConnectionChange, TheNewConnectionIsFree) {
    for (const ConnectionChange& c : connection_changes()) {
        SCOPED_TRACE(c.name);
        TwoDaemons t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        const std::string torrent = t.dir.write("new.torrent", "d4:infod4:name3:newee");
        t.click_row(1);
        t.send(Message::DetailTabSelected{DetailTab::Files});
        t.settle();
        t.app.add_path = torrent;
        t.send(Message::AddTorrentSubmitted{});
        t.send(Message::BulkActionClicked{BulkAction::Pause});
        t.send(Message::FilePriorityClicked{0});
        t.send(Message::FilePriorityClicked{1});
        t.send(Message::RefreshClicked{});
        ASSERT_TRUE(t.app.work.add_in_flight);
        ASSERT_TRUE(t.app.work.bulk_in_flight);
        std::vector<Task::Perform> never_answered = t.runtime.take_work();
        ASSERT_FALSE(never_answered.empty());

        c.change(t);
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        ASSERT_EQ(t.app.page.torrents.at(1).name, "second-2");
        EXPECT_FALSE(t.app.work.add_in_flight) << "Add is enabled";
        EXPECT_NE(shown_status(t.app), "An action is already running");

        t.second.clear_calls();
        t.runtime.advance(1s);
        t.settle();
        EXPECT_FALSE(calls_of(t.second, "ListTorrents").empty()) << "a tick reads the page";

        t.app.add_path = torrent;
        t.send(Message::AddTorrentSubmitted{});
        t.settle();
        EXPECT_EQ(calls_of(t.second, "AddTorrent").size(), 1u) << shown_status(t.app);

        t.click_row(2);
        t.send(Message::BulkActionClicked{BulkAction::Pause});
        EXPECT_NE(shown_status(t.app), "An action is already running");
        t.settle();
        ASSERT_EQ(calls_of(t.second, "PauseTorrent").size(), 1u) << shown_status(t.app);
        EXPECT_EQ(calls_of(t.second, "PauseTorrent")[0].as<pb::PauseTorrentRequest>().id(), 3u);
        EXPECT_EQ(shown_status(t.app), "pause ok (1 torrent(s))");
    }
}

// "…: 1 failed, 3 not sent …" as "…: 2 failed, 2 not sent …".
std::string replace_first_counts(std::string text) {
    const std::size_t at = text.find("1 failed, 3 not sent");
    return at == std::string::npos ? text : text.replace(at, 20, "2 failed, 2 not sent");
}

// A loop over four selected torrents whose first call lost the connection, answered after a
// switch: the late answer tells what was not done, with the ids in the activity log.
TEST(AfterAConnectionChange, ACutLoopOverTheSelectionSaysWhatWasNotDone) {
    struct Case {
        std::string method;
        Message action;
        std::string told;
    };
    const Case cases[] = {
        {"RemoveTorrent", Message::RemoveConfirmed{},
         "remove: 1 failed, 3 not sent (the connection changed)"},
        {"MoveTorrent", Message::QueueMoveClicked{QueueDirection::Up},
         "queue move: 1 failed, 3 not sent (the connection changed)"},
        {"SetTorrentLabel", Message::AssignLabelClicked{std::string("first-label")},
         "label: 1 failed, 3 not sent (the connection changed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        TwoDaemons t;
        t.send(Message::KeyPressed{NamedKey::Control, 0});
        t.send(Message::KeyPressed{std::string("a"), kCtrlModifier});
        t.send(Message::KeyReleased{std::string("a"), kCtrlModifier});
        t.send(Message::KeyReleased{NamedKey::Control, kCtrlModifier});
        ASSERT_EQ(t.app.selected_ids.size(), 4u);
        t.first.next_reply(c.method, Reply::stall());
        t.send(Message(c.action));
        std::vector<Task::Perform> loop = t.runtime.take_work();
        ASSERT_EQ(loop.size(), 1u);
        // The pool runs the loop while the user switches server under its first call, whose
        // transport then goes.
        auto answer = std::async(std::launch::async, [&] { return loop[0].work(); });
        eventually([&] { return t.first.stalled() != 0; });
        ASSERT_EQ(t.first.stalled(), 1u);

        t.switch_to_second();
        t.first.drop_connections();
        t.runtime.send(answer.get());
        t.first.release_stalled();
        t.settle();
        // The call on its way when the transport went may have failed or not been sent.
        EXPECT_TRUE(shown_status(t.app) == c.told ||
                    shown_status(t.app) == replace_first_counts(c.told))
            << shown_status(t.app);
        std::vector<std::pair<std::uint64_t, bool>> logged;  // id, sent
        for (const ActivityEvent* event : activity_events(t.app.activity, std::nullopt)) {
            if (const auto* not_done = std::get_if<ActivityChange::NotDone>(&event->change.kind)) {
                logged.emplace_back(event->torrent_id, not_done->sent);
            }
        }
        EXPECT_EQ(logged.size(), 4u);
        EXPECT_GE(std::count_if(logged.begin(), logged.end(), [](auto& e) { return e.second; }), 1);
        EXPECT_TRUE(calls_of(t.second, c.method).empty());
        EXPECT_EQ(t.app.page.total, 4u) << "the second daemon's list is left as it is";
    }
}

// The daemon stopped and another started on its port between two ticks, with a document of the
// same revision: the loaded document is not the new daemon's, so Save sends nothing.
TEST(RestartedDaemon, IsANewConnectionAndSaveSendsNothing) {
    CoreFixture t;
    auto old_daemon = std::make_unique<TestDaemon>();
    fill(*old_daemon, "first");
    GuiConfig config;
    config.profiles.push_back(profile_for(*old_daemon, "home", true));
    config.active = "home";
    config.lang = "en";
    t.start(config);
    t.settle();
    ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    const std::uint64_t epoch = t.app.connection_epoch;
    t.send(Message::TableEvent{{TableEvent::Click{{100, 30 + 24.0f + 12}, std::nullopt}}});
    t.send(Message::DetailTabSelected{DetailTab::Files});
    t.send(Message::OpenSettings{});
    t.settle();
    ASSERT_EQ(t.app.settings.document_epoch, epoch);
    ASSERT_TRUE(t.app.work.detail.has_value());
    t.send(Message::FilePriorityClicked{0});  // waiting to go out when the daemon goes
    std::vector<Task::Perform> never_sent = t.runtime.take_work();
    ASSERT_FALSE(t.app.work.file_changes.empty());
    // Another daemon behind the same listening socket, which the old one keeps.
    TestDaemon restarted;
    fill(restarted, "second");
    old_daemon->route_to(restarted);
    ASSERT_TRUE(t.transport_lost());

    // The save waits for the transport made again; another daemon answers there, and it is
    // not sent.
    t.send(Message::SaveConfigClicked{});
    t.settle();
    EXPECT_TRUE(calls_of(restarted, "SetConfig").empty());
    EXPECT_TRUE(calls_of(*old_daemon, "SetConfig").empty());
    EXPECT_GT(t.app.connection_epoch, epoch);
    EXPECT_FALSE(settings_document_saveable(t.app));
    EXPECT_FALSE(t.app.work.detail.has_value());
    EXPECT_TRUE(t.app.selected_ids.empty());
    EXPECT_TRUE(t.app.work.file_changes.empty());
    EXPECT_FALSE(calls_of(restarted, "GetStatus").empty());
    EXPECT_EQ(t.app.page.torrents.at(1).name, "second-2");
    EXPECT_EQ(t.app.connection_state, ConnectionState::Connected);

    // Reload reads the new daemon's document, which Save may then replace.
    t.send(Message::ReloadConfigClicked{});
    t.settle();
    t.send(Message::SaveConfigClicked{});
    t.settle();
    EXPECT_EQ(calls_of(restarted, "SetConfig").size(), 1u) << t.app.settings.error.value_or("");
}

// The active server's daemon is down when the client starts and comes some seconds later: the
// client keeps trying, says so, and the table fills without a click.
TEST(FirstConnection, IsRetriedUntilTheDaemonComes) {
    CoreFixture t;
    TestDaemon::Options nothing_yet;
    nothing_yet.listening = false;
    TestDaemon front(nothing_yet);  // its port is kept; no daemon answers there yet
    const std::uint16_t port = front.port();
    const std::string ca = (t.dir.path() / "ca.pem").string();
    std::ofstream(ca) << test_certificates().ca.certificate_pem();
    ServerProfile profile{"home", "https://127.0.0.1:" + std::to_string(port), ca, "test-token",
                          std::nullopt};
    ConnectionTarget pinned{profile.server, ca, "test-token", {}};
    profile.fingerprint = ca_fingerprint(pinned).value();
    GuiConfig config;
    config.profiles.push_back(profile);
    config.active = "home";
    config.lang = "en";
    t.start(config);
    t.settle();
    EXPECT_EQ(t.app.connection_state, ConnectionState::Reconnecting);
    EXPECT_EQ(t.app.status.rfind("Connection failed: ", 0), 0u) << t.app.status;
    for (int second = 0; second < 4; ++second) {
        t.runtime.advance(1s);
        t.settle();
        EXPECT_EQ(t.app.connection_state, ConnectionState::Reconnecting) << t.app.status;
    }

    TestDaemon daemon;
    fill(daemon, "late");
    front.route_to(daemon);
    t.runtime.advance(1s);
    t.settle();
    EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    ASSERT_EQ(t.app.page.torrents.size(), 4u);
    EXPECT_EQ(t.app.page.torrents[0].name, "late-1");
}

// Settings opened, and Save clicked, while the daemon is not there yet: the page says "Not
// connected"; when the daemon comes the text ends and the page loads its document by itself, in
// either language.
TEST(FirstConnection, SettingsOpenWhileTheDaemonIsAwayLoadsWhenItComes) {
    for (const std::string lang : {"en", "hu"}) {
        SCOPED_TRACE(lang);
        CoreFixture t;
        TestDaemon::Options nothing_yet;
        nothing_yet.listening = false;
        TestDaemon front(nothing_yet);
        const std::string ca = (t.dir.path() / "ca.pem").string();
        std::ofstream(ca) << test_certificates().ca.certificate_pem();
        ServerProfile profile{"home", "https://127.0.0.1:" + std::to_string(front.port()), ca,
                              "test-token", std::nullopt};
        ConnectionTarget pinned{profile.server, ca, "test-token", {}};
        profile.fingerprint = ca_fingerprint(pinned).value();
        GuiConfig config;
        config.profiles.push_back(profile);
        config.active = "home";
        config.lang = lang;
        t.start(config);
        set_language(lang == "en" ? Language::English : Language::Hungarian);
        t.settle();
        ASSERT_EQ(t.app.connection_state, ConnectionState::Reconnecting);
        t.send(Message::OpenSettings{});
        t.send(Message::SaveConfigClicked{});
        t.settle();
        EXPECT_EQ(settings_status_line(t.app.settings, false).text, tr("Not connected"));
        EXPECT_EQ(std::string(tr("Not connected")) == "Not connected", lang == "en");
        t.runtime.advance(3s);
        t.settle();
        EXPECT_EQ(settings_status_line(t.app.settings, false).text, tr("Not connected"))
            << "still away";

        TestDaemon daemon;
        fill(daemon, "late");
        front.route_to(daemon);
        t.runtime.advance(1s);
        t.settle();
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        EXPECT_EQ(calls_of(daemon, "GetConfig").size(), 1u);
        EXPECT_EQ(t.app.settings.document_epoch, t.app.connection_epoch);
        EXPECT_EQ(settings_status_line(t.app.settings, true).text,
                  tr_fmt("Loaded revision {}", {"1"}));
        EXPECT_TRUE(calls_of(daemon, "SetConfig").empty()) << "the click while away sends nothing";
    }
    set_language(Language::English);  // the language is the process's
}

// Test & save of another server while the window is on the first; the first goes away during
// the test. The test's success saves the server, and the window stays on the first (and
// reconnects there): gui.toml's active server is not the tested one.
TEST(AnswersOfAnEarlierConnection, ATestWhoseWindowLostItsDaemonMeanwhileDoesNotMoveIt) {
    TwoDaemons t;
    TestDaemon x;
    fill(x, "x");
    t.send(Message::OpenServers{});
    t.settle();
    const ServerProfile tested = profile_for(x, "x", false);
    t.send(Message::ServerFieldChanged{ServerField::Name, tested.name});
    t.send(Message::ServerFieldChanged{ServerField::Server, tested.server});
    t.send(Message::ServerFieldChanged{ServerField::Ca, tested.ca});
    t.send(Message::ServerFieldChanged{ServerField::Token, tested.token});
    t.send(Message::TestAndSaveClicked{});
    std::vector<Task::Perform> test = t.runtime.take_work();
    ASSERT_EQ(test.size(), 1u);
    ASSERT_EQ(test[0].name, "test_server");

    // The page query fails: the window has lost its daemon while the test runs.
    t.first.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
    t.send(Message::RefreshClicked{});
    t.settle();
    ASSERT_FALSE(t.app.client.has_value());
    ASSERT_EQ(t.app.connection_state, ConnectionState::Reconnecting);

    t.runtime.run(test[0]);
    t.settle();
    ASSERT_NE(find_profile(t.app.config, "x"), nullptr) << t.app.server_status;
    EXPECT_EQ(t.app.config.active, "first");
    EXPECT_EQ(load_gui_config(t.app.config_path).value().active, "first");
    t.runtime.advance(1s);
    t.settle();
    EXPECT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
    EXPECT_EQ(t.app.connection_target->server, t.first.url());
    EXPECT_TRUE(calls_of(x, "ListTorrents").empty());
}

// After a connection was made, a failed switch goes offline; Refresh then tries at once.
TEST(FirstConnection, RefreshWhileOfflineTriesAtOnce) {
    TwoDaemons t;
    TestDaemon::Options nothing;
    nothing.listening = false;
    TestDaemon nowhere(nothing);  // a port kept for the test, where no daemon answers
    const std::uint16_t port = nowhere.port();
    for (ServerProfile& profile : t.app.config.profiles) {
        if (profile.name == "second") {
            profile.server = "https://127.0.0.1:" + std::to_string(port);
        }
    }
    t.switch_to_second();
    ASSERT_EQ(t.app.connection_state, ConnectionState::Offline) << t.app.status;
    EXPECT_TRUE(t.runtime.queued_work().empty());

    t.send(Message::RefreshClicked{});
    ASSERT_FALSE(t.runtime.queued_work().empty());
    EXPECT_EQ(t.runtime.queued_work().front().name, "connect");
    EXPECT_EQ(t.app.connection_state, ConnectionState::Connecting);
}

}  // namespace
}  // namespace quillet::testing
