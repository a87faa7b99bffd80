// Labels, the configuration document with its companion lists, the status tasks, the
// settings-side calls and the imports; the error message of every single-call task.
#include <algorithm>
#include <functional>
#include <future>
#include <memory>

#include "remote/task_frame.hpp"
#include "remote_fixture.hpp"

namespace quillet::testing {
namespace {

using SettingsTasks = RemoteTaskTest;

// Runs remote tasks against a scripted test daemon and checks both sides: the payload of the
// message that comes back and the requests the daemon recorded. Replies are queued with next_reply
// or fixed with set_canned before a task runs. The daemon's call log grows until clear_calls, so
// an index into it depends on the order of the runs in that test. Tasks with one Perform step go
// through run, while the configuration load has two steps and goes through run_load. A failed call
// is expected as text inside the payload, in the form "Code: message", not as an exception.
Label label_named(const std::string& name) {
    Label label;
    label.name = name;
    label.color = "green";
    label.match_trackers = {"tracker.example"};
    return label;
}

pb::Label daemon_label(const std::string& name) {
    pb::Label label;
    label.set_name(name);
    return label;
}

// The daemon's state carries through the whole test: the first save creates linux, the next two
// update it, and the last one asks to create it again and is refused. The count handed to the task
// must come back in the message on success and on failure alike.
TEST_F(SettingsTasks, LabelSaveCreatesOrUpdatesAndKeepsTheCount) {
    const auto created = run(save_label_task(*client, label_named("linux"), true, 4));
    EXPECT_EQ(as<Message::LabelSaved>(created).label->name, "linux");
    EXPECT_EQ(as<Message::LabelSaved>(created).torrent_count, 4u);

    Label edited = label_named("linux");
    edited.color = "red";
    const auto updated = run(save_label_task(*client, edited, false, 2));
    // Comparing the whole label, not only its color, also requires the name and match_trackers to
    // survive the round trip.
    EXPECT_EQ(*as<Message::LabelSaved>(updated).label, edited);

    // A reply without its label stands for the label that was sent.
    daemon.next_reply("UpdateLabel", Reply::raw(""));
    const auto bare = run(save_label_task(*client, edited, false, 2));
    EXPECT_EQ(*as<Message::LabelSaved>(bare).label, edited);

    // The create flag is true although linux exists since the first save, so the daemon answers
    // with an error. An error carries no count, so the 9 in the message can only be the argument
    // handed to the task.
    const auto duplicate = run(save_label_task(*client, label_named("linux"), true, 9));
    EXPECT_EQ(as<Message::LabelSaved>(duplicate).label.error(),
              "AlreadyExists: label linux already exists");
    EXPECT_EQ(as<Message::LabelSaved>(duplicate).torrent_count, 9u);
    ASSERT_EQ(daemon.call_methods(), (std::vector<std::string>{"CreateLabel", "UpdateLabel",
                                                               "UpdateLabel", "CreateLabel"}));
    // Index 1 is the first UpdateLabel. Its recorded request shows that the edited color was
    // really sent, which the reply alone would not prove.
    EXPECT_EQ(daemon.calls()[1].as<pb::UpdateLabelRequest>().label().color(), "red");
}

TEST_F(SettingsTasks, LabelListAndDelete) {
    pb::ListLabelsResponse listed;
    listed.add_labels()->mutable_label()->set_name("media");
    // This entry sets a count but no label. It must still become a row, with a default Label and
    // the count 3, instead of being dropped.
    listed.add_labels()->set_torrent_count(3);
    daemon.next_reply("ListLabels", Reply::raw(listed.SerializeAsString()));
    // The second argument selects the overload of run that stamps epoch 4 on the task before its
    // work runs. The message must carry the same 4.
    const auto loaded = run(load_labels_task(*client), 4);
    EXPECT_EQ(as<Message::LabelsLoaded>(loaded).epoch, 4u);
    const auto& rows = *as<Message::LabelsLoaded>(loaded).labels;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label.name, "media");
    EXPECT_EQ(rows[1], (LabelRow{Label{}, 3}));

