// The Import page's handlers against the test daemon: an import acts only on the source the
// shown preview was read from.
#include <gtest/gtest.h>

#include "core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/import_page.hpp"

namespace quillet::testing {
namespace {

struct ImportTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    void type_dirs(std::string state_dir, std::string plugin_dir) {
        send(Message::ImportStateDirChanged{std::move(state_dir)});
        send(Message::ImportPluginDirChanged{std::move(plugin_dir)});
    }
    std::vector<RecordedCall> calls_of(const std::string& method) const {
        return quillet::testing::calls_of(daemon, method);
    }
};

TEST_F(ImportTest, AnImportSendsThePreviewedSourceOnly) {
    connect(daemon);
    set_language(Language::English);  // the start-up follows the machine's locale
    type_dirs(" /a ", "\t/p ");
    send(Message::PreviewImportClicked{});
    EXPECT_TRUE(app.settings.work.import_previewing);
    settle();
    ASSERT_TRUE(app.settings.work.import_preview.has_value());
    EXPECT_EQ(app.settings.work.import_previewed_dirs, (ImportDirs{"/a", "/p"}));
    EXPECT_EQ(
        calls_of("ImportPreview").at(0).as<quillet::v1::ImportPreviewRequest>().plugin_config_dir(),
        "/p");

    // Fields that name another source: the import is refused without a call.
    send(Message::ImportStateDirChanged{"/b"});
    EXPECT_FALSE(import_matches_preview(app.settings));
    send(Message::StartImportClicked{});
    EXPECT_FALSE(app.settings.work.import_running);
    EXPECT_TRUE(runtime.queued_work().empty());

    // Blanks around the same source do not count as a change.
    send(Message::ImportStateDirChanged{"/a  "});
    send(Message::StartImportClicked{});
    EXPECT_TRUE(app.settings.work.import_running);
    settle();
    EXPECT_FALSE(app.settings.work.import_running);
    const auto sent = calls_of("ImportState").at(0).as<quillet::v1::ImportStateRequest>();
    EXPECT_EQ(sent.state_dir(), "/a");
    EXPECT_EQ(sent.plugin_config_dir(), "/p");
    EXPECT_EQ(calls_of("ImportPreview").size(), 2u) << "read again after the import";

    // A preview result belongs to the source it was read from, whatever the fields say now.
    send(Message::ImportPreviewLoaded{ImportPreviewResponse{}, ImportDirs{"/c", ""},
                                      app.connection_epoch});
    EXPECT_FALSE(import_matches_preview(app.settings));

    // Without a daemon the import says so.
    app.client.reset();
    send(Message::StartImportClicked{});
    EXPECT_TRUE(app.settings.not_connected);
    EXPECT_TRUE(runtime.queued_work().empty());
}

TEST(ImportResultTest, OnlyTheExactErrorStatusGivesALine) {
    ImportStateResponse response;
    response.added = 3;
    response.skipped = 1;
    response.failed = 2;
    response.outcomes = {{"a", "", "error", "no data"},
                         {"b", "", "Error", "x"},
                         {"c", "", "error ", "y"},
                         {"d", "", "added", ""},
                         {"e", "", "error", ""}};
    const ImportResult result = import_result_from(response);
    EXPECT_EQ(result.failures, (std::vector<std::string>{"a: no data", "e: "}));
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(result.failed, 2u);
}

}  // namespace
}  // namespace quillet::testing
