// One torrent at a time: detail lists, web seeds, totals, renames, trackers, priorities, options.
#include "remote_fixture.hpp"

namespace quillet::testing {
namespace {

using DetailTasks = RemoteTaskTest;

// A torrent with every detail list filled in. Files and web seeds are stored with b before a, so a
// task that sorted them would fail the order checks. Both files start at priority 4, which lets a
// later change to 0 and 7 show on each.
class DetailWithData : public RemoteTaskTest {
  protected:
    void SetUp() override {
        // This override hides the base version, so the base set-up has to be called by hand,
        // before anything here uses the fixture.
        RemoteTaskTest::SetUp();
        id = add_torrent("album");
        daemon.with_state([this](DaemonState& s) {
            auto& rec = s.torrents[id];
            for (const char* path : {"album/b.flac", "album/a.flac"}) {
                pb::TorrentFile f;
                f.set_path(path);
                f.set_priority(4);
                rec.files.push_back(f);
            }
            pb::TorrentPeer peer;
            peer.set_endpoint("10.0.0.2:6881");
            rec.peers.push_back(peer);
            pb::TorrentTracker tracker;
            tracker.set_url("udp://t.example:80");
            rec.trackers.push_back(tracker);
            rec.web_seeds = {"https://seed.example/b", "https://seed.example/a"};
        });
    }
    std::uint64_t id = 0;
};

// Each load task is run to its final message, which must carry the torrent id and the matching
// alternative of the list variant.
TEST_F(DetailWithData, DetailListsNameTheirTorrentAndKeepTheDaemonsOrder) {
    const auto files = run(load_detail_files_task(*client, id));
    const auto& loaded = as<Message::DetailLoaded>(files);
    EXPECT_EQ(loaded.torrent_id, id);
    // Fatal on purpose: std::get below throws if the variant holds another list.
    ASSERT_EQ(loaded.data.list(), DetailList::Files);
    const auto& list = std::get<DetailData::Files>(loaded.data.lists).files;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "album/b.flac");

    const auto peers = run(load_detail_peers_task(*client, id));
    EXPECT_EQ(std::get<DetailData::Peers>(as<Message::DetailLoaded>(peers).data.lists)
                  .peers.at(0)
                  .endpoint,
              "10.0.0.2:6881");
    const auto trackers = run(load_detail_trackers_task(*client, id));
    EXPECT_EQ(std::get<DetailData::Trackers>(as<Message::DetailLoaded>(trackers).data.lists)
                  .trackers.at(0)
                  .url,
              "udp://t.example:80");
    // Checked before the second torrent is loaded, because that load would add a fourth entry. The
    // torrent added in SetUp leaves no entry in this log.
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetTorrentFiles", "GetTorrentPeers",
                                                               "GetTorrentTrackers"}));

    // A torrent without peers is an empty list, not a failure.
    const auto other = add_torrent("empty");
    const auto none = run(load_detail_peers_task(*client, other));
    EXPECT_TRUE(
        std::get<DetailData::Peers>(as<Message::DetailLoaded>(none).data.lists).peers.empty());
}

TEST_F(DetailWithData, DetailFailuresNameTheTorrentAndTheList) {
    // The three loads and the priority change share one failure message, so one table covers them.
    // A failed priority change is reported against the Files list.
    const struct {
        Task task;
        DetailList list;
        const char* method;
    } cases[] = {
        {load_detail_files_task(*client, id), DetailList::Files, "GetTorrentFiles"},
        {load_detail_peers_task(*client, id), DetailList::Peers, "GetTorrentPeers"},
        {load_detail_trackers_task(*client, id), DetailList::Trackers, "GetTorrentTrackers"},
        {set_file_priorities_task(*client, id, {0, 7}), DetailList::Files, "SetFilePriorities"},
    };
    for (const auto& c : cases) {
        // Without this, the second round would also see the first round's call and the
        // single-entry comparison below would fail.
        daemon.clear_calls();
        // The reply is queued for one method by name and has to be in place before the task runs.
        // The status turns into the text "NotFound: gone": code name, colon, message.
        daemon.next_reply(c.method, Reply::status(grpc::StatusCode::NOT_FOUND, "gone"));
        const auto failed = run(c.task);
        const auto& failure = as<Message::DetailLoadFailed>(failed);
        EXPECT_EQ(failure.torrent_id, id);
        EXPECT_EQ(failure.list, c.list);
        EXPECT_EQ(failure.error, "NotFound: gone");
        EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{c.method}));  // no retry
    }
}

