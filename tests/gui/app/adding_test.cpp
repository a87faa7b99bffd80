// Adding torrents from a chosen or dropped file, the add dialog's fields and submit, the save
// path a label presets, and creating a torrent on the daemon, against the test daemon.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/adding.hpp"
#include "app/handlers.hpp"
#include "app/private_files.hpp"
#include "core_fixture.hpp"
#include "quillet/base/utf8.hpp"
#include "scoped_env.hpp"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

DiskRow disk(std::vector<DiskZone> zones) {
    DiskRow row;
    row.zones = std::move(zones);
    return row;
}
DiskZone library(std::string path, std::string label, bool enabled = true) {
    return DiskZone{std::move(path), std::move(label), false, enabled};
}
DiskZone staging(std::string path, bool enabled = true) {
    return DiskZone{std::move(path), "", true, enabled};
}

struct AddingTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    AddingTest() { platform.temp_dir = dir.path().string(); }

    std::vector<RecordedCall> calls_of(const std::string& method) const {
        return quillet::testing::calls_of(daemon, method);
    }
};

TEST(LibraryZone, TheStagingFolderOfTheDiskHoldingTheLabelsLibrary) {
    const std::vector<DiskRow> disks = {
        disk({library("/mnt/a/films", "Media"), library("/mnt/a/isos", "isos")}),  // no staging
        disk({staging("/mnt/b/off", false), library("/mnt/b/films", "MEDIA"),
              staging("/mnt/b/staging"), staging("/mnt/b/second")}),
        disk({staging("/mnt/c/staging"), library("/mnt/c/old", "old", false),
              DiskZone{"/mnt/c/odd", "old", true, true}}),
    };
    const struct {
        std::string label;
        std::optional<std::string> path;
    } cases[] = {
        {"media", "/mnt/b/staging"},  // first disk has no staging zone: the next one serves
        {"  Media\t", "/mnt/b/staging"},
        {"isos", std::nullopt},  // its only disk has no staging zone
        {"old",
         std::nullopt},  // the library zone is disabled; a staging zone's label is no library
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"médiá", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library_zone_for_label(disks, c.label), c.path) << c.label;
    }
    EXPECT_EQ(library_zone_for_label({}, "media"), std::nullopt);
}

TEST(CreateFromFolder, OfferedOnlyForADaemonOnThisMachine) {
    const struct {
        const char* url;
        bool local;
    } cases[] = {
        {"https://127.0.0.1:7070", true},
        {"https://127.8.9.10:7070", true},
        {"https://localhost:7070", true},
        {"https://LocalHost", true},
        {"https://[::1]:7070", true},
        {"https://[::ffff:127.0.0.1]:7070", true},
        {"https://192.168.1.4:7070", false},
        {"https://seedbox.example:7070", false},
        {"https://localhost.example", false},
        {"https://128.0.0.1", false},
        {"https://[::2]:7070", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_this_machine(c.url), c.local) << c.url;
    }

    TestPlatform platform;
    App app(platform);
    app.connection_target = ConnectionTarget{"https://127.0.0.1:1", "", "", std::nullopt};
    EXPECT_FALSE(can_create_from_folder(app));  // not connected
    app.client = unconnected_client();
    EXPECT_TRUE(can_create_from_folder(app));
    app.connection_target->server = "https://nas.lan:7070";
    EXPECT_FALSE(can_create_from_folder(app));
}

