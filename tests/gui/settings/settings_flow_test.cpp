// The settings document flow against the test daemon: open, load, edit, save, and the results
// that arrive late, fail or conflict; the appearance changes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <toml++/toml.h>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "theme/palette.hpp"

namespace quillet::testing {
namespace {

// Apart from keys the forms edit, this holds comments, an unknown key inside a table, an unknown
// table and a string where a number belongs. Comparing whole documents then shows whether a save
// disturbs them.
constexpr const char* kConfig =
    "# daemon configuration\ndata_dir = \"/var/lib/quillet\"\nbind = \"127.0.0.1:50051\"\n\n"
    "[session] # engine limits\ndownload_rate_limit = 0\nupload_rate_limit = 0\n"
    "active_downloads = 4\nactive_seeds = 8\nactive_limit = 12\nseed_mode = false\n"
    "prefetch = 9 # a newer daemon's option\n\n[queue]\nenabled = true\n\n"
    "[network]\nproxy_type = \"\"\nproxy_host = \"\"\nproxy_port = 0\nproxy_username = \"\"\n"
    "proxy_password = \"\"\nencryption = \"enabled\"\nproxy_peer_connections = false\n"
    "upnp = true\nnatpmp = true\n\n# watch folders\n[[autoadd]]\npath = \"/w\"\n"
    "min_free_bytes = \"not a number\"\n\n[telemetry]\nendpoint = \"x\"\n";

// Every test gets its own daemon holding kConfig at revision 41 and a window connected to it.
// Messages queue work, and the test decides when it runs, which lets the tests look at the states
// in between.
struct SettingsFlowTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    SettingsFlowTest() {
        daemon.set_config(kConfig, 41);
        connect(daemon);
        // Connecting makes calls of its own; clearing them means the tests count only what their
        // own messages cause.
        daemon.clear_calls();
    }

    // Returns copies of the recorded calls to one method, in the order they were made, so a test
    // can count them and decode the request of a particular one.
    std::vector<RecordedCall> calls_of(const std::string& method) const {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : daemon.calls()) {
            if (call.method == method) {
                found.push_back(call);
            }
        }
        return found;
    }

    // Reads the daemon's copy of the document, which shows what was really stored, independent of
    // what the window believes.
    std::string stored_config() {
        return daemon.with_state([](DaemonState& s) { return s.config_toml; });
    }
};

// Follows one edit through open, load, save and the answer, and compares the stored document as a
// whole, so any other change to it fails the test.
TEST_F(SettingsFlowTest, AnEditedKeyIsTheOnlyChangeTheDaemonStores) {
    send(Message::OpenSettings{});
    // The page is busy as soon as the message is handled, before the queued load has run; settle
    // then runs the work and what follows from it.
    EXPECT_TRUE(app.settings.work.busy);
    settle();
    ASSERT_EQ(app.dialog, std::optional(DialogKind::Settings));
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_EQ(app.settings.error, std::nullopt);
    EXPECT_EQ(app.settings.notice, "Loaded revision 41");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "8");
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Connection));

    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Session));
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Connection));
    send(Message::SaveConfigClicked{});
    EXPECT_TRUE(app.settings.work.busy);
    settle();

    ASSERT_EQ(calls_of("SetConfig").size(), 1u);
    const auto request = calls_of("SetConfig")[0].as<quillet::v1::SetConfigRequest>();
    // The save names the revision its document was loaded from, which lets the daemon refuse it if
    // someone else has saved since.
    EXPECT_EQ(request.expected_revision(), 41u);
    std::string expected = kConfig;
    // "active_seeds = 8" is 16 characters long, so exactly that text is replaced and the rest of
    // the expected document stays as it was.
    expected.replace(expected.find("active_seeds = 8"), 16, "active_seeds = 16");
    EXPECT_EQ(request.toml(), expected);
    EXPECT_EQ(stored_config(), expected);

    EXPECT_EQ(app.settings.notice, "Saved revision 42");
    // The window takes over the new revision along with the printed document. With the old number,
    // its next save would be refused as stale.
    EXPECT_EQ(app.settings.revision, 42u);
    EXPECT_EQ(app.settings.document, expected);
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Session));
    // The save reloads the page and the labels (the load brought them once already).
    EXPECT_EQ(calls_of("ListLabels").size(), 2u);
    // Only a lower bound is asked for here, as the exact number of list requests is not the point
    // of this test.
    EXPECT_GE(calls_of("ListTorrents").size(), 1u);
}

// Save needs a document to start from. It is refused before the first load and after a failed one,
// and neither attempt may reach the daemon.
TEST_F(SettingsFlowTest, SaveIsRefusedUntilALoadHasSucceeded) {
    send(Message::SaveConfigClicked{});
    EXPECT_EQ(app.settings.error, std::optional<std::string>(tr("Load the configuration first")));
    // The refusal happens while the message is handled, so nothing is printed or queued.
    EXPECT_TRUE(runtime.queued_work().empty());
    // This answer replaces the daemon's own for the next GetConfig call only; later calls are
    // served normally again.
    daemon.next_reply("GetConfig", Reply::status(grpc::StatusCode::UNAVAILABLE, "down"));
    send(Message::OpenSettings{});
    settle();
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Unavailable: down"));
    send(Message::SaveConfigClicked{});
    settle();
    EXPECT_TRUE(calls_of("SetConfig").empty());
    EXPECT_EQ(stored_config(), kConfig);
}

// The window's document stops being the daemon's current one: the same address serves a
// restarted daemon, or the user switches servers. Two fresh daemons easily share a revision, so
// only a load under the current connection may make the document saveable again.
struct DocumentOwnershipTest : CoreFixture, ::testing::Test {
    // A document that shares no values with kConfig and has an unknown table. Were a save to start
    // from the window's old document, the knob line would be lost.
    static constexpr const char* kLive =
        "# restarted daemon\ndata_dir = \"/live\"\n\n[future]\nknob = 1 # a table the client never "
        "saw\n";
    TestDaemon daemon;
    TestDaemon other;