TEST_F(DetailWithData, WebSeedsLoadAndSaveReportTheDaemonsList) {
    const auto loaded = run(load_web_seeds_task(*client, id));
    EXPECT_EQ(as<Message::WebSeedsLoaded>(loaded).torrent_id, id);
    EXPECT_EQ(*as<Message::WebSeedsLoaded>(loaded).urls,
              (std::vector<std::string>{"https://seed.example/b", "https://seed.example/a"}));

    // The daemon answers with another list than the one sent: its list is what comes back.
    pb::SetWebSeedsResponse trimmed;
    trimmed.add_urls("https://seed.example/b");
    // The canned bytes stand in for the daemon's own answer to this one call, which makes the sent
    // and the returned list differ.
    daemon.next_reply("SetWebSeeds", Reply::raw(trimmed.SerializeAsString()));
    const auto saved = run(save_web_seeds_task(*client, id, {"https://seed.example/b", ""}));
    EXPECT_EQ(as<Message::WebSeedsSaved>(saved).torrent_id, id);
    EXPECT_EQ(*as<Message::WebSeedsSaved>(saved).urls,
              (std::vector<std::string>{"https://seed.example/b"}));
    // Call 0 was the load at the top of the test, so the save is call 1.
    const auto sent = daemon.calls().at(1).as<pb::SetWebSeedsRequest>();
    ASSERT_EQ(sent.urls_size(), 2);
    EXPECT_EQ(sent.urls(1), "");

    // Unlike the detail lists, a failed save has no message of its own: WebSeedsSaved arrives
    // either way, with the error in place of the urls.
    daemon.next_reply("SetWebSeeds", Reply::status(grpc::StatusCode::INVALID_ARGUMENT, "bad url"));
    const auto failed = run(save_web_seeds_task(*client, id, {"x"}));
    EXPECT_EQ(as<Message::WebSeedsSaved>(failed).torrent_id, id);
    EXPECT_EQ(as<Message::WebSeedsSaved>(failed).urls.error(), "InvalidArgument: bad url");
}

TEST_F(DetailTasks, StatsKeepTheEightTotals) {
    // The daemon counts its torrents, their rates and peers; the other totals are its own.
    pb::Torrent busy;
    busy.set_download_rate(6);
    busy.set_upload_rate(7);
    busy.set_peers(4);
    daemon.add_torrent(busy);
    daemon.add_torrent(pb::Torrent{});
    daemon.add_torrent(pb::Torrent{});
    daemon.with_state([](DaemonState& s) {
        s.stats.set_downloaded_bytes(1);
        s.stats.set_uploaded_bytes(2);
        s.stats.set_ratio(0.5f);
        s.stats.set_uptime_secs(-5);
    });
    const auto loaded = run(load_daemon_stats_task(*client));
    // In order: downloaded 1, uploaded 2, peers 4, uptime -5, download rate 6, upload rate 7,
    // ratio 0.5, torrents 3. All values differ, so two swapped fields would be caught. The
    // negative uptime passes through unclamped, and 0.5 is exact in binary, so comparing with
    // equality is sound.
    EXPECT_EQ(*as<Message::StatsLoaded>(loaded).stats, (StatsSnapshot{1, 2, 4, -5, 6, 7, 0.5f, 3}));
    EXPECT_EQ(daemon.calls().at(0).request, "");
}