TEST(CreatedTorrentFile, NameIsOnePlainComponent) {
    const struct {
        std::string name, file;
    } cases[] = {
        {"data", "data.torrent"},
        {"My Album 2024", "My Album 2024.torrent"},
        {"..", "_.torrent"},
        {"a/../b", "a___b.torrent"},
        {"back\\slash", "back_slash.torrent"},
        {"tab\there\nnl\x7f", "tab_here_nl_.torrent"},
        {"c1\xC2\x85x", "c1_x.torrent"},
        {"árvíztűrő", "árvíztűrő.torrent"},
        {"", "torrent.torrent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(created_torrent_file_name(c.name), c.file) << c.name;
    }
}

TEST_F(AddingTest, DroppedFilesOpenTheDialogOnlyForTorrentFiles) {
    send(Message::FileDropped{"/films/Linux.TORRENT"});
    EXPECT_FALSE(app.dialog);  // no daemon: ignored without a word
    EXPECT_EQ(shown_status(app), "Not connected");

    connect(daemon);
    ASSERT_TRUE(app.client);
    const struct {
        std::string path;
        std::optional<std::string> name;  // none: refused
    } cases[] = {
        {"/films/movie.mkv", std::nullopt},
        {"/films/.torrent", std::nullopt},  // a hidden name without extension
        {"/films/a.torrents", std::nullopt},
        {"/films/noext", std::nullopt},
        {"/films/Linux.TORRENT", "Linux"},
        {"/films/ubuntu-24.04.iso.torrent", "ubuntu-24.04.iso"},
        {"/films/bad\xff.Torrent", ""},  // accepted; its stem is no text
    };
    for (const auto& c : cases) {
        app.dialog.reset();
        app.status = "before";
        app.notice.reset();
        send(Message::FileDropped{c.path});
        if (c.name) {
            EXPECT_EQ(app.dialog, DialogKind::AddTorrent) << c.path;
            EXPECT_EQ(app.add_name, *c.name) << c.path;
            EXPECT_EQ(app.add_path, lossy_utf8(c.path));
            EXPECT_EQ(shown_status(app), "before");
        } else {
            EXPECT_FALSE(app.dialog) << c.path;
            EXPECT_EQ(shown_status(app), "Only .torrent files can be dropped") << c.path;
        }
    }
    EXPECT_TRUE(runtime.queued_work().empty());

    // Several files dropped at once arrive one by one: the dialog shows the last; the save path
    // and the label stay from the previous use.
    app.add_save_path = "/srv/keep";
    app.add_label = "linux";
    app.dialog_offset = Point{40, 20};
    send(Message::FileDropped{"/a/one.torrent"});
    send(Message::FileDropped{"/a/two.torrent"});
    EXPECT_EQ(app.add_name, "two");
    EXPECT_EQ(app.add_path, "/a/two.torrent");
    EXPECT_EQ(app.add_save_path, "/srv/keep");
    EXPECT_EQ(app.add_label, "linux");
    EXPECT_EQ(app.dialog_offset.x, 0);
}

TEST_F(AddingTest, ChosenFileIsAddedWithTheDialogsFieldsAndTheListStartsAgain) {
    daemon.add_demo_torrents(300);
    connect(daemon);
    send(Message::AddTorrentClicked{});
    ASSERT_EQ(runtime.waiting_choosers(), 1u);
    runtime.answer_chooser(std::nullopt);  // cancelled: nothing
    EXPECT_FALSE(app.dialog);

    const std::string metainfo = "d4:infod4:name5:isos1ee";
    const std::string path = dir.write("Debian 12.torrent", metainfo);
    send(Message::AddTorrentClicked{});
    runtime.answer_chooser(path);
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent);
    EXPECT_EQ(app.add_name, "Debian 12");

    // The label presets the save path from the disks; typing overrides it.
    app.disks = {disk({staging("/mnt/b/staging"), library("/mnt/b/isos", "Isos")})};
    send(Message::AddLabelChosen{"isos"});
    EXPECT_EQ(app.add_save_path, "/mnt/b/staging");
    send(Message::AddSavePathChanged{"  /srv/isos  "});
    send(Message::AddNameChanged{" Debian bookworm "});
    send(Message::AddLabelChosen{"unknown"});  // no zone: the typed path stays
    EXPECT_EQ(app.add_save_path, "  /srv/isos  ");
    send(Message::AddLabelChosen{"isos"});
    send(Message::AddSavePathChanged{"  /srv/isos  "});

    // A selection and a scrolled table, to see both go.
    send(Message::TableEvent{{TableEvent::Click{{100, 30 + 12}}}});
    ASSERT_FALSE(app.selected_ids.empty());
    app.scroll_y = 2000;
    daemon.clear_calls();
    app.add_path = "  " + path + " ";
    send(Message::AddTorrentSubmitted{});
    EXPECT_FALSE(app.dialog);
    EXPECT_TRUE(app.add_in_flight);
    EXPECT_EQ(shown_status(app), "Adding " + path + "...");
    ASSERT_TRUE(runtime.run_next());

    const auto added = calls_of("AddTorrent");
    ASSERT_EQ(added.size(), 1u);
    const auto sent = added[0].as<quillet::v1::AddTorrentRequest>();
    EXPECT_EQ(sent.metainfo(), metainfo);
    EXPECT_EQ(sent.name(), "Debian bookworm");
    EXPECT_EQ(sent.save_path(), "/srv/isos");
    EXPECT_EQ(sent.label(), "isos");
    EXPECT_EQ(shown_status(app), "Added torrent " + std::to_string(daemon.torrents().back().id()));
    EXPECT_FALSE(app.add_in_flight);
    EXPECT_TRUE(app.add_path.empty());
    EXPECT_TRUE(app.selected_ids.empty());
    EXPECT_EQ(app.scroll_y, 0);

    settle();
    const auto pages = calls_of("ListTorrents");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].as<quillet::v1::ListTorrentsRequest>().offset(), 0u);
    EXPECT_EQ(app.page_offset, 0u);
    EXPECT_EQ(app.page.total, 301u);
}