    // Both daemons hold different documents under revision 41. The daemon's revision check would
    // therefore accept a save of the wrong document, so the window itself must refuse it.
    DocumentOwnershipTest() {
        daemon.set_config(kConfig, 41);
        other.set_config(kLive, 41);
        GuiConfig config;
        config.profiles = {profile_for(daemon, "home", true), profile_for(other, "away", true)};
        config.active = "home";
        start(config);
        settle();
        send(Message::OpenSettings{});
        settle();
        // A constructor can't use ASSERT, which returns from the function it stands in, so a
        // failed load is only recorded here.
        EXPECT_EQ(app.settings.notice, "Loaded revision 41");
    }
    // Takes the daemon as an argument because the live one differs from case to case.
    std::string stored(TestDaemon& d) {
        return d.with_state([](DaemonState& s) { return s.config_toml; });
    }
    // The connection drops and the reconnect finds a restarted daemon on the same address.
    void reconnect_to_restarted_daemon() {
        daemon.set_config(kLive, 41);
        // A window that does not know its daemon's start makes a new connection.
        app.daemon_start.reset();
        // The failed list request is what tells the window that the connection is gone; the
        // refresh below makes the window send that request.
        daemon.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
        send(Message::RefreshClicked{});
        settle();
        ASSERT_EQ(app.connection_state, ConnectionState::Reconnecting);
        // The retry waits on a timer, so the test moves the clock forward by a second; settle then
        // runs the reconnect that this releases.
        runtime.advance(std::chrono::seconds(1));
        settle();
        ASSERT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    }
};

TEST_F(DocumentOwnershipTest, AfterAReconnectASwitchOrAFailedLoadSaveSendsNothingUntilALoad) {
    struct Case {
        const char* name;
        // Each case supplies the step that makes the window's document stale. A plain function
        // pointer is enough, since the lambdas capture nothing and get the fixture as their
        // argument.
        void (*lose)(DocumentOwnershipTest&);
        bool switched;  // the live daemon is `other`
    };
    const Case cases[] = {
        {"a reload fails after the daemon restarted",
         [](DocumentOwnershipTest& t) {
             // The restarted daemon counts from 1 again, so its revision is below the 41 the
             // window loaded.
             t.daemon.set_config(kLive, 1);
             t.daemon.next_reply("GetConfig", Reply::status(grpc::StatusCode::UNAVAILABLE, "down"));
             t.send(Message::ReloadConfigClicked{});
             t.settle();
             EXPECT_EQ(t.app.settings.error, std::optional<std::string>("Unavailable: down"));
         },
         false},
        {"a reconnect reaches a restarted daemon",
         [](DocumentOwnershipTest& t) { t.reconnect_to_restarted_daemon(); }, false},
        {"a reconnect whose first load fails",
         [](DocumentOwnershipTest& t) {
             t.reconnect_to_restarted_daemon();
             // The connection is back but its first load fails. Being connected is not enough: the
             // document still comes from before the restart.
             t.daemon.next_reply("GetConfig", Reply::status(grpc::StatusCode::INTERNAL, "no"));
             t.send(Message::ReloadConfigClicked{});
             t.settle();
         },
         false},
        {"the user switches servers",
         [](DocumentOwnershipTest& t) {
             t.send(Message::ConnectServerClicked{"away"});
             t.settle();
             ASSERT_EQ(t.app.connection_target->server, t.other.url());
         },
         true},
        {"a load started before a switch answers after it",
         [](DocumentOwnershipTest& t) {
             t.daemon.set_config("data_dir = \"/old\"\n", 7);
             t.send(Message::ReloadConfigClicked{});
             // The queued load is taken out before it runs, so the switch below can finish first
             // and the load's answer arrive after it.
             std::vector<Task::Perform> late = t.runtime.take_work();
             t.send(Message::ConnectServerClicked{"away"});
             t.settle();
             // Run only now, the load still answers for the previous server, with revision 7 and
             // "/old".
             for (const Task::Perform& work : late) {
                 t.runtime.run(work);
             }
             t.settle();
             // The answer belongs to the previous server's connection: nothing of it shows.
             EXPECT_NE(t.app.settings.notice, "Loaded revision 7");
             EXPECT_NE(core_field_text(t.app.settings.core, CoreField::DataDir), "/old");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.set_config(kConfig, 41);
        // An earlier case may have left the window on the other server, so it goes back to the
        // first before the next round.
        if (app.connection_target->server != daemon.url()) {
            send(Message::ConnectServerClicked{"home"});
            settle();
        }
        send(Message::ReloadConfigClicked{});
        settle();
        // The round starts from a document that may be saved. Without this check, a refusal below
        // could come from a failed load instead of the step under test.
        ASSERT_EQ(app.settings.notice, "Loaded revision 41");
        c.lose(*this);
        // A reference and not a copy, because the same daemon is read and restored further down.
        TestDaemon& live = c.switched ? other : daemon;
        const std::string before = stored(live);
        // The records of both daemons are emptied, so a SetConfig found on either can only come
        // from the save below.
        daemon.clear_calls();
        other.clear_calls();

        // A real edit makes sure that the save is refused for want of a valid document and not
        // because there was nothing to save.
        send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
        send(Message::SaveConfigClicked{});
        EXPECT_EQ(app.settings.error,
                  std::optional<std::string>(tr("Load the configuration first")));
        EXPECT_FALSE(app.settings.work.busy);
        settle();
        EXPECT_TRUE(calls_of(daemon, "SetConfig").empty());
        EXPECT_TRUE(calls_of(other, "SetConfig").empty());
        // The live document must be untouched, whichever of the two daemons holds it.
        EXPECT_EQ(stored(live), before);
        // The forms stay on screen with the edit.
        EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "16");

        // A load under this connection makes the live document the one a save starts from; the
        // edit is discarded first, at the user's word.
        send(Message::ReloadConfigClicked{});
        // The edit is still unsaved, so the reload first asks and starts no request until the
        // question is answered.
        EXPECT_TRUE(runtime.queued_work().empty());
        send(Message::DiscardPromptAnswered{true});
        settle();
        send(Message::ConnectionFieldChanged{CoreField::DataDir, "/mine"});
        send(Message::SaveConfigClicked{});
        settle();
        ASSERT_EQ(calls_of(live, "SetConfig").size(), 1u);
        // Every line of the live document is kept; only data_dir changed.
        const std::string after = stored(live);
        EXPECT_NE(after.find("data_dir = \"/mine\"\n"), std::string::npos) << after;
        // Goes through the old document line by line and looks for each line in the new one. The
        // data_dir line is left out, because it is the one the edit replaces.
        std::istringstream lines(before);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("data_dir = ", 0) != 0) {
                EXPECT_NE(after.find(line), std::string::npos) << line << "\n" << after;
            }
        }
        EXPECT_EQ(app.settings.error, std::nullopt);
        // The save has changed the live daemon, so it gets its own starting document back at
        // revision 41: kConfig for the first server, kLive for the other.
        live.set_config(live.url() == daemon.url() ? kConfig : kLive, 41);
    }
}

