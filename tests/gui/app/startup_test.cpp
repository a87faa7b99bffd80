// Start-up: gui.toml, the server editor's first form, the command line and the boot step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet::testing {
namespace {

// With no file on disk the app falls back to the default form, and the boot step then opens the
// dialog instead of queuing a connection. The form is checked both against default_server_form()
// and against a literal address, so a changed default is noticed too.
TEST(StartupTest, MissingFileGivesTheDefaultFormAndOpensTheServersDialog) {
    CoreFixture f;
    // The new app replaces the fixture's own, and create returns before the assignment happens, so
    // the old app's path is still intact while it is read.
    f.app = App::create(f.platform, {}, f.app.config_path);
    EXPECT_EQ(f.app.status, "No profiles yet; fill in the fields and save");
    EXPECT_EQ(f.app.server_form, default_server_form());
    EXPECT_EQ(f.app.server_form.server, "https://127.0.0.1:50051");
    EXPECT_FALSE(f.app.measure_mode);

    f.runtime.spawn(boot_connect(f.app));
    EXPECT_TRUE(f.runtime.queued_work().empty()) << "nothing to connect to or ask";
    EXPECT_EQ(f.runtime.timer_count(), 1u) << "the look at gui.toml";
    EXPECT_EQ(f.app.dialog, DialogKind::Servers);
    EXPECT_EQ(f.app.connection_state, ConnectionState::Idle);
}

TEST(StartupTest, UnreadableConfigurationLeavesAUsableClientWithTheError) {
    CoreFixture f;
    f.dir.write("gui.toml", "profiles = [ this is not toml");
    f.app = App::create(f.platform, {}, f.app.config_path);
    // A search from the back limited to position 0 can match only at the start, so a result of 0
    // means the status begins with this prefix. The parser's own wording after it stays open.
    EXPECT_EQ(f.app.status.rfind("Config error: ", 0), 0u) << f.app.status;
    EXPECT_TRUE(f.app.config.profiles.empty());
    EXPECT_EQ(f.app.server_form, default_server_form());
    f.runtime.spawn(boot_connect(f.app));
    EXPECT_TRUE(f.runtime.queued_work().empty()) << "nothing to connect to or ask";
    EXPECT_EQ(f.runtime.timer_count(), 1u) << "the look at gui.toml";
    EXPECT_EQ(f.app.dialog, DialogKind::Servers);
}

// Binary mode keeps line ends untouched, so texts compare byte for byte. A file that can't be
// opened gives an empty string, which makes the comparisons below fail instead of throwing.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What is kept is the text on disk at the first save that succeeds, not the broken text read at
// start-up. The steps run in that order: failed load, repair by hand, failed save, good save, one
// more save.
TEST(StartupTest, AConfigurationThatFailedToLoadIsKeptAtTheFirstSaveEvenWhenRepairedMeanwhile) {
    CoreFixture f;
    f.platform.write_files = true;
    f.dir.write("gui.toml", "profiles = [ this is not toml");
    f.app = App::create(f.platform, {}, f.app.config_path);
    ASSERT_EQ(f.app.status.rfind("Config error: ", 0), 0u) << f.app.status;

    // Repaired by hand while the client runs: it loads now, but the client holds none of it.
    const std::string repaired =
        "theme = \"light\"\n[[profiles]]\nname = \"hand\"\nserver = \"https://h:1\"\n"
        "ca = \"/ca.pem\"\ntoken = \"t\"\n";
    f.dir.write("gui.toml", repaired);
    const auto kept = f.dir.path() / "gui.toml.invalid";

    // A save that fails keeps nothing and leaves the duty to the next one.
    f.platform.save_error = "disk full";
    // No profile is called "gone", so the deletion serves to trigger a save without removing a
    // server.
    f.send(Message::DeleteServerClicked{"gone"});
    f.settle();
    // The inner text is built first and becomes the second argument of the outer one: "gone is not
    // deleted: cannot save <path>: disk full".
    EXPECT_EQ(f.app.server_status,
              tr_fmt("{} is not deleted: {}",
                     {"gone", tr_fmt("cannot save {}: {}", {f.app.config_path, "disk full"})}));
    EXPECT_FALSE(std::filesystem::exists(kept));
    f.platform.save_error.reset();

    f.send(Message::DeleteServerClicked{"gone"});
    f.settle();
    EXPECT_EQ(f.app.server_status, tr_fmt("Deleted {}", {"gone"}));
    EXPECT_EQ(file_text(kept), repaired);
    // The repaired file's server stays, and the window's list follows it.
    Result<GuiConfig> saved = load_gui_config(f.app.config_path);
    // The result is dereferenced next, so a failed load has to end the test here; the size check
    // does the same for the index 0.
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_EQ(saved->profiles.size(), 1u);
    EXPECT_EQ(saved->profiles[0].name, "hand");
    // The client started with no profiles, so equal lists show that the save also brought "hand"
    // into memory.
    EXPECT_EQ(saved->profiles, f.app.config.profiles);

    // Later saves replace the client's own file as usual and leave the kept copy alone.
    f.send(Message::DeleteServerClicked{"gone again"});
    f.settle();
    EXPECT_EQ(file_text(kept), repaired);
}

TEST(StartupTest, AnActiveNameWithoutProfileShowsTheFirstProfileAndConnectsNowhere) {
    CoreFixture f;
    GuiConfig config;
    config.profiles = {{"first", "https://a:1", "/a.pem", "t", std::nullopt},
                       {"second", "https://b:1", "/b.pem", "t", std::nullopt}};
    // The name matches neither profile. The form falls back to the first entry for display only,
    // and no work is left in the queue for it.
    config.active = "missing";
    f.start(config);
    EXPECT_EQ(f.app.status, "Not connected");
    EXPECT_EQ(f.app.server_form.name, "first");
    EXPECT_EQ(f.app.dialog, DialogKind::Servers);
    EXPECT_TRUE(f.runtime.queued_work().empty());
}

TEST(StartupTest, SavedServersWithNoneActiveAreProbedAtOnce) {
    CoreFixture f;
    TestDaemon daemon;
    GuiConfig config;
    // Both profiles point at the same daemon and active stays unset, so its call log collects the
    // probes of both rows.
    config.profiles = {profile_for(daemon, "a", true), profile_for(daemon, "b", true)};
    f.start(config);
    EXPECT_EQ(f.app.dialog, DialogKind::Servers);
    ASSERT_EQ(f.app.server_rows.size(), 2u);
    EXPECT_EQ(f.app.server_status, "Checking servers...");
    f.settle();
    for (const ServerRow& row : f.app.server_rows) {
        // This tells only that an outcome was recorded for the row, whatever it was.
        EXPECT_TRUE(row.status.has_value()) << row.name;
    }
    EXPECT_EQ(f.app.server_status, "");
    EXPECT_EQ(f.app.connection_state, ConnectionState::Idle) << "probes are no connection";
    // The exact list also rules out further calls: two rows give two GetStatus calls and nothing
    // else.
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStatus", "GetStatus"}));
}

// The whole argument has to match, in the same case, at any position: "--measure" counts between
// "x" and "y", while "--measure=1" and "--AUTO" do not.
TEST(StartupTest, OnlyTheExactBenchmarkSwitchesTurnTheModeOn) {
    struct Case {
        std::vector<std::string> arguments;
        bool measure;
    };
    const Case cases[] = {
        {{}, false},
        {{"--auto"}, true},
        {{"x", "--measure", "y"}, true},
        {{"--measure=1"}, false},
        {{"--AUTO"}, false},
        {{"-measure"}, false},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps the mode set by one from showing in the next.
        CoreFixture f;
        f.app = App::create(f.platform, c.arguments, f.app.config_path);
        EXPECT_EQ(f.app.measure_mode, c.measure) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace quillet::testing
