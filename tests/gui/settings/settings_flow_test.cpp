// The settings document flow against the test daemon: open, load, edit, save, and the results
// that arrive late, fail or conflict; the appearance changes.
#include <gtest/gtest.h>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "theme/palette.hpp"

namespace quillet::testing {
namespace {

constexpr const char* kConfig =
    "# daemon configuration\ndata_dir = \"/var/lib/quillet\"\nbind = \"127.0.0.1:50051\"\n\n"
    "[session] # engine limits\ndownload_rate_limit = 0\nupload_rate_limit = 0\n"
    "active_downloads = 4\nactive_seeds = 8\nactive_limit = 12\nseed_mode = false\n"
    "prefetch = 9 # a newer daemon's option\n\n[queue]\nenabled = true\n\n"
    "[network]\nproxy_type = \"\"\nproxy_host = \"\"\nproxy_port = 0\nproxy_username = \"\"\n"
    "proxy_password = \"\"\nencryption = \"enabled\"\nproxy_peer_connections = false\n"
    "upnp = true\nnatpmp = true\n\n# watch folders\n[[autoadd]]\npath = \"/w\"\n"
    "min_free_bytes = \"not a number\"\n\n[telemetry]\nendpoint = \"x\"\n";

struct SettingsFlowTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    SettingsFlowTest() {
        daemon.set_config(kConfig, 41);
        connect(daemon);
        daemon.clear_calls();
    }

    std::vector<RecordedCall> calls_of(const std::string& method) const {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : daemon.calls()) {
            if (call.method == method) {
                found.push_back(call);
            }
        }
        return found;
    }

    std::string stored_config() {
        return daemon.with_state([](DaemonState& s) { return s.config_toml; });
    }
};

TEST_F(SettingsFlowTest, AnEditedKeyIsTheOnlyChangeTheDaemonStores) {
    send(Message::OpenSettings{});
    EXPECT_TRUE(app.settings.busy);
    settle();
    ASSERT_EQ(app.dialog, std::optional(DialogKind::Settings));
    EXPECT_FALSE(app.settings.busy);
    EXPECT_EQ(app.settings.error, std::nullopt);
    EXPECT_EQ(app.settings.notice, "Loaded revision 41");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "8");
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Connection));

    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Session));
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Connection));
    send(Message::SaveConfigClicked{});
    EXPECT_TRUE(app.settings.busy);
    settle();

    ASSERT_EQ(calls_of("SetConfig").size(), 1u);
    const auto request = calls_of("SetConfig")[0].as<quillet::v1::SetConfigRequest>();
    EXPECT_EQ(request.expected_revision(), 41u);
    std::string expected = kConfig;
    expected.replace(expected.find("active_seeds = 8"), 16, "active_seeds = 16");
    EXPECT_EQ(request.toml(), expected);
    EXPECT_EQ(stored_config(), expected);

    EXPECT_EQ(app.settings.notice, "Saved revision 42");
    EXPECT_EQ(app.settings.revision, 42u);
    EXPECT_EQ(app.settings.document, expected);
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Session));
    // The save reloads the page and the labels (the load brought them once already).
    EXPECT_EQ(calls_of("ListLabels").size(), 2u);
    EXPECT_GE(calls_of("ListTorrents").size(), 1u);
}

TEST_F(SettingsFlowTest, SaveIsRefusedUntilALoadHasSucceeded) {
    send(Message::SaveConfigClicked{});
    EXPECT_EQ(app.settings.error, std::optional<std::string>(tr("Load the configuration first")));
    EXPECT_TRUE(runtime.queued_work().empty());
    daemon.next_reply("GetConfig", Reply::status(grpc::StatusCode::UNAVAILABLE, "down"));
    send(Message::OpenSettings{});
    settle();
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Unavailable: down"));
    send(Message::SaveConfigClicked{});
    settle();
    EXPECT_TRUE(calls_of("SetConfig").empty());
    EXPECT_EQ(stored_config(), kConfig);
}

TEST_F(SettingsFlowTest, AStaleRevisionKeepsTheEditsAndReloadBringsTheLiveDocument) {
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::DataDir, "/mine"});
    daemon.set_config("data_dir = \"/theirs\"\n", 50);  // someone else saved meanwhile
    send(Message::SaveConfigClicked{});
    settle();
    EXPECT_EQ(app.settings.notice, "Save failed; Reload re-reads the live document");
    ASSERT_TRUE(app.settings.error);
    EXPECT_NE(app.settings.error->find("config revision mismatch"), std::string::npos)
        << *app.settings.error;
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/mine");
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Connection));
    EXPECT_EQ(stored_config(), "data_dir = \"/theirs\"\n");

    send(Message::ReloadConfigClicked{});
    settle();
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/theirs");
    EXPECT_EQ(app.settings.revision, 50u);
    EXPECT_EQ(app.settings.error, std::nullopt);
}

