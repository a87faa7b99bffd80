// Adding torrents from a chosen or dropped file, the add dialog's fields and submit, the save
// path a label presets, and creating a torrent on the daemon, against the test daemon.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/adding.hpp"
#include "app/handlers.hpp"
#include "core_fixture.hpp"
#include "files/private_files.hpp"
#include "one_thread.hpp"
#include "platform/system_platform.hpp"
#include "quillet/base/utf8.hpp"
#include "quillet/i18n/i18n.hpp"
#include "scoped_env.hpp"
#include "settings/document_sections.hpp"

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

    // The folder the created torrents go to, as the run's private folder would be.
    const fs::path temp = dir.path() / "private";

    AddingTest() {
        fs::create_directory(temp);
        fs::permissions(temp, fs::perms::owner_all);
        platform.temp_dir = temp.string();
    }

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

TEST(CreatedTorrentFile, StemIsOnePlainComponent) {
    const struct {
        std::string name, stem;
    } cases[] = {
        {"data", "data"},
        {"My Album 2024", "My Album 2024"},
        {"..", "_"},
        {"a/../b", "a___b"},
        {"back\\slash", "back_slash"},
        {"tab\there\nnl\x7f", "tab_here_nl_"},
        {"c1\xC2\x85x", "c1_x"},
        {"árvíztűrő", "árvíztűrő"},
        {"", "torrent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(created_torrent_file_stem(c.name), c.stem) << c.name;
    }
}

TEST_F(AddingTest, DroppedFilesOpenTheDialogOnlyForTorrentFiles) {
    send(Message::FileDropped{"/films/Linux.TORRENT"});
    EXPECT_FALSE(app.dialog);  // no daemon: named as not added
    EXPECT_EQ(shown_status(app), tr_fmt("Not connected; not added: {}", {"Linux.TORRENT"}));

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
            EXPECT_EQ(shown_status(app), tr_fmt("Only .torrent files can be dropped; not added: {}",
                                                {fs::path(c.path).filename().string()}))
                << c.path;
        }
    }
    EXPECT_TRUE(runtime.queued_work().empty());

    // The save path and the label stay from the previous use.
    app.dialog.reset();
    app.add_save_path = "/srv/keep";
    app.add_label = "linux";
    app.dialog_offset = Point{40, 20};
    send(Message::FileDropped{"/a/one.torrent"});
    EXPECT_EQ(app.add_name, "one");
    EXPECT_EQ(app.add_save_path, "/srv/keep");
    EXPECT_EQ(app.add_label, "linux");
    EXPECT_EQ(app.dialog_offset.x, 0);
}

// Several files dropped at once arrive one message each: the dialog opens for each .torrent
// file in turn, the next once the one before is added or cancelled, and every other file of
// the drop is named in the status line.
TEST_F(AddingTest, EveryDroppedFileIsAddedInTurnOrNamed) {
    connect(daemon);
    const auto make_torrent_file = [](const std::string& name) {
        return "d4:infod4:name" + std::to_string(name.size()) + ":" + name + "ee";
    };
    const std::string one = dir.write("one.torrent", make_torrent_file("one"));
    const std::string two = dir.write("two.torrent", make_torrent_file("two"));
    const std::string three = dir.write("three.TORRENT", make_torrent_file("three"));
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        app.notice.reset();
        for (const std::string& path :
             {one, std::string("/a/film.mkv"), two, std::string("/a/notes.txt"), three}) {
            send(Message::FileDropped{path, language == Language::English ? 7u : 8u});
        }
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        EXPECT_EQ(app.add_name, "one");
        EXPECT_EQ(shown_status(app), tr_fmt("Only .torrent files can be dropped; not added: {}",
                                            {"film.mkv, notes.txt"}));
        ASSERT_EQ(app.dropped_waiting.size(), 2u);

        // Added: the next opens once the daemon has answered, not while the add is on its way.
        send(Message::AddTorrentSubmitted{});
        EXPECT_FALSE(app.dialog);
        settle();
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        EXPECT_EQ(app.add_name, "two");
        // Cancelled: the next opens at once.
        send(Message::CloseDialog{});
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        EXPECT_EQ(app.add_name, "three");
        send(Message::AddTorrentSubmitted{});
        settle();
        EXPECT_FALSE(app.dialog);
        EXPECT_TRUE(app.dropped_waiting.empty());
    }
    // one and three, in both rounds.
    EXPECT_EQ(calls_of("AddTorrent").size(), 4u);

    // Dropped while the dialog is open, a file waits and the status line says so; lost
    // connection: the waiting files are named as not added.
    send(Message::FileDropped{one});
    send(Message::FileDropped{two});
    EXPECT_EQ(shown_status(app), tr_fmt("{} more dropped file(s) follow in the add dialog", {"1"}));
    app.client.reset();
    send(Message::CloseDialog{});
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(shown_status(app), tr_fmt("Not connected; not added: {}", {"two.torrent"}));
    set_language(Language::English);
}