    // The delete that follows has no queued reply, so the label is put into the daemon's own list
    // first for removed to come back true.
    daemon.add_label(daemon_label("work"));
    const auto deleted = run(delete_label_task(*client, "work"));
    EXPECT_EQ(as<Message::LabelDeleted>(deleted).name, "work");
    EXPECT_TRUE(as<Message::LabelDeleted>(deleted).deleted->removed);
    // Here removed stays false while two assignments are reported as cleared. The task hands such
    // a reply on as a successful result and leaves its meaning to the receiver.
    pb::DeleteLabelResponse not_removed;
    not_removed.set_cleared_assignments(2);
    daemon.next_reply("DeleteLabel", Reply::raw(not_removed.SerializeAsString()));
    const auto odd = run(delete_label_task(*client, " Work "));
    EXPECT_EQ(as<Message::LabelDeleted>(odd).deleted->cleared_assignments, 2u);
    // The name must arrive with its blanks and its capital letter, so the task neither trims nor
    // folds it.
    EXPECT_EQ(daemon.calls().back().as<pb::DeleteLabelRequest>().name(), " Work ");
}

// The load's two steps, started together as the runtime starts them; their messages once both
// ended: GetConfig's answer first, then the other three.
std::pair<Message, Message> run_load(const Task& load) {
    // The order of the names matters below: ends[0] belongs to load_daemon_config and ends[1] to
    // load_config_status.
    EXPECT_EQ(load.perform_names(),
              (std::vector<std::string>{"load_daemon_config", "load_config_status"}));
    std::vector<std::future<Message>> ends;
    for (const Task::Step& step : load.steps()) {
        // The promise is shared because the callback may run after this turn of the loop is over.
        // It can be set only once, so a step that delivered a second message would raise
        // std::future_error.
        auto ended = std::make_shared<std::promise<Message>>();
        ends.push_back(ended->get_future());
        // Each step is started without waiting for its end. Calling work() here in turn would keep
        // the second step from starting while GetConfig is stalled, and the test that waits for
        // four calls would fail.
        std::get<Task::Perform>(step).start(
            [ended](Message message) { ended->set_value(std::move(message)); });
    }
    // get() blocks until the step's callback has run. Taking the futures in this fixed order makes
    // the pair independent of which step ends first.
    Message document = ends[0].get();
    return {std::move(document), ends[1].get()};
}

// Three rounds with the generations 5, 6 and 7: everything succeeds, only GetConfig fails, then
// all four calls fail. Every round must still make four calls, and each failure must land in the
// field of its own call without disturbing the others.
TEST_F(SettingsTasks, ConfigLoadSendsAllFourCallsTogetherWhateverFails) {
    daemon.set_config("[session]\nport = 1\n", 12);
    daemon.add_label(daemon_label("linux"));
    // While GetConfig and the label list are held, all four have reached the daemon.
    daemon.next_reply("GetConfig", Reply::stall());
    daemon.next_reply("ListLabels", Reply::stall());
    // run_load blocks until both steps have ended, and they can't end before the stalled replies
    // are released. It therefore runs on another thread while this one waits for the calls and
    // then releases them.
    auto held = std::async(std::launch::async,
                           [this] { return run_load(load_daemon_config_task(*client, 5)); });
    // This is the proof that the calls overlap: if one of them waited for the answer to a stalled
    // one, fewer than four would arrive.
    ASSERT_TRUE(daemon.wait_for_calls(4));
    EXPECT_EQ(daemon.stalled(), 2u);
    daemon.release_stalled();
    const auto [loaded, status] = held.get();
    const auto& config = as<Message::ConfigLoaded>(loaded);
    EXPECT_EQ(config.generation, 5u);
    EXPECT_EQ(config.config->toml, "[session]\nport = 1\n");
    EXPECT_EQ(config.config->revision, 12u);
    const auto& others = as<Message::ConfigStatusLoaded>(status);
    EXPECT_EQ(others.generation, 5u);
    EXPECT_EQ(others.labels->at(0).label.name, "linux");
    EXPECT_TRUE(others.auto_add->empty());
    EXPECT_TRUE(others.hooks->runs.empty());
    std::vector<std::string> methods = daemon.call_methods();
    // The calls run side by side, so their order of arrival is not fixed. Sorting lets them be
    // compared with the alphabetical list below.
    std::sort(methods.begin(), methods.end());
    const std::vector<std::string> four{"GetAutoAddStatus", "GetConfig", "GetHookStatus",
                                        "ListLabels"};
    ASSERT_EQ(methods, four);
    // The hook request is found by its method name because its index can differ from one run to
    // the next.
    for (const auto& call : daemon.calls()) {
        if (call.method == "GetHookStatus") {
            EXPECT_EQ(call.as<pb::GetHookStatusRequest>().limit(), 30u);
        }
    }

    // The sizes checked below count one round only. Without clearing, the log would hold 8 calls
    // after the second round and 12 after the third.
    daemon.clear_calls();
    daemon.next_reply("GetConfig", Reply::status(grpc::StatusCode::UNAVAILABLE, "busy"));
    const auto partly = run_load(load_daemon_config_task(*client, 6));
    EXPECT_EQ(as<Message::ConfigLoaded>(partly.first).config.error(), "Unavailable: busy");
    EXPECT_TRUE(as<Message::ConfigStatusLoaded>(partly.second).labels.ok());
    EXPECT_EQ(daemon.calls().size(), 4u);

    daemon.clear_calls();
    // Each method fails with its own name as the text, so the checks below can tell whether a
    // field holds the error of its own call or of another one.
    for (const auto& method : four) {
        daemon.next_reply(method, Reply::status(grpc::StatusCode::INTERNAL, method));
    }
    const auto none = run_load(load_daemon_config_task(*client, 7));
    EXPECT_EQ(as<Message::ConfigLoaded>(none.first).config.error(), "Internal: GetConfig");
    const auto& failed = as<Message::ConfigStatusLoaded>(none.second);
    EXPECT_EQ(failed.generation, 7u);
    EXPECT_EQ(failed.labels.error(), "Internal: ListLabels");
    EXPECT_EQ(failed.auto_add.error(), "Internal: GetAutoAddStatus");
    EXPECT_EQ(failed.hooks.error(), "Internal: GetHookStatus");
    EXPECT_EQ(daemon.calls().size(), 4u);
}

// The revision guards against overwriting a newer document. The daemon starts at 3, so a save that
// names 3 succeeds and yields 4, and a save that then names 0 is refused. The text and the
// generation given to the task return in the message both times, so they are still at hand after a
// refusal.
TEST_F(SettingsTasks, ConfigSaveSendsTextAndRevisionAndCarriesTheDocumentBack) {
    daemon.set_config("", 3);
    const auto saved = run(save_daemon_config_task(*client, "a = 1\n", 3, 9));
    EXPECT_EQ(as<Message::ConfigSaved>(saved).generation, 9u);
    EXPECT_EQ(*as<Message::ConfigSaved>(saved).revision, 4u);
    EXPECT_EQ(as<Message::ConfigSaved>(saved).document, "a = 1\n");

    const auto refused = run(save_daemon_config_task(*client, "", 0, 10));
    EXPECT_EQ(as<Message::ConfigSaved>(refused).revision.error(),
              "FailedPrecondition: config revision mismatch: expected 0, current 4");
    EXPECT_EQ(as<Message::ConfigSaved>(refused).document, "");
    EXPECT_EQ(as<Message::ConfigSaved>(refused).generation, 10u);
    ASSERT_EQ(daemon.calls().size(), 2u);
    EXPECT_EQ(daemon.calls()[1].request, "");  // empty text and revision 0 are not written
}

// The parts share one call log that is never cleared, so the closing list of methods covers the
// whole test and depends on the order of the parts.
TEST_F(SettingsTasks, StatusTasksKeepWhatTheirPartsSay) {
    pb::GetDisksResponse disks;
    auto* disk = disks.add_disks();
    disk->set_mount("/srv");
    disk->set_device("/dev/sda1");
    disk->set_used_bytes(5);
    disk->add_labels("x");
    disk->set_free_bytes(10);
    // The zones are added in reverse alphabetical order, so finding /srv/b first shows that the
    // daemon's order is kept.
    disk->add_zones()->set_path("/srv/b");
    disk->add_zones()->set_path("/srv/a");
    // A path listed as unknown is not a disk: the result must still hold exactly one row.
    disks.add_unknown("/mnt/odd");
    disks.set_enabled(true);
    daemon.set_canned("GetDisks", disks);
    const auto loaded = run(load_disks_task(*client), 4);
    EXPECT_EQ(as<Message::DisksLoaded>(loaded).epoch, 4u);
    const auto& rows = *as<Message::DisksLoaded>(loaded).disks;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mount, "/srv");
    EXPECT_EQ(rows[0].free_bytes, 10u);
    ASSERT_EQ(rows[0].zones.size(), 2u);
    EXPECT_EQ(rows[0].zones[0].path, "/srv/b");