// The save carries revision 41 while the daemon is at 50, so it is refused. The typed value and
// its dirty flag must survive that, and the other person's document must not be overwritten.
TEST_F(SettingsFlowTest, AStaleRevisionKeepsTheEditsAndReloadBringsTheLiveDocument) {
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::DataDir, "/mine"});
    daemon.set_config("data_dir = \"/theirs\"\n", 50);  // someone else saved meanwhile
    send(Message::SaveConfigClicked{});
    settle();
    EXPECT_EQ(app.settings.notice, "Save failed; Reload re-reads the live document");
    ASSERT_TRUE(app.settings.error);
    // Only part of the message is compared, since the daemon's text is shown with more around it.
    EXPECT_NE(app.settings.error->find("config revision mismatch"), std::string::npos)
        << *app.settings.error;
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/mine");
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Connection));
    EXPECT_EQ(stored_config(), "data_dir = \"/theirs\"\n");

    send(Message::ReloadConfigClicked{});
    EXPECT_TRUE(runtime.queued_work().empty()) << "the edit is not dropped without asking";
    send(Message::DiscardPromptAnswered{true});
    settle();
    // With the edit discarded, the reload replaces the form, the revision and the error together,
    // so the next save would start from revision 50.
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/theirs");
    EXPECT_EQ(app.settings.revision, 50u);
    EXPECT_EQ(app.settings.error, std::nullopt);
}

// A save sends the forms as they stood when Save was pressed: typing before its document is
// printed, and while it is on its way to the daemon, goes out with the next save. The same for
// rows added to and removed from a list while it is on its way.
TEST_F(SettingsFlowTest, ASaveSendsTheFormsAsTheyStoodWhenSaveWasPressed) {
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    send(Message::AddZoneClicked{});
    send(Message::ZonePathChanged{0, "/mnt/a"});
    send(Message::ZoneLabelChanged{0, "films"});
    send(Message::SaveConfigClicked{});
    // Pressing Save queues just the printing. The forms it will print are already fixed, although
    // nothing has been sent yet.
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "17"});  // before the printing
    send(Message::AddZoneClicked{});
    send(Message::ZonePathChanged{1, "/mnt/b"});
    send(Message::ZoneLabelChanged{1, "tv"});
    ASSERT_TRUE(runtime.run_next());  // printed; SetConfig waits to go out
    // Printing has finished and its result has become the next piece of work. An edit made from
    // here on is too late for this save.
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    send(Message::ConnectionFieldChanged{CoreField::ActiveDownloads, "5"});  // on its way
    settle();
    ASSERT_EQ(app.settings.notice, "Saved revision 42");
    std::string stored = stored_config();
    // The stored values are those from the moment Save was pressed: 16 and not 17, the 4 that was
    // loaded and not 5, and the first zone without the second.
    EXPECT_NE(stored.find("active_seeds = 16\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("active_downloads = 4\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"/mnt/a\""), std::string::npos) << stored;
    EXPECT_EQ(stored.find("/mnt/b"), std::string::npos) << stored;
    // The answer must not put the sent values back into the fields: what was typed meanwhile stays
    // and still counts as unsaved.
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "17");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveDownloads), "5");
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Session));
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Storage));

    // Saved again, a zone removed and another edited while that save is on its way.
    send(Message::SaveConfigClicked{});
    // Removing zone 0 moves "/mnt/b" to index 0, so the label change that follows applies to that
    // zone and not to the removed one.
    send(Message::RemoveZoneClicked{0});
    send(Message::ZoneLabelChanged{0, "shows"});
    settle();
    stored = stored_config();
    EXPECT_NE(stored.find("active_seeds = 17\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("active_downloads = 5\n"), std::string::npos) << stored;
    // This save was pressed before the removal, so the daemon still gets "/mnt/a", and "tv" as the
    // label of the other zone.
    EXPECT_NE(stored.find("\"/mnt/a\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("label = \"tv\""), std::string::npos) << stored;
    // The session values were not touched after this second save, so their tab is clean, while the
    // removal and the new label keep Storage dirty.
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Session));
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Storage));
    send(Message::SaveConfigClicked{});
    settle();
    stored = stored_config();
    // The third save brings the document in line with the screen: the removed zone is gone and the
    // remaining one has its new label.
    EXPECT_EQ(stored.find("/mnt/a"), std::string::npos) << stored;
    EXPECT_NE(stored.find("path = \"/mnt/b\"\nlabel = \"shows\""), std::string::npos) << stored;
    EXPECT_EQ(stored.find("label = \"tv\""), std::string::npos) << stored;
    EXPECT_FALSE(has_unsaved_edits(app.settings));
}