// Over Settings with unsaved edits every dropped file waits behind "Discard unsaved changes?":
// however the question ends without the add dialog (Keep editing, Escape, another question in
// its place) the files are named as not added, and Discard offers each in turn.
TEST_F(AddingTest, FilesDroppedOverUnsavedSettingsAreEachOfferedOrNamed) {
    connect(daemon);
    send(Message::OpenSettings{});
    settle();
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    ASSERT_TRUE(has_unsaved_edits(app.settings));
    const auto drop_three = [&] {
        for (const char* path : {"/a/one.torrent", "/a/two.torrent", "/a/three.torrent"}) {
            send(Message::FileDropped{path, 5});
        }
        EXPECT_EQ(app.dialog, DialogKind::Settings);
        ASSERT_TRUE(app.settings.discard_prompt);
    };
    const std::function<Message()> endings[] = {
        [] { return Message{Message::DiscardPromptAnswered{false}}; },
        [] { return Message{Message::CloseDialog{}}; },
        [] { return Message{Message::ReloadConfigClicked{}}; },
    };
    for (const auto& ending : endings) {
        app.notice.reset();
        drop_three();
        send(ending());
        EXPECT_EQ(app.dialog, DialogKind::Settings);
        EXPECT_EQ(shown_status(app), tr_fmt("Settings keeps its edits; not added: {}",
                                            {"one.torrent, two.torrent, three.torrent"}));
        EXPECT_TRUE(app.dropped_waiting.empty());
        app.settings.discard_prompt.reset();
    }
    EXPECT_TRUE(has_unsaved_edits(app.settings));

    drop_three();
    send(Message::DiscardPromptAnswered{true});
    for (const char* name : {"one", "two", "three"}) {
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent) << name;
        EXPECT_EQ(app.add_name, name);
        send(Message::CloseDialog{});
    }
    EXPECT_FALSE(app.dialog);
    EXPECT_TRUE(app.dropped_waiting.empty());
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
    send(Message::TableEvent{{TableEvent::Click{{100, 30 + 12}, std::nullopt}}});
    ASSERT_FALSE(app.selected_ids.empty());
    app.scroll_y = 2000;
    daemon.clear_calls();
    app.add_path = "  " + path + " ";
    send(Message::AddTorrentSubmitted{});
    EXPECT_FALSE(app.dialog);
    EXPECT_TRUE(app.work.add_in_flight);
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
    EXPECT_FALSE(app.work.add_in_flight);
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

TEST_F(AddingTest, OneChooserAtATimeAndANoticeWhenNoneCanOpen) {
    connect(daemon);
    const std::vector<Message> openers = {
        Message(Message::AddTorrentClicked{}),
        Message(Message::KeyPressed{std::string("o"), kCtrlModifier}),
        Message(Message::CreateFromFolderClicked{})};
    for (std::size_t first = 0; first < openers.size(); ++first) {
        send(Message(openers[first]));
        ASSERT_EQ(runtime.waiting_choosers(), 1u) << first;
        // While it is open, every way to another chooser opens none and says so.
        for (const Message& opener : openers) {
            app.notice.reset();
            send(Message(opener));
            EXPECT_EQ(runtime.waiting_choosers(), 1u) << first;
            ASSERT_TRUE(app.notice) << first;
            EXPECT_EQ(app.notice->text, "A file chooser is already open");
        }
        // Once it is answered, the next click opens one again.
        app.notice.reset();
        runtime.answer_chooser(std::nullopt);
        EXPECT_FALSE(app.notice);
        send(Message(openers[first]));
        EXPECT_EQ(runtime.waiting_choosers(), 1u) << first;

        // No chooser could open (no GTK, no display): the notice tells the way that is left.
        runtime.answer_chooser_unavailable();
        ASSERT_TRUE(app.notice) << first;
        EXPECT_EQ(app.notice->text, "No file chooser available; drop .torrent files on the window");
        EXPECT_FALSE(app.dialog);
        EXPECT_TRUE(runtime.queued_work().empty());
        EXPECT_FALSE(app.chooser_open);
    }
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

    // A submit while an add runs sends nothing and leaves the dialog open on its file, which
    // goes once the add on its way has answered.
    const std::string good = dir.write("good.torrent", "d4:infod4:name1:gee");
    open_add_dialog(app, good);
    send(Message::AddTorrentSubmitted{});
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    open_add_dialog(app, good);
    send(Message::AddTorrentSubmitted{});
    EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
    EXPECT_EQ(app.add_path, good);
    EXPECT_EQ(shown_status(app), "Adding " + good + "...");
    EXPECT_EQ(runtime.queued_work().size(), 1u);
    settle();
    EXPECT_EQ(calls_of("AddTorrent").size(), 1u);
    EXPECT_EQ(app.add_path, good) << "the open dialog keeps its file through the answer";
    send(Message::AddTorrentSubmitted{});
    EXPECT_FALSE(app.dialog);
    settle();
    EXPECT_EQ(calls_of("AddTorrent").size(), 2u);

    // The daemon's refusal, and a FIFO dropped under a .torrent name, are reported; the path stays.
    daemon.next_reply("AddTorrent",
                      Reply::status(grpc::StatusCode::INVALID_ARGUMENT, "not a bencoded dict"));
    open_add_dialog(app, good);
    send(Message::AddTorrentSubmitted{});
    settle();
    EXPECT_EQ(shown_status(app), "Add failed: InvalidArgument: not a bencoded dict");
    EXPECT_EQ(app.add_path, good);
    EXPECT_FALSE(app.work.add_in_flight);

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
    EXPECT_FALSE(app.work.add_in_flight);
    EXPECT_EQ(shown_status(app), "Not connected");
}