    pb::ScanAutoAddResponse scan;
    scan.set_added(2);
    scan.set_deferred(1);
    daemon.set_canned("ScanAutoAdd", scan);
    const auto scanned = run(scan_watch_dirs_task(*client));
    EXPECT_EQ(as<Message::AutoAddScanned>(scanned).scan->added, 2u);
    EXPECT_EQ(as<Message::AutoAddScanned>(scanned).scan->deferred, 1u);

    pb::GetNotificationStatusResponse outbox;
    outbox.set_pending(1);
    outbox.set_dead(2);
    outbox.set_channels(3);
    daemon.set_canned("GetNotificationStatus", outbox);
    const auto notifications = run(load_notification_status_task(*client));
    EXPECT_EQ(as<Message::NotificationStatusLoaded>(notifications).status->channels, 3u);

    daemon.with_state([](DaemonState& s) {
        s.hook_pending = 4;
        // 35 runs are stored and 30 must come back, the same limit the configuration load puts in
        // its GetHookStatus request. With 30 or fewer stored, the cut would not show.
        s.hook_runs.resize(35);
    });
    const auto hooks = run(load_hook_status_task(*client));
    EXPECT_EQ(as<Message::HookStatusLoaded>(hooks).status->pending, 4u);
    EXPECT_EQ(as<Message::HookStatusLoaded>(hooks).status->runs.size(), 30u);
    EXPECT_TRUE(
        as<Message::AutoAddStatusLoaded>(run(load_auto_add_status_task(*client))).dirs->empty());