TEST_F(SettingsFlowTest, ResultsOfAnOvertakenLoadOrSaveAreDropped) {
    send(Message::OpenSettings{});
    // The first load is held back unrun, so that the reload below can overtake it.
    std::vector<Task::Perform> first = runtime.take_work();
    send(Message::SaveConfigClicked{});  // a load is outstanding: nothing
    EXPECT_TRUE(runtime.queued_work().empty());
    send(Message::ReloadConfigClicked{});
    daemon.set_config("data_dir = \"/second\"\n", 2);
    settle();
    ASSERT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/second");
    // The first load answers last: it changes nothing.
    daemon.set_config("data_dir = \"/first\"\n", 1);
    // Running the old load now makes it read "/first" at revision 1. The window must recognise it
    // as overtaken, or older values would replace newer ones.
    for (const Task::Perform& work : first) {
        runtime.run(work);
    }
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/second");
    EXPECT_EQ(app.settings.revision, 2u);

    // A save is overtaken by a reload: its result is ignored and the reload is applied.
    daemon.set_config("data_dir = \"/second\"\n", 2);
    send(Message::ConnectionFieldChanged{CoreField::DataDir, "/edited"});
    send(Message::SaveConfigClicked{});
    // Only the printing has been taken out here, since a save sends its request after that step.
    std::vector<Task::Perform> save = runtime.take_work();
    send(Message::SaveConfigClicked{});  // busy: nothing
    EXPECT_TRUE(runtime.queued_work().empty());
    send(Message::ReloadConfigClicked{});
    send(Message::DiscardPromptAnswered{true});
    settle();
    // The printing ends after the reload has been applied. Its result must neither be sent nor
    // change the notice, or the discarded "/edited" could still reach the daemon.
    for (const Task::Perform& work : save) {
        runtime.run(work);
    }
    EXPECT_EQ(app.settings.notice, "Loaded revision 2");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/second");
    EXPECT_FALSE(app.settings.work.busy);
}

// Steps through a load and a save one piece of work at a time. Reading and printing the document
// are pieces of their own, and the page must stay busy across them, not just during the calls.
TEST_F(SettingsFlowTest, TheDocumentIsReadAndPrintedByWorkOfItsOwnWhileThePageStaysBusy) {
    send(Message::OpenSettings{});
    ASSERT_TRUE(runtime.run_next());  // GetConfig: its document is read beside the other calls
    // Lists the names of the waiting work in queue order, so a test can see both what is queued
    // and what would run next.
    const auto queued = [this] {
        std::vector<std::string> names;
        for (const Task::Perform& work : runtime.queued_work()) {
            names.push_back(work.name);
        }
        return names;
    };
    EXPECT_EQ(queued(), (std::vector<std::string>{"load_config_status", "read_daemon_config"}));
    ASSERT_TRUE(runtime.run_next());  // the other three calls
    EXPECT_TRUE(app.settings.work.busy);
    EXPECT_TRUE(app.settings.loading);
    // The status calls have already answered, yet the revision is still 0. Applying it ahead of
    // the document would pair a new revision with old forms.
    EXPECT_EQ(app.settings.revision, 0u) << "nothing is applied before the document is read";
    send(Message::SaveConfigClicked{});
    // Pressing Save during a load adds no work, so the queue still holds only the reading.
    EXPECT_EQ(queued(), std::vector<std::string>{"read_daemon_config"}) << "Save waits";
    ASSERT_TRUE(runtime.run_next());
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_FALSE(app.settings.loading);
    EXPECT_EQ(app.settings.notice, "Loaded revision 41");

    // The save is printed first; only its result goes out.
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    send(Message::SaveConfigClicked{});
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    EXPECT_EQ(runtime.queued_work().front().name, "print_daemon_config");
    EXPECT_TRUE(app.settings.work.busy);
    send(Message::ReloadConfigClicked{});  // asks: the edit is held
    // The answer is to keep editing, so the reload is dropped and the save already under way goes
    // on undisturbed.
    send(Message::DiscardPromptAnswered{false});
    ASSERT_TRUE(runtime.run_next());
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    EXPECT_EQ(runtime.queued_work().front().name, "save_daemon_config");
    settle();
    EXPECT_EQ(app.settings.notice, "Saved revision 42");
    EXPECT_NE(stored_config().find("active_seeds = 16\n"), std::string::npos);

    // A form the printing refuses: its message, nothing sent, the page free again.
    daemon.clear_calls();
    // The form accepts any text while typing. The number is checked when the document is printed,
    // so this error appears only after the queued work has run.
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "many"});
    send(Message::SaveConfigClicked{});
    settle();
    ASSERT_TRUE(app.settings.error);
    EXPECT_NE(app.settings.error->find("whole number"), std::string::npos) << *app.settings.error;
    // A refused form ends the save, so the busy flag has to be cleared on this path too; otherwise
    // the page would take no further save.
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_TRUE(calls_of("SetConfig").empty());

    // A printed save whose connection ended meanwhile is not sent on the next one.
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "17"});
    send(Message::SaveConfigClicked{});
    // The printing is held back while the connection below is lost and made again.
    std::vector<Task::Perform> print = runtime.take_work();
    // A window that does not know its daemon's start makes a new connection.
    app.daemon_start.reset();
    daemon.next_reply("ListTorrents", Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
    send(Message::RefreshClicked{});
    settle();
    runtime.advance(std::chrono::seconds(1));
    settle();
    // The printing now ends under a new connection. Its document was built from what the old one
    // had loaded, so it must not go out.
    for (const Task::Perform& work : print) {
        runtime.run(work);
    }
    settle();
    EXPECT_TRUE(calls_of("SetConfig").empty());
    EXPECT_EQ(app.settings.error, std::nullopt) << "a save that never went out has no outcome";
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "17");
}