TEST_F(AddingTest, CreatedTorrentIsWrittenAndOfferedInTheDialog) {
    connect(daemon);
    daemon.clear_calls();
    send(Message::CreateFromFolderClicked{});
    ASSERT_EQ(runtime.waiting_choosers(), 1u);
    runtime.answer_chooser(std::nullopt);
    EXPECT_TRUE(runtime.queued_work().empty());

    // The Name field shows the name the create started with, not the file's safe stem.
    const struct {
        std::string folder, name, file;
    } cases[] = {
        {"/srv/data/", "data", "data.torrent"},
        {"/", "torrent", "torrent.torrent"},
        {"/srv/evil\t\x7fname", "evil\t\x7fname", "evil__name.torrent"},
    };
    for (const auto& c : cases) {
        send(Message::CreateFromFolderClicked{});
        runtime.answer_chooser(c.folder);
        EXPECT_EQ(shown_status(app), "creating " + c.name + " on the daemon…");
        settle();
        const auto created = calls_of("CreateTorrent");
        ASSERT_FALSE(created.empty());
        EXPECT_EQ(created.back().as<quillet::v1::CreateTorrentRequest>().path(), c.folder);
        const fs::path file = temp / c.file;
        EXPECT_EQ(shown_status(app),
                  "created " + c.name + " (0123456789abcdef0123456789abcdef01234567)");
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        EXPECT_EQ(app.add_path, file.string());
        EXPECT_EQ(app.add_name, c.name);
        EXPECT_EQ(read_file(file).substr(0, 7), "d4:info");
        EXPECT_EQ(file_mode(file), 0600u);
    }

    // Another folder put in the private folder's place, holding a file of the offered name: the
    // add still sends the file this run wrote, and the next create writes beside it.
    const std::string metainfo = read_file(temp / "evil__name.torrent");
    const fs::path moved = dir.path() / "moved";
    fs::rename(temp, moved);
    fs::create_directory(temp);
    fs::permissions(temp, fs::perms::owner_all);
    std::ofstream(temp / "evil__name.torrent") << "planted";
    send(Message::AddTorrentSubmitted{});
    settle();
    ASSERT_EQ(calls_of("AddTorrent").size(), 1u);
    const auto sent = calls_of("AddTorrent")[0].as<quillet::v1::AddTorrentRequest>();
    EXPECT_EQ(sent.metainfo(), metainfo);
    EXPECT_EQ(sent.name(), "evil\t\x7fname");

    // Creating from the same folder again takes the next free name; nothing is replaced.
    const std::string first = read_file(moved / "data.torrent");
    for (const char* file : {"data-2.torrent", "data-3.torrent"}) {
        app.dialog.reset();
        send(Message::CreateFolderChosen{"/srv/data"});
        settle();
        EXPECT_EQ(shown_status(app), "created data (0123456789abcdef0123456789abcdef01234567)");
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        EXPECT_EQ(app.add_path, (temp / file).string());
        EXPECT_EQ(app.add_name, "data");
        EXPECT_EQ(read_file(moved / file).substr(0, 7), "d4:info") << file;
        EXPECT_FALSE(fs::exists(temp / file)) << file;
    }
    EXPECT_EQ(read_file(moved / "data.torrent"), first);

    // A folder name too long for a file name is shortened on a character boundary, with room
    // for the number; the Name field keeps all of it.
    std::string long_name;
    for (int i = 0; i < 200; ++i) {
        long_name += "ő";
    }
    std::vector<std::string> long_files;
    for (int round = 0; round < 2; ++round) {
        send(Message::CreateFolderChosen{"/srv/" + long_name});
        settle();
        ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << app.status;
        EXPECT_EQ(app.add_name, long_name);
        const std::string file = fs::path(app.add_path).filename().string();
        EXPECT_LE(file.size(), 255u);
        EXPECT_TRUE(is_valid_utf8(file));
        EXPECT_EQ(read_file(moved / file).substr(0, 7), "d4:info") << file;
        long_files.push_back(file);
    }
    std::string stem;
    for (int i = 0; i < 121; ++i) {
        stem += "ő";  // 242 bytes: 255 less ".torrent" and "-100", on a character boundary
    }
    EXPECT_EQ(long_files, (std::vector<std::string>{stem + ".torrent", stem + "-2.torrent"}));

    daemon.next_reply("CreateTorrent",
                      Reply::status(grpc::StatusCode::NOT_FOUND, "no such folder: /srv/gone"));
    app.dialog.reset();
    send(Message::CreateFolderChosen{"/srv/gone"});
    settle();
    EXPECT_EQ(shown_status(app), "create failed: NotFound: no such folder: /srv/gone");
    EXPECT_FALSE(app.dialog);
    EXPECT_FALSE(fs::exists(moved / "gone.torrent"));
}