    ASSERT_EQ(daemon.call_methods(),
              (std::vector<std::string>{"GetDisks", "ScanAutoAdd", "GetNotificationStatus",
                                        "GetHookStatus", "GetAutoAddStatus"}));
    EXPECT_EQ(daemon.calls()[1].request, "");  // the scan names no path
}

// Eight tasks run in a row and the log is read by position at the end: 0 test notification, 1
// blocklist, 2 status, 3 feed preview, 4 feed status, 5 import preview, 6 import, 7 refreshed
// import preview. Adding or moving a task shifts these indexes.
TEST_F(SettingsTasks, SettingsSideCallsAndImports) {
    pb::SendTestNotificationResponse queued;
    queued.set_queued(2);
    daemon.set_canned("SendTestNotification", queued);
    EXPECT_EQ(*as<Message::TestNotificationSent>(run(send_test_notification_task(*client))).queued,
              2u);
    pb::RefreshBlocklistResponse blocklist;
    blocklist.set_ranges(1200);
    // An error text beside 1200 ranges does not turn the refresh into a failure: the task still
    // yields the range count.
    blocklist.add_errors("one list failed");
    daemon.set_canned("RefreshBlocklist", blocklist);
    EXPECT_EQ(*as<Message::BlocklistRefreshed>(run(refresh_blocklist_task(*client))).ranges, 1200u);
    EXPECT_TRUE(as<Message::StatusLoaded>(run(refresh_status_task(*client), 4)).status.ok());

    pb::PreviewRssFeedResponse preview;
    preview.set_total(5);
    preview.add_items()->set_title("ep 1");
    daemon.set_canned("PreviewRssFeed", preview);
    const auto previewed = run(preview_rss_feed_task(*client, " https://feed.example ", ""));
    EXPECT_EQ(as<Message::RssPreviewLoaded>(previewed).preview->total, 5u);
    pb::GetRssStatusResponse feeds;
    // The feeds come as b, then a, so finding a at index 1 shows that the list is not sorted on
    // the way.
    feeds.add_feeds()->set_url("b");
    feeds.add_feeds()->set_url("a");
    daemon.set_canned("GetRssStatus", feeds);
    const auto status = run(load_rss_status_task(*client));
    EXPECT_EQ(as<Message::RssStatusLoaded>(status).feeds->at(1).url, "a");

    pb::ImportStateResponse imported;
    imported.set_added(3);
    daemon.set_canned("ImportState", imported);
    EXPECT_TRUE(
        as<Message::ImportPreviewLoaded>(run(import_preview_task(*client, "/s", ""))).preview.ok());
    EXPECT_EQ(
        as<Message::ImportFinished>(run(import_state_task(*client, "/s", "/p"))).result->added, 3u);
    EXPECT_TRUE(as<Message::ImportPreviewLoaded>(run(refresh_import_preview_task(*client, "", "")))
                    .preview.ok());

    const auto calls = daemon.calls();
    ASSERT_EQ(calls.size(), 8u);
    const auto rss = calls[3].as<pb::PreviewRssFeedRequest>();
    // The URL is sent with its surrounding blanks; the task does not trim it.
    EXPECT_EQ(rss.url(), " https://feed.example ");
    EXPECT_EQ(rss.filter(), "");
    // The caller gives only the two directories. The source name and the paused flag have to come
    // from the task itself.
    const auto state = calls[6].as<pb::ImportStateRequest>();
    EXPECT_EQ(state.source(), "deluge");
    EXPECT_EQ(state.state_dir(), "/s");
    EXPECT_EQ(state.plugin_config_dir(), "/p");
    EXPECT_TRUE(state.add_paused());
    EXPECT_EQ(calls[5].as<pb::ImportPreviewRequest>().state_dir(), "/s");
    // The whole request in protobuf wire format: 0x0a announces field 1 as a length-delimited
    // value and 0x06 is the length of the word that follows, which makes 2 + 6 = 8 bytes. Nothing
    // comes after it, so the directories are not written. The literal is split because d and e are
    // hex digits and would otherwise be read as part of the escape before them.
    EXPECT_EQ(calls[7].request, std::string("\x0a\x06"
                                            "deluge",
                                            8));
}