// A document written for a newer daemon: keys and values the forms do not know, in every table
// and list entry, and lists written as empty inline arrays.
constexpr const char* kNewerDaemon =
    "future_top = \"kept\"\nqueue = { enabled = true, future_q = 2 } # inline\n\n"
    "[session]\nactive_seeds = 8\nfuture_limit = 4 # a newer daemon's key\n\n"
    "[network]\nfuture_net = \"x\"\n\n"
    "[scheduler]\ntimezone = \"UTC\"\nfuture_sched = { mode = \"holiday\" }\n"
    "holidays = [\"12-24\"]\n\n"
    "[rss]\nuser_agent = \"quillet/2\" # a newer daemon's key\nfeed = []\n\n"
    "[notify]\nfuture = { mode = \"hourly\" }\ntelegram = []\n\n"
    "[[notify.webhook]]\nurl = \"https://hooks.example/a\"\nheaders = { X-Token = \"1\" }\n\n"
    "[diskguard]\nfuture_knob = 3\n\n[[diskguard.zone]]\npath = \"/mnt/a\"\nlabel = \"tv\"\n"
    "quota = \"1T\"\n\n[[autoadd]]\npath = \"/w\"\non_success = 1\n\n"
    "[[hook]]\nevent = 2\ncommand = \"/bin/x\"\n";

// Edits a field on nearly every tab and then checks that the unknown keys in the same tables and
// list entries are still there with their values and types.
TEST_F(SettingsFlowTest, EditingEveryTabKeepsWhatTheFormsDoNotKnow) {
    daemon.set_config(kNewerDaemon, 5);
    send(Message::OpenSettings{});
    settle();
    ASSERT_EQ(app.settings.error, std::nullopt);
    // An empty inline array loads as an empty list without an error, so entries can be added to it
    // below.
    EXPECT_TRUE(app.settings.rss.feeds.empty());
    EXPECT_TRUE(app.settings.notify.telegram.empty());

    // Adding a feed also selects it: the field change that follows names no feed and still reaches
    // the new one. The same goes for the Telegram entry.
    send(Message::AddRssFeedClicked{});
    send(Message::RssFeedFieldChanged{RssFeedField::Url, "https://feeds.example/rss"});
    send(Message::AddTelegramClicked{});
    send(Message::TelegramFieldChanged{TelegramField::BotToken, "1:A"});
    send(Message::TelegramFieldChanged{TelegramField::ChatId, "-100"});
    // An entry that came with the document is not selected by itself, so it has to be chosen
    // before its fields can be edited.
    send(Message::WebhookSelected{0});
    send(Message::WebhookFieldChanged{WebhookField::Events, "added"});
    send(Message::DiskGuardEnabledToggled{true});
    // Zone messages carry the index of the zone, so no selection is needed first.
    send(Message::ZoneEnabledToggled{0, false});
    send(Message::WatchDirSelected{0});
    send(Message::WatchDirAddPausedToggled{true});
    send(Message::HookSelected{0});
    send(Message::HookEnabledToggled{false});
    send(Message::ConnectionFieldChanged{CoreField::DataDir, "/data"});
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "9"});
    send(Message::SchedulerFieldChanged{SchedulerField::Timezone, "Europe/Budapest"});
    send(Message::SchedulerCellClicked{0, 0});
    send(Message::SaveConfigClicked{});
    settle();
    ASSERT_EQ(app.settings.error, std::nullopt);
    ASSERT_EQ(app.settings.notice, "Saved revision 6");

    const std::string stored = stored_config();
    // Parsing the stored text again also proves that it is valid TOML. A missing key gives an
    // empty optional in the checks below, so it fails the comparison instead of crashing.
    const toml::table doc = toml::parse(stored);
    EXPECT_EQ(doc["rss"]["user_agent"].value<std::string>(), "quillet/2");
    EXPECT_EQ(doc["notify"]["future"]["mode"].value<std::string>(), "hourly");
    EXPECT_EQ(doc["notify"]["webhook"][0]["headers"]["X-Token"].value<std::string>(), "1");
    // The form holds the events as one text, while the document gets an array, hence the index in
    // this lookup.
    EXPECT_EQ(doc["notify"]["webhook"][0]["events"][0].value<std::string>(), "added");
    EXPECT_EQ(doc["diskguard"]["future_knob"].value<std::int64_t>(), 3);
    EXPECT_EQ(doc["diskguard"]["zone"][0]["quota"].value<std::string>(), "1T");
    EXPECT_EQ(doc["diskguard"]["zone"][0]["enabled"].value<bool>(), false);
    EXPECT_EQ(doc["autoadd"][0]["on_success"].value<std::int64_t>(), 1);
    EXPECT_EQ(doc["autoadd"][0]["add_paused"].value<bool>(), true);
    EXPECT_EQ(doc["hook"][0]["event"].value<std::int64_t>(), 2);
    EXPECT_EQ(doc["future_top"].value<std::string>(), "kept");
    EXPECT_EQ(doc["data_dir"].value<std::string>(), "/data");
    EXPECT_EQ(doc["queue"]["future_q"].value<std::int64_t>(), 2);
    EXPECT_EQ(doc["session"]["future_limit"].value<std::int64_t>(), 4);
    EXPECT_EQ(doc["session"]["active_seeds"].value<std::int64_t>(), 9);
    EXPECT_EQ(doc["network"]["future_net"].value<std::string>(), "x");
    EXPECT_EQ(doc["scheduler"]["future_sched"]["mode"].value<std::string>(), "holiday");
    EXPECT_EQ(doc["scheduler"]["holidays"][0].value<std::string>(), "12-24");
    EXPECT_EQ(doc["scheduler"]["timezone"].value<std::string>(), "Europe/Budapest");
    // The document had no week, so the click starts from all "g". It turns cell 0 of day 0 into
    // "y" and leaves the other 23 letters of that day's row.
    EXPECT_EQ(doc["scheduler"]["week"][0].value<std::string>(), "y" + std::string(23, 'g'));
    // The added entries are written as arrays of tables in place of the empty inline arrays.
    EXPECT_EQ(doc["rss"]["feed"][0]["url"].value<std::string>(), "https://feeds.example/rss");
    EXPECT_EQ(doc["notify"]["telegram"][0]["chat_id"].value<std::string>(), "-100");
    // The raw text is searched here because the parsed values alone would look the same for an
    // inline array and for an array of tables.
    EXPECT_NE(stored.find("[[rss.feed]]"), std::string::npos) << stored;
    EXPECT_NE(stored.find("[[notify.telegram]]"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("feed = []"), std::string::npos) << stored;

    // A newer daemon adds a key to the feed; editing the feed keeps it.
    std::string newer = stored;
    // The inner search finds the feed's header and the outer one the end of that line; adding 1
    // puts the new key on the line below, inside the feed's table.
    newer.insert(newer.find("\n", newer.find("[[rss.feed]]")) + 1, "since = 3\n");
    daemon.set_config(newer, 7);
    send(Message::ReloadConfigClicked{});
    settle();
    // After the reload the feed is selected again before it is edited, as the field message names
    // no feed.
    send(Message::RssFeedSelected{0});
    send(Message::RssFeedFieldChanged{RssFeedField::Label, "tv"});
    send(Message::SaveConfigClicked{});
    settle();
    const toml::table again = toml::parse(stored_config());
    EXPECT_EQ(again["rss"]["feed"][0]["since"].value<std::int64_t>(), 3);
    EXPECT_EQ(again["rss"]["feed"][0]["label"].value<std::string>(), "tv");

    // A list written inline with entries is still refused.
    for (const char* inline_list : {"[rss]\nfeed = [{ url = \"https://f.example\" }]\n",
                                    "[notify]\nwebhook = [{ url = \"https://h.example\" }]\n",
                                    "[notify]\ntelegram = [{ bot_token = \"1\" }]\n"}) {
        daemon.set_config(inline_list, 8);
        send(Message::ReloadConfigClicked{});
        settle();
        ASSERT_TRUE(app.settings.error) << inline_list;
        // Refusing concerns only inline lists that hold entries. The empty ones from the start of
        // this test load and are replaced when an entry is added.
        EXPECT_NE(app.settings.error->find("must be an array of tables"), std::string::npos)
            << *app.settings.error;
    }
}