TEST_F(AddingTest, RefusedSubmitsAndFailedAddsSendNothingMoreAndKeepThePath) {
    connect(daemon);
    daemon.clear_calls();

    // Only blanks in the path.
    open_dialog(app, DialogKind::AddTorrent);
    app.add_path = " \t ";
    send(Message::AddTorrentSubmitted{});
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(shown_status(app), "Choose a .torrent path first");
    EXPECT_TRUE(runtime.queued_work().empty());

    // A submit while an add runs closes the dialog and does nothing else.
    const std::string good = dir.write("good.torrent", "d4:infod4:name1:gee");
    open_add_dialog(app, good);
    send(Message::AddTorrentSubmitted{});
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    open_add_dialog(app, good);
    send(Message::AddTorrentSubmitted{});
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(shown_status(app), "Adding " + good + "...");
    EXPECT_EQ(runtime.queued_work().size(), 1u);
    settle();
    EXPECT_EQ(calls_of("AddTorrent").size(), 1u);

    // The daemon's refusal, and a FIFO dropped under a .torrent name, are reported; the path stays.
    daemon.next_reply("AddTorrent",
                      Reply::status(grpc::StatusCode::INVALID_ARGUMENT, "not a bencoded dict"));
    open_add_dialog(app, good);
    send(Message::AddTorrentSubmitted{});
    settle();
    EXPECT_EQ(shown_status(app), "Add failed: InvalidArgument: not a bencoded dict");
    EXPECT_EQ(app.add_path, good);
    EXPECT_FALSE(app.add_in_flight);

    const std::string fifo = (dir.path() / "pipe.torrent").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    daemon.clear_calls();
    send(Message::FileDropped{fifo});
    send(Message::AddTorrentSubmitted{});
    settle();
    EXPECT_EQ(shown_status(app), "Add failed: cannot read " + fifo + ": not a regular file");
    EXPECT_EQ(app.add_path, fifo);
    EXPECT_TRUE(calls_of("AddTorrent").empty());
}

TEST_F(AddingTest, WithoutADaemonNothingStarts) {
    send(Message::AddTorrentClicked{});
    send(Message::CreateFromFolderClicked{});
    send(Message::CreateFolderChosen{"/srv/data"});
    app.add_path = "/a/b.torrent";
    send(Message::AddTorrentSubmitted{});
    EXPECT_EQ(runtime.waiting_choosers(), 0u);
    EXPECT_TRUE(runtime.queued_work().empty());
    EXPECT_FALSE(app.add_in_flight);
    EXPECT_EQ(shown_status(app), "Not connected");
}

TEST_F(AddingTest, CreatedTorrentIsWrittenAndOfferedInTheDialog) {
    connect(daemon);
    daemon.clear_calls();
    send(Message::CreateFromFolderClicked{});
    ASSERT_EQ(runtime.waiting_choosers(), 1u);
    runtime.answer_chooser(std::nullopt);
    EXPECT_TRUE(runtime.queued_work().empty());

    const struct { std::string folder, name; } cases[] = {{"/srv/data/", "data"}, {"/", "torrent"}};
    for (const auto& c : cases) {
        send(Message::CreateFromFolderClicked{});
        runtime.answer_chooser(c.folder);
        EXPECT_EQ(shown_status(app), "creating " + c.name + " on the daemon…");
        settle();
        const auto created = calls_of("CreateTorrent");
        ASSERT_FALSE(created.empty());
        EXPECT_EQ(created.back().as<quillet::v1::CreateTorrentRequest>().path(), c.folder);
        const fs::path file = dir.path() / (c.name + ".torrent");
        EXPECT_EQ(shown_status(app),
                  "created " + c.name + " (0123456789abcdef0123456789abcdef01234567)");
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        EXPECT_EQ(app.add_path, file.string());
        EXPECT_EQ(app.add_name, c.name);
        EXPECT_EQ(read_file(file).substr(0, 7), "d4:info");
        EXPECT_EQ(file_mode(file), 0600u);
    }

    // The offered file is what "Add torrent" sends.
    const std::string metainfo = read_file(dir.path() / "data.torrent");
    send(Message::TorrentFileChosen{(dir.path() / "data.torrent").string()});
    send(Message::AddTorrentSubmitted{});
    settle();
    ASSERT_EQ(calls_of("AddTorrent").size(), 1u);
    EXPECT_EQ(calls_of("AddTorrent")[0].as<quillet::v1::AddTorrentRequest>().metainfo(), metainfo);

    // A file already under that name is neither replaced nor followed.
    app.dialog.reset();
    send(Message::CreateFolderChosen{"/srv/data"});
    settle();
    EXPECT_EQ(shown_status(app),
              "cannot write " + (dir.path() / "data.torrent").string() + ": File exists");
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(read_file(dir.path() / "data.torrent"), metainfo);

    daemon.next_reply("CreateTorrent",
                      Reply::status(grpc::StatusCode::NOT_FOUND, "no such folder: /srv/gone"));
    send(Message::CreateFolderChosen{"/srv/gone"});
    settle();
    EXPECT_EQ(shown_status(app), "create failed: NotFound: no such folder: /srv/gone");
    EXPECT_FALSE(fs::exists(dir.path() / "gone.torrent"));
}