TEST(NumberedFileName, FitsTheLongestSuffixOnACharacterBoundary) {
    const std::string a300(300, 'a');
    std::string e150;  // 300 bytes of two-byte characters
    for (int i = 0; i < 150; ++i) {
        e150 += "é";
    }
    const struct {
        std::string stem;
        unsigned number;
        std::size_t max_bytes;
        std::string name;
    } cases[] = {
        {"data", 1, 255, "data.torrent"},
        {"data", 2, 255, "data-2.torrent"},
        {"data", 100, 255, "data-100.torrent"},
        {a300, 1, 255, std::string(243, 'a') + ".torrent"},
        {a300, 100, 255, std::string(243, 'a') + "-100.torrent"},  // exactly 255 bytes
        {e150, 1, 255, e150.substr(0, 242) + ".torrent"},          // never half a character
        {e150, 3, 19, "ééé-3.torrent"},
        {"ab", 1, 12, ""},  // not even one character fits
        {"", 2, 255, "-2.torrent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbered_file_name(c.stem, ".torrent", c.number, c.max_bytes), c.name)
            << c.stem.size() << " bytes, try " << c.number << ", at most " << c.max_bytes;
    }
}

TEST(PrivateFolder, EachRunWritesNewFilesIntoAFolderOfItsOwn) {
    in_one_thread([] {
        TempDir tmp;
        ScopedEnv tmpdir("TMPDIR", tmp.path().string());
        SystemPlatform platform;
        const Result<PrivateFile> first = platform.write_temp_file("data", ".torrent", "one");
        ASSERT_TRUE(first.ok()) << first.error();
        const fs::path folder = fs::path(first->path).parent_path();
        EXPECT_EQ(folder.parent_path(), tmp.path());
        EXPECT_EQ(folder.filename().string().rfind("quillet-", 0), 0u) << folder;
        EXPECT_EQ(first->name, "data.torrent");
        EXPECT_EQ(file_mode(folder), 0700u);
        EXPECT_EQ(file_mode(first->path), 0600u);
        EXPECT_EQ(read_file(first->path), "one");

        const Result<PrivateFile> second = platform.write_temp_file("music", ".torrent", "two");
        ASSERT_TRUE(second.ok()) << second.error();
        EXPECT_EQ(fs::path(second->path).parent_path(), folder);

        // Another run gets another folder.
        SystemPlatform other_run;
        const Result<PrivateFile> other = other_run.write_temp_file("data", ".torrent", "three");
        ASSERT_TRUE(other.ok()) << other.error();
        EXPECT_NE(fs::path(other->path).parent_path(), folder);

        // Whatever stands under the name stays as it is (the run's own file, a planted file, a link
        // to a file elsewhere, a dangling link, a folder): the next number is taken.
        const fs::path outside = tmp.path() / "victim";
        std::ofstream(outside) << "keep";
        std::ofstream(folder / "planted.torrent") << "planted";
        fs::create_symlink(outside, folder / "link.torrent");
        fs::create_symlink(tmp.path() / "nowhere", folder / "dangling.torrent");
        fs::create_directory(folder / "dir.torrent");
        for (const char* stem : {"data", "planted", "link", "dangling", "dir"}) {
            const Result<PrivateFile> written = platform.write_temp_file(stem, ".torrent", "new");
            ASSERT_TRUE(written.ok()) << written.error();
            EXPECT_EQ(written->path, (folder / (std::string(stem) + "-2.torrent")).string());
            EXPECT_EQ(read_file(written->path), "new");
        }
        EXPECT_EQ(read_file(first->path), "one");
        EXPECT_EQ(read_file(folder / "planted.torrent"), "planted");
        EXPECT_EQ(read_file(outside), "keep");
        EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));

        // The name is one component, never a way out of the folder.
        const struct {
            const char *stem, *extension;
        } outside_names[] = {{"../escape", ".torrent"}, {"..", ""}, {"", ""}, {"a/b", ".torrent"}};
        for (const auto& name : outside_names) {
            EXPECT_FALSE(platform.write_temp_file(name.stem, name.extension, "x").ok())
                << name.stem;
        }
        EXPECT_FALSE(fs::exists(tmp.path() / "escape.torrent"));

        // After every numbered name is taken, the write gives up and says so.
        for (unsigned number = 1; number <= kMaxNameTries; ++number) {
            std::ofstream(folder / numbered_file_name("full", ".torrent", number, 255)) << "taken";
        }
        const Result<PrivateFile> full = platform.write_temp_file("full", ".torrent", "x");
        ASSERT_FALSE(full.ok());
        EXPECT_EQ(full.error(),
                  (folder / "full.torrent").string() + ": no free name after 100 tries");

        // A folder that cannot be made is reported with its path.
        ScopedEnv missing("TMPDIR", (tmp.path() / "missing").string());
        SystemPlatform no_folder;
        const Result<PrivateFile> failed = no_folder.write_temp_file("data", ".torrent", "x");
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), (tmp.path() / "missing" / "quillet-XXXXXX").string() +
                                      ": No such file or directory");
    });
}