// A load makes further calls beside GetConfig. When one of them fails the document is still
// applied, and the error has the name of the failed part in front.
TEST_F(SettingsFlowTest, CompanionErrorsShowOnlyWhenNoEarlierErrorIsShown) {
    daemon.next_reply("GetHookStatus", Reply::status(grpc::StatusCode::INTERNAL, "hooks down"));
    send(Message::OpenSettings{});
    settle();
    EXPECT_EQ(app.settings.notice, "Loaded revision 41");
    EXPECT_EQ(app.settings.error, std::optional<std::string>("hooks: Internal: hooks down"));

    daemon.next_reply("GetConfig", Reply::status(grpc::StatusCode::INTERNAL, "config down"));
    daemon.next_reply("ListLabels", Reply::status(grpc::StatusCode::INTERNAL, "labels down"));
    send(Message::ReloadConfigClicked{});
    settle();
    // Two calls fail here, and the error about the document wins. The labels error must not cover
    // the reason why nothing was loaded.
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Internal: config down"));

    daemon.next_reply("ListLabels", Reply::status(grpc::StatusCode::INTERNAL, "labels down"));
    send(Message::ReloadConfigClicked{});
    settle();
    // The document loads this time, so the error from the previous load is gone and the one about
    // the labels can show.
    EXPECT_EQ(app.settings.error, std::optional<std::string>("labels: Internal: labels down"));
}

// Two ways to fail before anything is sent: a form that doesn't pass its checks, and a daemon
// document that can't be parsed.
TEST_F(SettingsFlowTest, ABrokenDocumentOrAnInvalidEditSendsNothingAndKeepsTheEdits) {
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::Bind, "no-port"});
    send(Message::SaveConfigClicked{});
    settle();  // the document is printed and checked off the main thread
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Bind address must be host:port"));
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_TRUE(runtime.queued_work().empty());

    daemon.set_config("[session\n", 60);
    send(Message::ReloadConfigClicked{});
    send(Message::DiscardPromptAnswered{false});  // Keep editing: nothing is read
    EXPECT_TRUE(runtime.queued_work().empty());
    send(Message::ReloadConfigClicked{});
    send(Message::DiscardPromptAnswered{true});
    settle();
    ASSERT_TRUE(app.settings.error);
    EXPECT_EQ(app.settings.error->rfind("invalid TOML: ", 0), 0u);
    // The edit went at the user's word; the failed load leaves the forms as last loaded.
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::Bind), "127.0.0.1:50051");
    EXPECT_EQ(app.settings.revision, 41u);
    EXPECT_TRUE(calls_of("SetConfig").empty());
}