// A rename replaces the last part of the path only: file 0 goes from album/b.flac to
// album/intro.flac. Names that could not be a single path component are refused before any call is
// made.
TEST_F(DetailWithData, RenameSendsIndexAndNameAndReturnsTheFiles) {
    const auto loaded = run(load_rename_files_task(*client, id));
    EXPECT_EQ(as<Message::RenameFilesLoaded>(loaded).files->size(), 2u);

    const auto renamed = run(rename_file_task(*client, id, 0, "intro.flac"));
    const auto& files = as<Message::FileRenamed>(renamed).files;
    // Fatal, since the next line reads through the result; the error text is evaluated only when
    // the check fails.
    ASSERT_TRUE(files.ok()) << files.error();
    EXPECT_EQ(files->at(0).path, "album/intro.flac");
    const auto sent = daemon.calls().at(1);
    EXPECT_EQ(sent.as<pb::RenameTorrentFileRequest>().new_name(), "intro.flac");
    // Index 0 is the field's default: it is not written.
    EXPECT_EQ(sent.request.find('\x10'), std::string::npos);

    // The explicit length 3 keeps the embedded NUL. Built from the bare literal, the string would
    // end at the NUL and become "a", an acceptable name.
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
        const auto refused = run(rename_file_task(*client, id, 1, bad));
        EXPECT_FALSE(as<Message::FileRenamed>(refused).files.ok());
        EXPECT_FALSE(is_acceptable_file_name(bad));
    }
    // Still the load and the one good rename: none of the refused names reached the daemon.
    EXPECT_EQ(daemon.calls().size(), 2u);
    // Only the exact names "." and ".." are special; other names starting with a dot pass.
    EXPECT_TRUE(is_acceptable_file_name("...") && is_acceptable_file_name(".hidden"));
}

TEST_F(DetailWithData, TrackersPrioritiesOptionsAndRecheckMakeOneCallEach) {
    EXPECT_TRUE(
        as<Message::TrackerChanged>(run(add_tracker_task(*client, id, "udp://new:1"))).result.ok());
    // This url was never added, so the daemon's own error text must come through.
    const auto removed = run(remove_tracker_task(*client, id, "udp://gone:1"));
    EXPECT_EQ(as<Message::TrackerChanged>(removed).result.error(), "NotFound: tracker not found");

    // Priorities go by file position: file 0 gets 0 and file 1 gets 7. The updated files arrive as
    // a DetailLoaded message without a separate GetTorrentFiles call, as the log below confirms.
    const auto priorities = run(set_file_priorities_task(*client, id, {0, 7}));
    const auto& files =
        std::get<DetailData::Files>(as<Message::DetailLoaded>(priorities).data.lists).files;
    EXPECT_EQ(files.at(0).priority, 0);
    EXPECT_EQ(files.at(1).priority, 7);

    // One task serves both flags; the option selects the method, SetSuperSeeding here and
    // SetSequential next.
    EXPECT_TRUE(as<Message::TorrentOptionSet>(
                    run(set_torrent_flag_task(*client, id, TorrentOption::SuperSeeding, true)))
                    .result.ok());
    EXPECT_TRUE(as<Message::TorrentOptionSet>(
                    run(set_torrent_flag_task(*client, id, TorrentOption::Sequential, false)))
                    .result.ok());
    EXPECT_TRUE(as<Message::RecheckDone>(run(recheck_task(*client, id))).result.ok());
    const auto missing = run(recheck_task(*client, 999));
    EXPECT_EQ(as<Message::RecheckDone>(missing).result.error(), "NotFound: torrent 999 not found");

    const auto calls = daemon.calls();
    EXPECT_EQ(daemon.call_methods(),
              (std::vector<std::string>{"AddTracker", "RemoveTracker", "SetFilePriorities",
                                        "SetSuperSeeding", "SetSequential", "RecheckTorrent",
                                        "RecheckTorrent"}));
    EXPECT_EQ(calls[0].as<pb::AddTrackerRequest>().url(), "udp://new:1");
    // The first two bytes are the torrent id, a tag and a one-byte varint, which holds only for
    // ids from 1 to 127. Then come tag 0x12 (field 2, length-delimited), length 2 and the packed
    // values 0 and 7. A zero inside a packed list is written, unlike a zero scalar field.
    EXPECT_EQ(calls[2].request.substr(2), std::string("\x12\x02\x00\x07", 4));
    EXPECT_TRUE(calls[3].as<pb::SetSuperSeedingRequest>().enabled());
    EXPECT_FALSE(calls[4].as<pb::SetSequentialRequest>().enabled());
    const auto torrent = daemon.torrents().at(0);
    EXPECT_TRUE(torrent.super_seeding());
    EXPECT_EQ(torrent.state(), 2);  // checking
    // One tracker from SetUp plus the added one; the failed removal took nothing away.
    EXPECT_EQ(daemon.with_state([this](DaemonState& s) { return s.torrents[id].trackers.size(); }),
              2u);
}

}  // namespace
}  // namespace quillet::testing
