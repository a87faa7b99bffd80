// Adding a torrent from a file, the name it is sent with, what is refused before sending, and
// creating a torrent from a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "remote_fixture.hpp"

namespace quillet::testing {
namespace {

using AddTasks = RemoteTaskTest;

// Checks the path from a chosen file or folder to the request the daemon receives and the message
// that comes back. The name helpers are tested on their own first; the fixture's tests then run
// tasks against a test daemon and read its recorded calls by index, so the order of runs within a
// test matters. Refusals that need no daemon are told apart from its own by whether a call was
// recorded. The chooser tasks are not run: their callbacks are called by hand.
TEST(TorrentName, FromTheNameTextOrTheFileStem) {
    const struct {
        std::string name, path, expected;
    } cases[] = {
        {"", "/films/movie.torrent", "movie"},
        {"  two words \t", "/films/movie.torrent", "two words"},
        {"\xC2\xA0\xE2\x80\x83", "/films/movie.torrent", "movie"},  // Unicode blanks only
        {"", "/films/.torrent", ".torrent"},
        {"", "/films/a.b.torrent", "a.b"},
        {"", "/films/noext", "noext"},
        {"", "/films/bad\xff.torrent", "torrent"},
        {"", "/", "torrent"},
        {"", "/films/..", "torrent"},
    };
    // A name that is blank after trimming gives way to the file's stem, which drops just the last
    // extension: a.b.torrent becomes a.b. A leading dot starts no extension, so .torrent stays
    // whole. A stem that is empty, dots only or not valid UTF-8 becomes the fixed name torrent.
    for (const auto& c : cases) {
        EXPECT_EQ(torrent_name_for(c.name, c.path), c.expected) << c.path;
    }
}

TEST(CreatedTorrent, NameAndPathTextOfTheChosenFolder) {
    const struct {
        std::string path, text, name;
    } cases[] = {
        {"/srv/music", "/srv/music", "music"},
        {"/srv/music/", "/srv/music/", "music"},
        {"/", "/", "torrent"},
        {"/srv/bad\xff", "/srv/bad\xEF\xBF\xBD", "torrent"},
    };
    // The two helpers treat a bad byte differently: the path text shows U+FFFD in its place, while
    // the name is given up for the fallback. A trailing slash stays in the path text but does not
    // empty the name.
    for (const auto& c : cases) {
        EXPECT_EQ(folder_path_text(c.path), c.text);
        EXPECT_EQ(created_torrent_name(c.path), c.name) << c.path;
    }
}

TEST_F(AddTasks, SendsTheWholeFileWithNameSavePathAndLabel) {
    // The length is given because the text holds a zero byte, where a plain literal would end
    // after 19 of the 21 bytes. Both extra bytes must arrive unchanged.
    const std::string metainfo("d4:infod4:name1:xee\0\xff", 21);
    const auto path = daemon.dir() / "movie.torrent";
    std::ofstream(path, std::ios::binary) << metainfo;
    // The arguments after the file are save path, name and label; the empty name makes the task
    // take movie from the file.
    const auto added = run(add_torrent_task(*client, path.string(), "/srv/films", "", "media"));
    ASSERT_TRUE(as<Message::TorrentAdded>(added).id.ok())
        << as<Message::TorrentAdded>(added).id.error();
    const auto sent = daemon.calls().at(0).as<pb::AddTorrentRequest>();
    EXPECT_EQ(sent.name(), "movie");
    EXPECT_EQ(sent.metainfo(), metainfo);
    EXPECT_EQ(sent.save_path(), "/srv/films");
    EXPECT_EQ(sent.label(), "media");
    EXPECT_EQ(*as<Message::TorrentAdded>(added).id, daemon.torrents().at(0).id());

    // An empty file goes out without a metainfo field; the daemon's refusal is the outcome.
    const auto empty = daemon.dir() / "empty.torrent";
    // Opening the stream creates the file, and nothing is written to it.
    std::ofstream(empty, std::ios::binary).flush();
    const auto refused = run(add_torrent_task(*client, empty.string(), "", "", ""));
    // The whole request is compared: 0x0a is field 1 with a length, 0x05 the length, then the five
    // letters, 7 bytes in all. An extra field, even an empty one, would show here.
    EXPECT_EQ(daemon.calls().at(1).request, std::string("\x0a\x05"
                                                        "empty",
                                                        7));
    ASSERT_FALSE(as<Message::TorrentAdded>(refused).id.ok());
    EXPECT_EQ(as<Message::TorrentAdded>(refused).id.error(), "InvalidArgument: empty metainfo");
}

TEST_F(AddTasks, UnreadableFilesAreRefusedBeforeAnythingIsSent) {
    const std::string dir = daemon.dir().string();
    const std::string fifo = dir + "/pipe.torrent";
    // Opening a pipe for reading normally waits for a writer, and this one has none, so a task
    // that opened it that way would hang instead of answering.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir + "/huge.torrent";
    std::ofstream(huge).flush();
    // One byte over the limit is enough for the refusal, and no disk space is needed for the
    // content.
    std::filesystem::resize_file(huge, kMaxTorrentFileBytes + 1);  // sparse
    const struct {
        std::string path, error;
    } cases[] = {
        {dir + "/missing.torrent",
         "cannot read " + dir + "/missing.torrent: No such file or directory"},
        {dir + "/bad\xff.torrent",
         "cannot read " + dir + "/bad\xEF\xBF\xBD.torrent: No such file or directory"},
        {dir, "cannot read " + dir + ": Is a directory"},
        {fifo, "cannot read " + fifo + ": not a regular file"},
        {huge, "cannot read " + huge + ": larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        const auto added = run(add_torrent_task(*client, c.path, "", "name", ""));
        ASSERT_FALSE(as<Message::TorrentAdded>(added).id.ok()) << c.path;
        // The error quotes the path as display text, so the bad byte appears as U+FFFD there
        // though the file was looked up under its real name.
        EXPECT_EQ(as<Message::TorrentAdded>(added).id.error(), c.error);
    }
    // Checked once after the loop, this covers all five refusals.
    EXPECT_TRUE(daemon.calls().empty());
}

TEST_F(AddTasks, ChoosersEndInTheirMessages) {
    const Task pick = pick_torrent_file_task();
    const auto* file = pick.find<Task::PickFile>();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filter_name, "BitTorrent");
    EXPECT_EQ(file->extension, "torrent");
    EXPECT_EQ(as<Message::TorrentFileChosen>(file->chosen({"/a/b.torrent"})).path,
              std::optional<std::string>("/a/b.torrent"));
    // No path with the flag unset is a cancelled chooser; no path with the flag set means that
    // none could open. The message must keep the two apart.
    EXPECT_FALSE(as<Message::TorrentFileChosen>(file->chosen({})).path);
    EXPECT_FALSE(as<Message::TorrentFileChosen>(file->chosen({})).unavailable);
    EXPECT_TRUE(as<Message::TorrentFileChosen>(file->chosen({std::nullopt, true})).unavailable);

    const Task folder = pick_folder_task();
    const auto* chooser = folder.find<Task::PickFolder>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(as<Message::CreateFolderChosen>(chooser->chosen({"/srv"})).path,
              std::optional<std::string>("/srv"));
    EXPECT_FALSE(as<Message::CreateFolderChosen>(chooser->chosen({})).path);
    EXPECT_TRUE(as<Message::CreateFolderChosen>(chooser->chosen({std::nullopt, true})).unavailable);
}

TEST_F(AddTasks, CreateTorrentSendsThePathAndCarriesTheName) {
    const auto created = run(create_torrent_task(*client, "/srv/music", "music"));
    const auto& result = as<Message::TorrentCreated>(created);
    EXPECT_EQ(result.name, "music");
    ASSERT_TRUE(result.created.ok()) << result.created.error();
    EXPECT_FALSE(result.created->metainfo.empty());
    EXPECT_EQ(result.created->infohash, "0123456789abcdef0123456789abcdef01234567");
    // Only the path travels: field 1, length 10, then the ten characters of /srv/music, 12 bytes
    // in all. The name stays on this side and is carried into the message.
    EXPECT_EQ(daemon.calls().at(0).request, std::string("\x0a\x0a/srv/music", 12));

    daemon.next_reply("CreateTorrent", Reply::status(grpc::StatusCode::NOT_FOUND, "no folder"));
    const auto failed = run(create_torrent_task(*client, "/gone", "gone"));
    // The name comes back on failure too, so the message still tells which torrent was not
    // created.
    EXPECT_EQ(as<Message::TorrentCreated>(failed).name, "gone");
    EXPECT_EQ(as<Message::TorrentCreated>(failed).created.error(), "NotFound: no folder");
}

}  // namespace
}  // namespace quillet::testing