// A lock on bind makes the window ignore typing in that field. The list also names
// session.active_seeds, which stays editable because keys inside a table are not locked.
TEST_F(SettingsFlowTest, AnEnvironmentLockedFieldIgnoresTyping) {
    quillet::v1::GetConfigResponse locked;
    locked.set_toml(kConfig);
    locked.set_revision(41);
    locked.add_env_locked("bind");
    locked.add_env_locked("session.active_seeds");
    // The whole reply is built by hand and sent as serialized bytes, so the list of locked keys
    // arrives together with the usual document and revision.
    daemon.next_reply("GetConfig", Reply::raw(locked.SerializeAsString()));
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::Bind, "0.0.0.0:1"});
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "3"});
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::Bind), "127.0.0.1:50051");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "3");
}

// Opening Settings on a certain tab loads the configuration and that tab's status. Switching tabs
// later loads only the status and leaves the configuration alone.
TEST_F(SettingsFlowTest, OpeningOnATabAndSwitchingTabsStartTheirStatusLoads) {
    send(Message::OpenStorageSettings{});
    EXPECT_EQ(app.settings.section, SettingsSection::Storage);
    settle();
    EXPECT_EQ(calls_of("GetDisks").size(), 1u);
    EXPECT_EQ(calls_of("GetConfig").size(), 1u);
    app.settings.error = "kept";
    struct Case {
        SettingsSection section;
        const char* method;
    };
    for (const Case& c :
         {Case{SettingsSection::Notifications, "GetNotificationStatus"},
          Case{SettingsSection::Rss, "GetRssStatus"}, Case{SettingsSection::Storage, "GetDisks"}}) {
        daemon.clear_calls();
        // An old notice is planted so the next check can show that switching tabs clears it at
        // once, before the status call has answered.
        app.settings.notice = "old";
        send(Message::SettingsSectionSelected{c.section});
        EXPECT_TRUE(app.settings.notice.empty());
        settle();
        // The full list of calls is compared, so an extra GetConfig on a tab switch would fail
        // here.
        EXPECT_EQ(daemon.call_methods(), std::vector<std::string>{c.method});
    }
    daemon.clear_calls();
    send(Message::SettingsSectionSelected{SettingsSection::Session});
    settle();
    // The Session tab has no status of its own, so selecting it makes no call.
    EXPECT_TRUE(daemon.call_methods().empty());
    send(Message::CloseDialog{});
    send(Message::OpenSchedulerSettings{});
    EXPECT_EQ(app.settings.section, SettingsSection::Scheduler);
}

// Without a client, each request must stop before it queues work or marks the page busy, as no
// answer would come to clear that flag again.
TEST_F(SettingsFlowTest, WithoutADaemonEverySettingsRequestSaysNotConnected) {
    app.client.reset();
    send(Message::OpenSettings{});
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_TRUE(app.settings.not_connected);
    // The flag is lowered by hand so that the next check shows Save raising it for itself.
    app.settings.not_connected = false;
    send(Message::SaveConfigClicked{});
    EXPECT_TRUE(app.settings.not_connected);
    send(Message::RefreshBlocklistClicked{});
    send(Message::SettingsSectionSelected{SettingsSection::Rss});
    EXPECT_TRUE(runtime.queued_work().empty());
}

TEST_F(SettingsFlowTest, RefreshingTheBlocklistShowsItsCountAndReloadsTheStatus) {
    quillet::v1::RefreshBlocklistResponse ranges;
    ranges.set_ranges(1234);
    // Gives the daemon a fixed answer for this method, so the count in the notice below is known.
    daemon.set_canned("RefreshBlocklist", ranges);
    send(Message::RefreshBlocklistClicked{});
    settle();
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, tr_fmt("Blocklist: {} ranges", {"1234"}));
    // The exact order is checked: the status must be asked for after the refresh, or it would show
    // the blocklist as it was before.
    EXPECT_EQ(daemon.call_methods(),
              (std::vector<std::string>{"GetStats", "RefreshBlocklist", "GetStatus"}));
}

// The palette and the language are global to the process, so the destructor puts them back, also
// after a failed test; otherwise they would carry over into the tests that follow.
struct AppearanceTest : CoreFixture, ::testing::Test {
    ~AppearanceTest() override {
        theme::set_palette(palette_for_config(GuiConfig{}));
        set_language(Language::Hungarian);
    }
};

// A choice takes effect as soon as it is clicked and its save runs later. A failed save therefore
// leaves the choice in force and must be reported.
TEST_F(AppearanceTest, ChoicesApplyAtOnceAndAreSaved) {
    send(Message::AccentChanged{"#46a758"});
    // In force before its save has run: the save is work for the pool.
    EXPECT_EQ(theme::accent(), *parse_accent("#46a758"));
    EXPECT_TRUE(platform.saved_configs.empty());
    settle();
    ASSERT_EQ(platform.saved_configs.size(), 1u);
    EXPECT_FALSE(platform.saved_configs[0].first.theme.has_value()) << "only the accent changed";
    EXPECT_EQ(platform.saved_configs[0].first.accent, std::optional<std::string>("#46a758"));

    send(Message::ThemeChanged{"light"});
    EXPECT_EQ(app.config.accent, std::optional<std::string>("#46a758"));
    // The expected colour comes from a configuration with only the theme set, so the accent chosen
    // earlier is shown not to affect the background.
    GuiConfig light;
    light.theme = "light";
    EXPECT_EQ(theme::background(), palette_for_config(light).background);

    send(Message::LanguageChanged{"en"});
    EXPECT_EQ(current_language(), Language::English);
    settle();
    EXPECT_EQ(platform.saved_configs.back().first.lang, std::optional<std::string>("en"));

    platform.save_error = "Read-only file system";
    send(Message::ThemeChanged{"dark"});
    settle();
    // Builds the expected reason anew at each use, because tr follows the current language and
    // that changes between the two checks.
    const auto why = [&] {
        return tr_fmt("cannot save {}: {}",
                      {app.config_path, std::string(tr("Read-only file system"))});
    };
    EXPECT_EQ(shown_status(app), tr_fmt("The appearance is not saved: {}", {why()}));
    // The failed save does not take the choice back: the window keeps "dark" and still has it to
    // write later.
    EXPECT_EQ(app.config.theme, std::optional<std::string>("dark"));
    send(Message::LanguageChanged{"hu"});
    settle();
    EXPECT_EQ(shown_status(app), tr_fmt("The language is not saved: {}", {why()}));
    EXPECT_EQ(current_language(), Language::Hungarian);

    // The failed changes go along with the next save.
    platform.save_error.reset();
    // From here on saves go to a real file, so the checks below read what a restart would find.
    platform.write_files = true;
    send(Message::AccentChanged{"#e54d2e"});
    settle();
    Result<GuiConfig> file = load_gui_config(app.config_path);
    ASSERT_TRUE(file.ok()) << file.error();
    // Only the accent was clicked after the failures, yet the theme and the language are in the
    // file too, so this save also carried the changes still waiting.
    EXPECT_EQ(file->theme, std::optional<std::string>("dark"));
    EXPECT_EQ(file->lang, std::optional<std::string>("hu"));
    EXPECT_EQ(file->accent, std::optional<std::string>("#e54d2e"));
}

