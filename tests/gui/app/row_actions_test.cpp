// The row menu's single-torrent actions against the test daemon: the switches, force recheck,
// the rename dialog's flow and opening a torrent's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "actions_fixture.hpp"
#include "app/handlers.hpp"
#include "app/row_menu.hpp"
#include "eventually.hpp"
#include "one_thread.hpp"
#include "platform/system_platform.hpp"

namespace quillet::testing {
namespace {

// Joins the action helpers with shortcuts for the row menu and the rename dialog. The helpers only
// send messages; the request that results waits in the queue until settle().
struct RowActionTest : ActionsFixture, ::testing::Test {
    std::string notice() const { return app.notice ? app.notice->text : std::string("(none)"); }
    // A click on the entry of the open menu at that place, through the table's hit test.
    void choose_entry(int entry) {
        ASSERT_TRUE(app.row_menu.has_value());
        const Point top = app.row_menu->position;
        // The entries start 4 below the menu's top and are 26 high, and 13 more is the middle of
        // one: entry 5 is hit at 4 + 130 + 13 = 147.
        click({top.x + 10, top.y + 4 + static_cast<float>(entry) * 26 + 13});
    }
    void add_files(std::uint64_t id, std::vector<std::string> paths) {
        daemon.with_state([&](DaemonState& state) {
            for (const std::string& path : paths) {
                quillet::v1::TorrentFile file;
                file.set_path(path);
                file.set_size(10);
                // The torrent must have been added before, since at() throws for an unknown id.
                // The order of the paths gives the file indexes that the rename requests use.
                state.torrents.at(id).files.push_back(file);
            }
            return 0;
        });
    }
    void rename_to(std::string name) {
        send(Message::RenameNameChanged{std::move(name)});
        send(Message::RenameSubmitted{});
    }
};

// A switch sends the opposite of the state in the opened menu, shows its notice at once and
// reloads the page after the answer, whether that is a success or a failure.
TEST_F(RowActionTest, TheSwitchesSendTheNegationOfWhatTheMenuShowed) {
    add(1, 3);
    daemon.with_state([](DaemonState& state) {
        state.torrents.at(1).torrent.set_sequential(true);
        return 0;
    });
    connect_in_english();
    right_click_row(0);
    ASSERT_EQ(row_context_menu(*app.row_menu)[5].text, "✓ Sequential download");
    const std::size_t queries = page_queries();
    choose_entry(5);
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_EQ(notice(), "Sequential download off") << "shown before the daemon answers";
    settle();
    const auto sequential = requests<quillet::v1::SetSequentialRequest>("SetSequential");
    ASSERT_EQ(sequential.size(), 1u);
    EXPECT_EQ(sequential[0].id(), 1u);
    EXPECT_FALSE(sequential[0].enabled());
    EXPECT_EQ(page_queries(), queries + 1);
    EXPECT_FALSE(loaded(1).sequential);

    right_click_row(0);
    // The prepared reply is used up by the next call of this method, so only the super-seeding
    // request fails.
    daemon.next_reply("SetSuperSeeding",
                      Reply::status(grpc::StatusCode::FAILED_PRECONDITION, "not seeding"));
    send(Message::ContextMenuAction{RowAction::ToggleSuperSeeding});
    EXPECT_EQ(notice(), "Super-seeding on");
    settle();
    const auto super = requests<quillet::v1::SetSuperSeedingRequest>("SetSuperSeeding");
    ASSERT_EQ(super.size(), 1u);
    EXPECT_TRUE(super[0].enabled());
    EXPECT_EQ(requests<quillet::v1::SetSequentialRequest>("SetSequential").size(), 1u);
    EXPECT_EQ(notice(), "Super-seeding failed: FailedPrecondition: not seeding");
    EXPECT_EQ(page_queries(), queries + 2) << "queried after a failure too";
}

TEST_F(RowActionTest, ForceRecheckActsOnTheSmallestSelectedId) {
    for (std::uint64_t id : {4, 7, 9, 12}) {
        add(id, 3);
    }
    connect_in_english();
    click_row(0);
    ctrl_click_row(2);
    ctrl_click_row(3);
    right_click_row(2);  // the menu of id 9, the selection kept
    ASSERT_EQ(app.selected_ids, (std::set<std::uint64_t>{4, 9, 12}));
    const std::size_t queries = page_queries();
    choose_entry(3);
    EXPECT_EQ(notice(), "Recheck requested");
    settle();
    const auto rechecks = requests<quillet::v1::RecheckTorrentRequest>("RecheckTorrent");
    ASSERT_EQ(rechecks.size(), 1u);
    // The menu belongs to id 9, but the recheck takes the smallest of the selected 4, 9 and 12.
    EXPECT_EQ(rechecks[0].id(), 4u);
    EXPECT_EQ(page_queries(), queries + 1);
    EXPECT_EQ(loaded(4).state, TorrentState::Checking);

    daemon.next_reply("RecheckTorrent", Reply::status(grpc::StatusCode::NOT_FOUND, "gone"));
    // Row 1 is id 7, which was not selected. The request goes to 7 and not to the smaller 4, so
    // this right click has replaced the selection.
    right_click_row(1);
    send(Message::ContextMenuAction{RowAction::Recheck});
    settle();
    EXPECT_EQ(requests<quillet::v1::RecheckTorrentRequest>("RecheckTorrent").back().id(), 7u);
    EXPECT_EQ(notice(), "Recheck failed: NotFound: gone");
    EXPECT_EQ(page_queries(), queries + 1) << "a failed recheck queries nothing";
}

TEST_F(RowActionTest, RenameProposesTheOnlyFileAndKeepsErrorsInTheDialog) {
    add(1, 3);
    add(2, 3);
    add_files(1, {"a/b/c.txt"});
    add_files(2, {"x/one.mkv", "x/two.srt"});
    connect_in_english();
    right_click_row(0);
    choose_entry(4);
    EXPECT_EQ(app.dialog, DialogKind::RenameFile);
    EXPECT_EQ(app.rename.target, 1u);
    EXPECT_FALSE(app.work.rename_files.has_value()) << "loading";
    settle();
    ASSERT_TRUE(app.work.rename_files.has_value());
    EXPECT_EQ(app.rename.file, 0u);
    EXPECT_EQ(app.rename.name, "c.txt");

    // Blank names, the two directory names, any slash and a NUL byte are all refused. The last
    // name needs its length given, or the string would end at the NUL and be a valid "a".
    for (const std::string& name :
         {std::string(""), std::string("  \t"), std::string("."), std::string(".."),
          std::string("x/y"), std::string(" /lead"), std::string("a\0b", 3)}) {
        // Without this the error of the previous name would satisfy the check for the next one.
        app.rename.error.reset();
        rename_to(name);
        EXPECT_EQ(app.rename.error, "The name must be non-empty and contain no '/'.") << name;
        EXPECT_FALSE(app.work.rename_in_flight);
    }
    EXPECT_TRUE(runtime.queued_work().empty()) << "nothing is sent for a refused name";

    daemon.next_reply("RenameTorrentFile",
                      Reply::status(grpc::StatusCode::PERMISSION_DENIED, "read-only"));
    // The spaces around the name are cut off only in the request, which carries "d.txt"; the field
    // keeps what was typed, so a failed rename can be sent again as it stands.
    rename_to("  d.txt ");
    EXPECT_TRUE(app.work.rename_in_flight);
    EXPECT_FALSE(app.rename.error.has_value());
    send(Message::RenameSubmitted{});  // while the first runs: ignored
    // Submitting leaves one request in the queue, and the second submit adds none while the first
    // is in flight.
    EXPECT_EQ(runtime.queued_work().size(), 1u);
    settle();
    EXPECT_EQ(app.rename.error, "PermissionDenied: read-only");
    EXPECT_EQ(app.dialog, DialogKind::RenameFile);
    EXPECT_FALSE(app.work.rename_in_flight);
    EXPECT_EQ(app.rename.name, "  d.txt ");

    app.detail_tab = DetailTab::Files;  // the Files tab of that torrent is shown
    app.work.detail_id = 1;
    const std::size_t queries = page_queries();
    // Sends the kept name again. No reply is prepared this time, so the daemon carries out the
    // rename; together with the refused attempt that makes two recorded requests.
    send(Message::RenameSubmitted{});
    settle();
    const auto renames = requests<quillet::v1::RenameTorrentFileRequest>("RenameTorrentFile");
    ASSERT_EQ(renames.size(), 2u);
    EXPECT_EQ(renames[1].id(), 1u);
    EXPECT_EQ(renames[1].file_index(), 0u);
    EXPECT_EQ(renames[1].new_name(), "d.txt");
    EXPECT_EQ(notice(), "File renamed");
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_FALSE(app.work.rename_files.has_value());
    EXPECT_EQ(app.rename.name, "");
    ASSERT_TRUE(app.work.detail.has_value()) << "the shown file list follows the rename";
    const auto* files = std::get_if<DetailData::Files>(&app.work.detail->lists);
    ASSERT_NE(files, nullptr);
    // The new name replaces the last part of the path only: a/b/c.txt becomes a/b/d.txt.
    EXPECT_EQ(files->files.at(0).path, "a/b/d.txt");
    EXPECT_EQ(page_queries(), queries + 1);

    // Two files: none is proposed until one is picked.
    click_row(1);
    right_click_row(1);
    send(Message::ContextMenuAction{RowAction::RenameFile});
    settle();
    EXPECT_EQ(app.rename.target, 2u);
    EXPECT_FALSE(app.rename.file.has_value());
    EXPECT_EQ(app.rename.name, "");
    send(Message::RenameSubmitted{});
    EXPECT_TRUE(runtime.queued_work().empty()) << "no file chosen";
    // The torrent has the file indexes 0 and 1, so 2 is out of range and leaves the choice empty.
    send(Message::RenameFileSelected{2});
    EXPECT_FALSE(app.rename.file.has_value());
    send(Message::RenameFileSelected{1});
    EXPECT_EQ(app.rename.name, "two.srt");

    // This reply stays prepared while the next message sends nothing, and then answers the request
    // made from the menu opened below.
    daemon.next_reply("GetTorrentFiles", Reply::status(grpc::StatusCode::NOT_FOUND, "gone"));
    send(Message::ContextMenuAction{RowAction::RenameFile});  // no menu open: nothing
    EXPECT_TRUE(runtime.queued_work().empty());
    right_click_row(1);
    send(Message::ContextMenuAction{RowAction::RenameFile});
    settle();
    EXPECT_EQ(app.rename.error, "NotFound: gone");
    // An empty list means that loading has ended without files; no value at all would mean that it
    // is still going on.
    EXPECT_EQ(app.work.rename_files, std::vector<TorrentFile>{});
}

TEST_F(RowActionTest, OpenFolderOpensOnlyAnAbsoluteLocalDirectory) {
    const char* paths[] = {"/srv/local", "/srv/local", "/srv/remote", "downloads", "-x", ""};
    for (std::uint64_t i = 0; i < std::size(paths); ++i) {
        quillet::v1::Torrent torrent = demo_torrent("t" + std::to_string(i), 3);
        torrent.set_save_path(paths[i]);
        daemon.add_torrent(torrent);
    }
    // The two relative paths exist as well, so they are refused for not being absolute and not for
    // being missing. /srv/remote is absolute but absent here.
    platform.existing_folders = {"/srv/local", "downloads", "-x"};
    connect_in_english();
    // open_error is what the platform answers when asked to open a folder. opened lists the
    // folders it really opened, so it stays empty when that fails or nothing is asked of it.
    struct Case {
        std::uint64_t row;
        std::optional<std::string> open_error;
        std::string notice;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {0, std::nullopt, "Opening /srv/local", {"/srv/local"}},
        {1, "No such file or directory", "Cannot open /srv/local: No such file or directory", {}},
        {2, std::nullopt, "/srv/remote (on the daemon host)", {}},
        {3, std::nullopt, "downloads (on the daemon host)", {}},  // never the working directory
        {4, std::nullopt, "-x (on the daemon host)", {}},
        {5, std::nullopt, "No save path for this torrent", {}},
    };
    for (const Case& c : cases) {
        platform.opened_folders.clear();
        platform.open_folder_error = c.open_error;
        right_click_row(c.row);
        choose_entry(0);
        EXPECT_EQ(notice(), c.notice) << c.row;
        EXPECT_EQ(platform.opened_folders, c.opened) << c.row;
        EXPECT_TRUE(runtime.queued_work().empty());
    }

    // The folder needs no daemon.
    platform.open_folder_error.reset();
    platform.opened_folders.clear();
    right_click_row(0);
    // The connection goes after the menu is open, so the action runs with a menu but without a
    // client.
    app.client.reset();
    send(Message::ContextMenuAction{RowAction::OpenFolder});
    EXPECT_EQ(platform.opened_folders, std::vector<std::string>{"/srv/local"});
}

TEST(LocalFolderUrlTest, OnlyAnExistingAbsoluteDirectoryGetsItsCanonicalUrl) {
    TempDir dir;
    // The URL is built from the resolved path, so a temporary directory reached through a link
    // must be resolved here too, or the expected text would differ.
    const std::filesystem::path base = std::filesystem::canonical(dir.path());
    const std::string plain_base = base.string();
    ASSERT_EQ(plain_base.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/"),
              std::string::npos)
        << "the expected URLs below take the folder's own path as it is";
    // Each special character in the name must be escaped by its bytes: the space becomes %20, and
    // é, two bytes in UTF-8, becomes %C3%A9.
    const std::filesystem::path folder = base / "a b%#?é";
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directory_symlink(folder, base / "link");
    dir.write("file.txt", "x");
    const std::string url = "file://" + plain_base + "/a%20b%25%23%3F%C3%A9";

    struct Case {
        std::string path;
        std::optional<std::string> url;
    };
    // The link, the way through sub/.. and the trailing slash all lead to the same folder and give
    // one URL. A file, a missing path, a relative path and an empty one give an error, even though
    // "." does exist.
    const Case cases[] = {
        {folder.string(), url},
        {(base / "link").string(), url},
        {(folder / "sub" / "..").string(), url},
        {folder.string() + "/", url},
        {(base / "file.txt").string(), std::nullopt},
        {(base / "missing").string(), std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const Result<std::string> got = local_folder_url(c.path);
        EXPECT_EQ(got.ok(), c.url.has_value()) << c.path;
        if (got.ok() && c.url) {
            EXPECT_EQ(*got, *c.url) << c.path;
        }
    }
}

TEST(OpenFolderTest, TheFileManagerGetsTheEnvironmentWithoutTheClientsOwnSettings) {
    // The body changes environment variables, which belong to the whole process; setenv() is not
    // safe while other threads read them.
    in_one_thread([] {
        TempDir dir;
        const std::filesystem::path bin = dir.path() / "bin";
        std::filesystem::create_directories(bin);
        const std::filesystem::path folder = dir.path() / "downloads";
        std::filesystem::create_directories(folder);
        // A stand-in xdg-open on PATH that records its argument and environment beside itself.
        const std::filesystem::path opener = bin / "xdg-open";
        {
            std::ofstream script(opener);
            // The arguments are written first, and the environment goes to a temporary name that
            // is then moved into place. Once the .env file exists, both records are complete and
            // the test cannot read half of one.
            script << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.args\"\n"
                      "env > \"$0.tmp\" && mv \"$0.tmp\" \"$0.env\"\n";
        }
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        // Copied into a string because the pointer from getenv() may no longer hold after setenv()
        // changes the variable.
        const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ASSERT_EQ(setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1), 0);

        // One variable the client sets that was unset before, and one the user had set already.
        ASSERT_EQ(std::getenv("QT_NO_GLIB"), nullptr) << "the test runs without it";
        set_own_environment_variable("QT_NO_GLIB", "1");
        ASSERT_EQ(setenv("QUILLET_TEST_OWN_VARIABLE", "the user's", 1), 0);
        // The order matters: the user's value is already there when the client sets its own, so it
        // can be given back to the file manager. A variable that was unset before is left out of
        // that environment altogether.
        set_own_environment_variable("QUILLET_TEST_OWN_VARIABLE", "the client's");
        EXPECT_STREQ(std::getenv("QT_NO_GLIB"), "1") << "the client itself keeps its setting";

        SystemPlatform platform;
        ASSERT_TRUE(platform.open_folder(folder.string()).ok());
        const std::filesystem::path recorded = bin / "xdg-open.env";
        // open_folder() can return before the script has run, so the test waits for its record.
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(recorded); }))
            << "the stand-in never ran";
        std::ifstream env(recorded);
        std::vector<std::string> lines;
        for (std::string line; std::getline(env, line);) {
            lines.push_back(line);
        }
        const auto has = [&](const std::string& prefix) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        };
        EXPECT_FALSE(has("QT_NO_GLIB=")) << "the file manager keeps its own event dispatcher";
        EXPECT_TRUE(has("QUILLET_TEST_OWN_VARIABLE=the user's"));
        EXPECT_TRUE(has("PATH=" + bin.string() + ":")) << "the rest of the environment is passed";
        std::ifstream args(bin / "xdg-open.args");
        std::string url;
        std::getline(args, url);
        // The opener is given the file URL, not the plain path.
        EXPECT_EQ(url, *local_folder_url(folder.string()));
    });
}

}  // namespace
}  // namespace quillet::testing