TEST(PrivateFolder, OnlyAFolderOfTheUsersOwnWithMode0700IsWrittenOrRead) {
    TempDir tmp;
    const fs::path real = tmp.path() / "real";
    fs::create_directory(real);
    fs::create_directory_symlink(real, tmp.path() / "link");
    EXPECT_FALSE(PrivateFolder::open((tmp.path() / "link").string()).ok()) << "never a link";

    const std::string uid = std::to_string(::geteuid());
    const auto refusal = [&](const char* mode) {
        return real.string() + ": not a private folder (owner " + uid + ", mode " + mode +
               "; wanted owner " + uid + ", mode 0700)";
    };
    fs::permissions(real, fs::perms(0755));
    const auto group_readable = PrivateFolder::open(real.string());
    ASSERT_FALSE(group_readable.ok());
    EXPECT_EQ(group_readable.error(), refusal("0755"));

    // A folder held since, whose mode changes, is refused from then on.
    fs::permissions(real, fs::perms(0700));
    const auto held = PrivateFolder::open(real.string());
    ASSERT_TRUE(held.ok()) << held.error();
    const Result<PrivateFile> file = (*held)->write_new("a", ".torrent", "bytes");
    ASSERT_TRUE(file.ok()) << file.error();
    const Result<std::string> read = (*held)->read("a.torrent", 100);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, "bytes");
    fs::permissions(real, fs::perms(0777));
    const Result<PrivateFile> refused = (*held)->write_new("b", ".torrent", "x");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), refusal("0777"));
    EXPECT_FALSE(fs::exists(real / "b.torrent"));
    const Result<std::string> unread = (*held)->read("a.torrent", 100);
    ASSERT_FALSE(unread.ok());
    EXPECT_EQ(unread.error(), refusal("0777"));

    // Another user's folder, where the tests may hand one over.
    fs::permissions(real, fs::perms(0700));
    if (::geteuid() == 0 && ::chown(real.c_str(), 65534, 65534) == 0) {
        const auto foreign = PrivateFolder::open(real.string());
        ASSERT_FALSE(foreign.ok());
        EXPECT_EQ(foreign.error(),
                  real.string() + ": not a private folder (owner 65534, mode 0700; wanted owner " +
                      uid + ", mode 0700)");
    }
}

}  // namespace
}  // namespace quillet::testing