// Two quick clicks leave gui.toml with the last one, whichever save the pool runs first; a save
// that finds a later one has reached the file writes nothing.
TEST_F(AppearanceTest, QuickClicksLeaveTheFileWithTheLast) {
    platform.write_files = true;
    // The pool may run two saves in either order, so both orders are tried against the same
    // result.
    for (const bool later_first : {true, false}) {
        SCOPED_TRACE(later_first ? "later save first" : "in order");
        // The record is emptied in each round because the number of writes is checked at its end.
        platform.saved_configs.clear();
        send(Message::ThemeChanged{"dark"});
        send(Message::ThemeChanged{"light"});
        std::vector<Task::Perform> work = runtime.take_work();
        ASSERT_EQ(work.size(), 2u);
        // With later_first the "light" save at index 1 runs before the "dark" one at index 0; in
        // the other round they run as clicked.
        runtime.run(work[later_first ? 1 : 0]);
        runtime.run(work[later_first ? 0 : 1]);
        Result<GuiConfig> file = load_gui_config(app.config_path);
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_EQ(file->theme, std::optional<std::string>("light"));
        // When the later save ran first, the older one finds its change outdated and writes
        // nothing, which makes one write. In order, both write.
        EXPECT_EQ(platform.saved_configs.size(), later_first ? 1u : 2u);
        EXPECT_FALSE(shown_status(app).starts_with("Cannot")) << shown_status(app);
        EXPECT_TRUE(app.config_saves.unsaved.empty());
        // The file can be read and written by its owner alone, since it may also hold the servers'
        // tokens.
        EXPECT_EQ(file_mode(app.config_path), 0600u);
    }
}

// A server deleted while a theme's save is on its way stays deleted, in the file and in the
// window's list, when that save ends late; the file has the theme too.
TEST_F(AppearanceTest, AServersSaveMadeWhileAThemeSaveIsOnItsWayStays) {
    GuiConfig start;
    start.profiles = {ServerProfile{"accA", "https://127.0.0.1:1", "", "t", std::nullopt}};
    // Written directly and not through the window, so the app created next finds the server in its
    // file.
    ASSERT_TRUE(save_gui_config(start, app.config_path).ok());
    app = App::create(platform, {}, app.config_path);
    platform.write_files = true;
    send(Message::ThemeChanged{"light"});
    // The theme's save is still waiting at this point, and the server is deleted before it runs.
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    send(Message::DeleteServerClicked{"accA"});
    settle();
    Result<GuiConfig> file = load_gui_config(app.config_path);
    ASSERT_TRUE(file.ok()) << file.error();
    // Were the theme's save to write the configuration as it was when clicked, the deleted server
    // would come back here.
    EXPECT_TRUE(file->profiles.empty());
    EXPECT_EQ(file->theme, std::optional<std::string>("light"));
    EXPECT_TRUE(app.config.profiles.empty());
    EXPECT_TRUE(app.config_saves.unsaved.empty());
}

// A gui.toml that did not load at start-up is kept aside once, as it was, however many saves
// are on their way when the first of them reaches the file.
TEST_F(AppearanceTest, QuickClicksKeepTheUnloadableFileAsItWas) {
    const std::string broken = "theme = [not toml\n";
    {
        // The inner block closes the stream, so the text has reached the file before the app reads
        // it.
        std::ofstream out(app.config_path);
        out << broken;
    }
    app = App::create(platform, {}, app.config_path);
    platform.write_files = true;
    // Two saves are queued while the unreadable file is still in place, so each could believe it
    // has to be set aside.
    send(Message::ThemeChanged{"light"});
    send(Message::AccentChanged{"#46a758"});
    settle();
    std::ifstream kept(app.config_path + ".invalid");
    // Reads the file character by character without skipping white space. The extra parentheses
    // keep the line from being taken for a function declaration.
    const std::string kept_text((std::istreambuf_iterator<char>(kept)),
                                std::istreambuf_iterator<char>());
    // Setting the file aside a second time would have put the first save's output here in place of
    // the original text.
    EXPECT_EQ(kept_text, broken);
    Result<GuiConfig> file = load_gui_config(app.config_path);
    ASSERT_TRUE(file.ok()) << file.error();
    // Both choices must be in the new file: starting afresh after a broken one must not drop
    // either of the two clicks.
    EXPECT_EQ(file->theme, std::optional<std::string>("light"));
    EXPECT_EQ(file->accent, std::optional<std::string>("#46a758"));
}

}  // namespace
}  // namespace quillet::testing