// Every single-call task ends in its own message with the ClientError text, after one call.
TEST_F(SettingsTasks, EverySingleCallTaskReportsTheFailureInItsMessage) {
    // Each row names the method expected at the daemon, the task, and a reader for the one message
    // type that task may end in. The reader goes through as, which throws on another kind, so a
    // task that ends in the wrong message fails the test too. A new single-call task needs its own
    // row here.
    const struct {
        std::string method;
        Task task;
        std::function<std::string(const Message&)> error;
    } cases[] = {
        {"GetTorrentFiles", load_rename_files_task(*client, 1),
         [](const Message& m) { return as<Message::RenameFilesLoaded>(m).files.error(); }},
        {"GetWebSeeds", load_web_seeds_task(*client, 1),
         [](const Message& m) { return as<Message::WebSeedsLoaded>(m).urls.error(); }},
        {"GetStats", load_daemon_stats_task(*client),
         [](const Message& m) { return as<Message::StatsLoaded>(m).stats.error(); }},
        {"RenameTorrentFile", rename_file_task(*client, 1, 0, "x"),
         [](const Message& m) { return as<Message::FileRenamed>(m).files.error(); }},
        {"AddTracker", add_tracker_task(*client, 1, "u"),
         [](const Message& m) { return as<Message::TrackerChanged>(m).result.error(); }},
        {"SetSequential", set_torrent_flag_task(*client, 1, TorrentOption::Sequential, true),
         [](const Message& m) { return as<Message::TorrentOptionSet>(m).result.error(); }},
        {"ListLabels", load_labels_task(*client),
         [](const Message& m) { return as<Message::LabelsLoaded>(m).labels.error(); }},
        {"DeleteLabel", delete_label_task(*client, "l"),
         [](const Message& m) { return as<Message::LabelDeleted>(m).deleted.error(); }},
        {"GetHookStatus", load_hook_status_task(*client),
         [](const Message& m) { return as<Message::HookStatusLoaded>(m).status.error(); }},
        {"GetAutoAddStatus", load_auto_add_status_task(*client),
         [](const Message& m) { return as<Message::AutoAddStatusLoaded>(m).dirs.error(); }},
        {"ScanAutoAdd", scan_watch_dirs_task(*client),
         [](const Message& m) { return as<Message::AutoAddScanned>(m).scan.error(); }},
        {"GetNotificationStatus", load_notification_status_task(*client),
         [](const Message& m) { return as<Message::NotificationStatusLoaded>(m).status.error(); }},
        {"GetDisks", load_disks_task(*client),
         [](const Message& m) { return as<Message::DisksLoaded>(m).disks.error(); }},
        {"SendTestNotification", send_test_notification_task(*client),
         [](const Message& m) { return as<Message::TestNotificationSent>(m).queued.error(); }},
        {"RefreshBlocklist", refresh_blocklist_task(*client),
         [](const Message& m) { return as<Message::BlocklistRefreshed>(m).ranges.error(); }},
        {"GetStatus", refresh_status_task(*client),
         [](const Message& m) { return as<Message::StatusLoaded>(m).status.error(); }},
        {"PreviewRssFeed", preview_rss_feed_task(*client, "u", "f"),
         [](const Message& m) { return as<Message::RssPreviewLoaded>(m).preview.error(); }},
        {"GetRssStatus", load_rss_status_task(*client),
         [](const Message& m) { return as<Message::RssStatusLoaded>(m).feeds.error(); }},
        {"ImportPreview", import_preview_task(*client, "", ""),
         [](const Message& m) { return as<Message::ImportPreviewLoaded>(m).preview.error(); }},
        {"ImportState", import_state_task(*client, "", ""),
         [](const Message& m) { return as<Message::ImportFinished>(m).result.error(); }},
        {"AddTorrent", add_torrent_task(*client, daemon.ca_file(), "", "", ""),
         [](const Message& m) { return as<Message::TorrentAdded>(m).id.error(); }},
    };
    for (const auto& c : cases) {
        // The log is emptied for each row so that it must hold exactly one call afterwards. That
        // also rules out a second try after the failure.
        daemon.clear_calls();
        daemon.next_reply(c.method, Reply::status(grpc::StatusCode::PERMISSION_DENIED, ""));
        EXPECT_EQ(c.error(run(c.task)), "PermissionDenied: ") << c.method;
        EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{c.method})) << c.method;
    }
}

// No daemon is involved: guarded wraps a body that throws, and work() must still return normally,
// with the message built by the error function. The text starts with "internal error: ", which
// sets it apart from a daemon failure such as "Internal: GetConfig".
TEST(TaskFrame, AThrowingBodyStillEndsInItsErrorMessage) {
    // The return type of the body is spelled out because a lambda that only throws would be
    // deduced to return void.
    const Task task = remote_detail::guarded(
        "explodes", []() -> Message::QueueMoved { throw std::runtime_error("boom"); },
        [](std::string error) { return Message::QueueMoved{{std::move(error)}}; });
    const auto* perform = task.find<Task::Perform>();
    ASSERT_NE(perform, nullptr);
    EXPECT_EQ(perform->name, "explodes");
    const Message message = perform->work();
    ASSERT_TRUE(message.is<Message::QueueMoved>());
    // QueueMoved holds a list of errors, so the one text arrives as a list with a single entry.
    EXPECT_EQ(message.get_if<Message::QueueMoved>()->errors,
              (std::vector<std::string>{"internal error: boom"}));
}

}  // namespace
}  // namespace quillet::testing