TEST(PrivateFolder, EachRunWritesNewFilesIntoAFolderOfItsOwn) {
    TempDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    SystemPlatform platform;
    const Result<std::string> first = platform.write_temp_file("data.torrent", "one");
    ASSERT_TRUE(first.ok()) << first.error();
    const fs::path folder = fs::path(*first).parent_path();
    EXPECT_EQ(folder.parent_path(), tmp.path());
    EXPECT_EQ(folder.filename().string().rfind("quillet-", 0), 0u) << folder;
    EXPECT_EQ(file_mode(folder), 0700u);
    EXPECT_EQ(file_mode(*first), 0600u);
    EXPECT_EQ(read_file(*first), "one");

    const Result<std::string> second = platform.write_temp_file("music.torrent", "two");
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(fs::path(*second).parent_path(), folder);

    // Another run gets another folder.
    SystemPlatform other_run;
    const Result<std::string> other = other_run.write_temp_file("data.torrent", "three");
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_NE(fs::path(*other).parent_path(), folder);

    // Whatever stands under the name stays as it is: the run's own file, a planted file, a link
    // to a file elsewhere, a dangling link, a folder.
    const fs::path outside = tmp.path() / "victim";
    std::ofstream(outside) << "keep";
    std::ofstream(folder / "planted.torrent") << "planted";
    fs::create_symlink(outside, folder / "link.torrent");
    fs::create_symlink(tmp.path() / "nowhere", folder / "dangling.torrent");
    fs::create_directory(folder / "dir.torrent");
    for (const char* name :
         {"data.torrent", "planted.torrent", "link.torrent", "dangling.torrent", "dir.torrent"}) {
        const Result<std::string> refused = platform.write_temp_file(name, "evil");
        ASSERT_FALSE(refused.ok()) << name;
        EXPECT_EQ(refused.error(), (folder / name).string() + ": File exists");
    }
    EXPECT_EQ(read_file(*first), "one");
    EXPECT_EQ(read_file(folder / "planted.torrent"), "planted");
    EXPECT_EQ(read_file(outside), "keep");
    EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));

    // The name is one component, never a way out of the folder.
    for (const char* name : {"../escape.torrent", "..", "", "a/b"}) {
        EXPECT_FALSE(platform.write_temp_file(name, "x").ok()) << name;
    }
    EXPECT_FALSE(fs::exists(tmp.path() / "escape.torrent"));

    // A folder that cannot be made is reported with its path.
    ScopedEnv missing("TMPDIR", (tmp.path() / "missing").string());
    SystemPlatform no_folder;
    const Result<std::string> failed = no_folder.write_temp_file("data.torrent", "x");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(),
              (tmp.path() / "missing" / "quillet-XXXXXX").string() + ": No such file or directory");
}

TEST(PrivateFolder, TheFolderItselfIsNeverALink) {
    TempDir tmp;
    fs::create_directory(tmp.path() / "real");
    fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "link");
    const Result<std::string> refused =
        write_new_private_file((tmp.path() / "link").string(), "a.torrent", "x");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(fs::exists(tmp.path() / "real" / "a.torrent"));
}

}  // namespace
}  // namespace quillet::testing