TEST_F(SettingsFlowTest, ResultsOfAnOvertakenLoadOrSaveAreDropped) {
    send(Message::OpenSettings{});
    std::vector<Task::Perform> first = runtime.take_work();
    send(Message::SaveConfigClicked{});  // a load is outstanding: nothing
    EXPECT_TRUE(runtime.queued_work().empty());
    send(Message::ReloadConfigClicked{});
    daemon.set_config("data_dir = \"/second\"\n", 2);
    settle();
    ASSERT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/second");
    // The first load answers last: it changes nothing.
    daemon.set_config("data_dir = \"/first\"\n", 1);
    for (const Task::Perform& work : first) {
        runtime.run(work);
    }
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/second");
    EXPECT_EQ(app.settings.revision, 2u);

    // A save is overtaken by a reload: its result is ignored and the reload is applied.
    daemon.set_config("data_dir = \"/second\"\n", 2);
    send(Message::ConnectionFieldChanged{CoreField::DataDir, "/edited"});
    send(Message::SaveConfigClicked{});
    std::vector<Task::Perform> save = runtime.take_work();
    send(Message::SaveConfigClicked{});  // busy: nothing
    EXPECT_TRUE(runtime.queued_work().empty());
    send(Message::ReloadConfigClicked{});
    settle();
    for (const Task::Perform& work : save) {
        runtime.run(work);
    }
    EXPECT_EQ(app.settings.notice, "Loaded revision 2");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "/second");
    EXPECT_FALSE(app.settings.busy);
}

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
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Internal: config down"));

    daemon.next_reply("ListLabels", Reply::status(grpc::StatusCode::INTERNAL, "labels down"));
    send(Message::ReloadConfigClicked{});
    settle();
    EXPECT_EQ(app.settings.error, std::optional<std::string>("labels: Internal: labels down"));
}

TEST_F(SettingsFlowTest, ABrokenDocumentOrAnInvalidEditSendsNothingAndKeepsTheEdits) {
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::Bind, "no-port"});
    send(Message::SaveConfigClicked{});
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Bind address must be host:port"));
    EXPECT_FALSE(app.settings.busy);
    EXPECT_TRUE(runtime.queued_work().empty());

    daemon.set_config("[session\n", 60);
    send(Message::ReloadConfigClicked{});
    settle();
    ASSERT_TRUE(app.settings.error);
    EXPECT_EQ(app.settings.error->rfind("invalid TOML: ", 0), 0u);
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::Bind), "no-port");
    EXPECT_EQ(app.settings.revision, 41u);
    EXPECT_TRUE(calls_of("SetConfig").empty());
}

TEST_F(SettingsFlowTest, AnEnvironmentLockedFieldIgnoresTyping) {
    quillet::v1::GetConfigResponse locked;
    locked.set_toml(kConfig);
    locked.set_revision(41);
    locked.add_env_locked("bind");
    locked.add_env_locked("session.active_seeds");
    daemon.next_reply("GetConfig", Reply::raw(locked.SerializeAsString()));
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::Bind, "0.0.0.0:1"});
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "3"});
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::Bind), "127.0.0.1:50051");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "3");
}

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
        app.settings.notice = "old";
        send(Message::SettingsSectionSelected{c.section});
        EXPECT_TRUE(app.settings.notice.empty());
        settle();
        EXPECT_EQ(daemon.call_methods(), std::vector<std::string>{c.method});
    }
    daemon.clear_calls();
    send(Message::SettingsSectionSelected{SettingsSection::Session});
    settle();
    EXPECT_TRUE(daemon.call_methods().empty());
    send(Message::CloseDialog{});
    send(Message::OpenSchedulerSettings{});
    EXPECT_EQ(app.settings.section, SettingsSection::Scheduler);
}

TEST_F(SettingsFlowTest, WithoutADaemonEverySettingsRequestSaysNotConnected) {
    app.client.reset();
    send(Message::OpenSettings{});
    EXPECT_FALSE(app.settings.busy);
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Not connected"));
    app.settings.error.reset();
    send(Message::SaveConfigClicked{});
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Not connected"));
    send(Message::RefreshBlocklistClicked{});
    send(Message::SettingsSectionSelected{SettingsSection::Rss});
    EXPECT_TRUE(runtime.queued_work().empty());
}

TEST_F(SettingsFlowTest, RefreshingTheBlocklistShowsItsCountAndReloadsTheStatus) {
    quillet::v1::RefreshBlocklistResponse ranges;
    ranges.set_ranges(1234);
    daemon.set_canned("RefreshBlocklist", ranges);
    send(Message::RefreshBlocklistClicked{});
    settle();
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, tr_fmt("Blocklist: {} ranges", {"1234"}));
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"RefreshBlocklist", "GetStatus"}));
}

struct AppearanceTest : CoreFixture, ::testing::Test {
    ~AppearanceTest() override {
        theme::set_palette(palette_for_config(GuiConfig{}));
        set_language(Language::Hungarian);
    }
};

TEST_F(AppearanceTest, ChoicesApplyAtOnceAndAreSaved) {
    send(Message::AccentChanged{"#46a758"});
    ASSERT_EQ(platform.saved_configs.size(), 1u);
    EXPECT_EQ(platform.saved_configs[0].first.theme, std::optional<std::string>("dark"));
    EXPECT_EQ(platform.saved_configs[0].first.accent, std::optional<std::string>("#46a758"));
    EXPECT_EQ(theme::accent(), *parse_accent("#46a758"));

    send(Message::ThemeChanged{"light"});
    EXPECT_EQ(app.config.accent, std::optional<std::string>("#46a758"));
    GuiConfig light;
    light.theme = "light";
    EXPECT_EQ(theme::background(), palette_for_config(light).background);

    send(Message::LanguageChanged{"en"});
    EXPECT_EQ(current_language(), Language::English);
    EXPECT_EQ(platform.saved_configs.back().first.lang, std::optional<std::string>("en"));

    platform.save_error = "read-only file system";
    send(Message::ThemeChanged{"dark"});
    EXPECT_EQ(shown_status(app), "Cannot save appearance: read-only file system");
    EXPECT_EQ(app.config.theme, std::optional<std::string>("dark"));
    send(Message::LanguageChanged{"hu"});
    EXPECT_EQ(shown_status(app), "Cannot save language: read-only file system");
    EXPECT_EQ(current_language(), Language::Hungarian);
}

}  // namespace
}  // namespace quillet::testing
