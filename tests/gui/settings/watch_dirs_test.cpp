// The AutoAdd section: loading, checks and writing of the `autoadd` tables, the values kept for a
// newer daemon, the list edits, the status texts, and the scan against the test daemon.
#include <gtest/gtest.h>

#include "../app/core_fixture.hpp"
#include "settings/document_sections.hpp"
#include "settings/watch_dirs_section.hpp"

namespace quillet::testing {
namespace {

// Builds a row with nothing but its path set. The text is stored as typed, spaces included, and
// the row has no origin, so it counts as new when written.
WatchDirRow dir(std::string path) {
    WatchDirRow row;
    set_watch_dir_field(row, WatchDirField::Path, std::move(path));
    return row;
}

// Expects the write to succeed. A refused write is tested on its own below, since this helper
// would record it as a failure.
std::string written(const std::vector<WatchDirRow>& rows, std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    EXPECT_TRUE(document.ok());
    Result<void> write = write_autoadd(rows, *document);
    EXPECT_TRUE(write.ok()) << write.error();
    Result<std::string> out = document->to_text();
    EXPECT_TRUE(out.ok());
    return out.ok() ? *out : "";
}

// An empty string stands for a passed check, so the case table can hold one expected text for both
// outcomes.
std::string check_message(const std::vector<WatchDirRow>& rows) {
    Result<void> checked = check_watch_dirs(rows);
    return checked.ok() ? "" : checked.error();
}

TEST(WatchDirsLoad, KindsOfEntryAndDefaults) {
    EXPECT_TRUE(load_watch_dirs("x = 1\n")->empty());
    // Only `[[autoadd]]` entries are accepted. Inline arrays are refused even when empty or made
    // of tables, unlike the zones of the disk guard.
    for (const char* text : {"autoadd = []\n", "[autoadd]\npath = \"/w\"\n",
                             "autoadd = [{ path = \"/w\" }]\n", "autoadd = 3\n"}) {
        Result<std::vector<WatchDirRow>> rows = load_watch_dirs(text);
        // Fatal on purpose: the next line reads the error, which exists only when the load failed.
        ASSERT_FALSE(rows.ok()) << text;
        EXPECT_EQ(rows.error(), "autoadd must be an array of tables");
    }
    // Only the prefix is compared, because the rest of the message is the parser's own text.
    EXPECT_EQ(load_watch_dirs("[[autoadd\n").error().rfind("invalid TOML: ", 0), 0u);

    // Mistyped values fall back to their defaults: the path 7 reads as empty, "no" leaves the row
    // enabled, and the string "5" gives no threshold. The row itself stays in the list.
    Result<std::vector<WatchDirRow>> rows = load_watch_dirs(
        "[[autoadd]]\npath = \" /w \"\n[[autoadd]]\npath = 7\nenabled = \"no\"\n"
        "min_free_bytes = 0\non_success = \"move\"\nmove_to = \"/done\"\nadd_paused = true\n"
        "[[autoadd]]\npath = \"/x\"\nmin_free_bytes = \"5\"\non_success = \"delete\"\n"
        "[[autoadd]]\npath = \"/y\"\nmin_free_bytes = 4096\non_success = \"keep\"\n");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 4u);
    // Loading does not trim: the path keeps its spaces until the check and the write trim it.
    WatchDirRow only_path = dir(" /w ");
    only_path.origin = 0;               // the document row it came from
    EXPECT_EQ(rows->at(0), only_path);  // only a path: every other field at its default
    EXPECT_EQ(watch_dir_field_text(rows->at(1), WatchDirField::Path), "");
    EXPECT_TRUE(rows->at(1).enabled);
    EXPECT_TRUE(rows->at(1).add_paused);
    EXPECT_EQ(rows->at(1).on_success, OnSuccess::Move);
    EXPECT_EQ(watch_dir_field_text(rows->at(1), WatchDirField::MoveTo), "/done");
    // A stored 0 is shown as an empty field, the same as no threshold. The writer mirrors this by
    // leaving the key out for zero.
    EXPECT_EQ(watch_dir_field_text(rows->at(1), WatchDirField::MinFreeBytes), "");
    EXPECT_EQ(watch_dir_field_text(rows->at(2), WatchDirField::MinFreeBytes), "");
    EXPECT_EQ(rows->at(2).on_success, OnSuccess::Delete);
    EXPECT_EQ(watch_dir_field_text(rows->at(3), WatchDirField::MinFreeBytes), "4096");
    EXPECT_EQ(rows->at(3).on_success, OnSuccess::Keep);
}

TEST(WatchDirsCheck, MessagesInOrderWithTheRowNumber) {
    const auto with = [](WatchDirField field, std::string text) {
        WatchDirRow row = dir("/w");
        set_watch_dir_field(row, field, std::move(text));
        return row;
    };
    WatchDirRow move = dir("/w");
    set_watch_dir_on_success(move, OnSuccess::Move);
    // Both paths are trimmed before they are compared, so " /w\t" counts as the watch path "/w".
    WatchDirRow move_same = with(WatchDirField::MoveTo, " /w\t");
    set_watch_dir_on_success(move_same, OnSuccess::Move);
    // The copy still has no destination, but once the choice is no longer Move that is not
    // checked.
    WatchDirRow keep_after_move = move;
    set_watch_dir_on_success(keep_after_move, OnSuccess::Keep);
    // The threshold has two messages. Text that does not parse as a signed 64-bit integer is "not
    // a whole number", which includes 9223372036854775808, one past the maximum. Text that parses
    // but is below zero is "negative", which includes the minimum -9223372036854775808. "-0"
    // parses to 0 and passes, and an empty field means no threshold.
    const struct {
        std::vector<WatchDirRow> rows;
        const char* message;
    } cases[] = {
        {{dir(" \t ")}, "AutoAdd row 1: watch path must not be empty"},
        {{dir("/a"), dir("/w"), dir(" /w ")}, "AutoAdd row 3: duplicate watch path"},
        {{dir("/w"), dir("/w/")}, ""},
        {{with(WatchDirField::MinFreeBytes, "")}, ""},
        {{with(WatchDirField::MinFreeBytes, " +7 ")}, ""},
        {{with(WatchDirField::MinFreeBytes, "-0")}, ""},
        {{with(WatchDirField::MinFreeBytes, "9223372036854775807")}, ""},
        {{with(WatchDirField::MinFreeBytes, "-1")},
         "AutoAdd row 1: free-space threshold must not be negative"},
        {{with(WatchDirField::MinFreeBytes, "-9223372036854775808")},
         "AutoAdd row 1: free-space threshold must not be negative"},
        {{with(WatchDirField::MinFreeBytes, "1.5")},
         "AutoAdd row 1: free-space threshold must be a whole number"},
        {{with(WatchDirField::MinFreeBytes, "1e6")},
         "AutoAdd row 1: free-space threshold must be a whole number"},
        {{with(WatchDirField::MinFreeBytes, "+")},
         "AutoAdd row 1: free-space threshold must be a whole number"},
        {{with(WatchDirField::MinFreeBytes, "-")},
         "AutoAdd row 1: free-space threshold must be a whole number"},
        {{with(WatchDirField::MinFreeBytes, "9223372036854775808")},
         "AutoAdd row 1: free-space threshold must be a whole number"},
        {{move}, "AutoAdd row 1: Move needs a destination"},
        {{move_same}, "AutoAdd row 1: Move destination must differ from the watch path"},
        {{keep_after_move}, ""},
    };
    // The failure note prints the last row's threshold text, which tells the many threshold cases
    // apart.
    for (const auto& c : cases) {
        EXPECT_EQ(check_message(c.rows), c.message)
            << watch_dir_field_text(c.rows.back(), WatchDirField::MinFreeBytes);
    }
}

TEST(WatchDirsWrite, KeysUnderTheirConditionsAndTheEntryRemovedWhenEmpty) {
    // Each text field carries spaces to show trimming on write. The save path is blank after
    // trimming, so its key is left out, and " +7 " is written as 7.
    WatchDirRow full = dir(" /w ");
    set_watch_dir_field(full, WatchDirField::Label, " tv ");
    set_watch_dir_field(full, WatchDirField::SavePath, "  ");
    set_watch_dir_field(full, WatchDirField::MoveTo, " /done ");
    set_watch_dir_field(full, WatchDirField::MinFreeBytes, " +7 ");
    full.add_paused = true;
    set_watch_dir_on_success(full, OnSuccess::Move);
    // "+0" parses to zero, so no threshold is written. `enabled` is written whether true or false,
    // unlike in a zone entry, while `add_paused` appears only when true.
    WatchDirRow zero = dir("/z");
    set_watch_dir_field(zero, WatchDirField::MinFreeBytes, "+0");
    set_watch_dir_field(zero, WatchDirField::MoveTo, "/typed");  // not Move: not written
    zero.enabled = false;
    EXPECT_EQ(written({full, zero}, "a = 1\n"),
              "a = 1\n\n[[autoadd]]\npath = \"/w\"\nenabled = true\nlabel = \"tv\"\n"
              "add_paused = true\non_success = \"move\"\nmove_to = \"/done\"\n"
              "min_free_bytes = 7\n\n[[autoadd]]\npath = \"/z\"\nenabled = false\n"
              "on_success = \"delete\"\n");
    // Removing the last entry also takes the comment directly above it, and the table that follows
    // stays as it was.
    EXPECT_EQ(written({}, "a = 1\n\n# watch\n[[autoadd]]\npath = \"/w\"\n\n[b]\nc = 2\n"),
              "a = 1\n\n[b]\nc = 2\n");
    // The rows are checked before the document is touched, so a refused write leaves it as parsed.
    Result<TomlDocument> document = TomlDocument::parse("x = 1\n");
    EXPECT_EQ(write_autoadd({dir("")}, *document).error(),
              "AutoAdd row 1: watch path must not be empty");
    EXPECT_EQ(document->print(), "x = 1\n");
}

TEST(WatchDirsWrite, UnknownOnSuccessAndUnknownKeysSurviveUntilTheUserChooses) {
    // Four values the section does not know: a name in the wrong case, an unknown name, an integer
    // and an inline table. Each has to survive a save.
    const char* text =
        "[[autoadd]]\npath = \"/w\"\non_success = \"Keep\"\nmove_to = \"/done\"\n"
        "rename = { to = \"x\", n = [1, 2.5] }\nsince = 1979-05-27\n"
        "[[autoadd]]\npath = \"/v\"\non_success = \"archive\"\n"
        "[[autoadd]]\npath = \"/u\"\non_success = 1\n"
        "[[autoadd]]\npath = \"/t\"\non_success = { then = 'move' }\n";
    Result<std::vector<WatchDirRow>> rows = load_watch_dirs(text);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 4u);
    // Shown beside the choices: a name as it reads, any other value as its TOML text.
    const char* shown[] = {"Keep", "archive", "1", "{ then = \"move\" }"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Checked with a fatal assertion because the next line dereferences the optional.
        ASSERT_TRUE(rows->at(i).kept_on_success) << i;
        // The shown text is printed anew from the value, so 'move' appears in double quotes here
        // while the document keeps its single quotes.
        EXPECT_EQ(rows->at(i).kept_on_success->shown, shown[i]);
    }
    // The edited row gains its label and the `enabled` it always writes; the others keep every
    // byte, unknown values and keys included.
    set_watch_dir_field(rows->at(0), WatchDirField::Label, "tv");
    // Editing the label is no choice of `on_success`, so the first row still writes "Keep". Its
    // `move_to` stays as well, although the row is not set to Move.
    const std::string kept = written(*rows, text);
    EXPECT_EQ(kept,
              "[[autoadd]]\npath = \"/w\"\non_success = \"Keep\"\nmove_to = \"/done\"\n"
              "rename = { to = \"x\", n = [1, 2.5] }\nsince = 1979-05-27\nenabled = true\n"
              "label = \"tv\"\n"
              "[[autoadd]]\npath = \"/v\"\non_success = \"archive\"\n"
              "[[autoadd]]\npath = \"/u\"\non_success = 1\n"
              "[[autoadd]]\npath = \"/t\"\non_success = { then = 'move' }\n");
    // The written text loads back to the same rows.
    Result<std::vector<WatchDirRow>> again = load_watch_dirs(kept);
    ASSERT_TRUE(again.ok());
    // The comparison covers the kept values and the origins. The origins agree because no row was
    // added, removed or moved.
    EXPECT_EQ(*again, *rows);

    // An explicit choice replaces the kept "archive" with the known name, and as an edited row the
    // entry now gains `enabled`.
    set_watch_dir_on_success(rows->at(1), OnSuccess::Keep);
    EXPECT_NE(written(*rows, text).find("path = \"/v\"\non_success = \"keep\"\nenabled = true\n"),
              std::string::npos);
}

// No daemon is needed: these messages change only the list and the selection.
struct WatchDirsListTest : CoreFixture, ::testing::Test {};

TEST_F(WatchDirsListTest, RemovingKeepsASelectionInsideTheList) {
    // References to the live settings, so each check below sees the state after the latest
    // message.
    const SharedRows<WatchDirRow>& rows = app.settings.watch_dirs;
    const std::optional<std::uint64_t>& selected = app.settings.selected_watch_dir;
    send(Message::RemoveWatchDirClicked{});  // nothing selected: nothing happens
    send(Message::AddWatchDirClicked{});
    send(Message::AddWatchDirClicked{});
    EXPECT_EQ(selected, 1u);
    EXPECT_EQ(rows[1], WatchDirRow{});
    // Field messages carry no row and go to the selected one: "/b" lands in row 1 and, after the
    // selection moves, "/a" in row 0.
    send(Message::WatchDirFieldChanged{WatchDirField::Path, "/b"});
    send(Message::WatchDirSelected{0});
    send(Message::WatchDirFieldChanged{WatchDirField::Path, "/a"});
    send(Message::WatchDirSelected{9});  // a stale row: the selection stays
    EXPECT_EQ(selected, 0u);
    send(Message::RemoveWatchDirClicked{});  // the row at its place is selected next
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(watch_dir_field_text(rows[0], WatchDirField::Path), "/b");
    EXPECT_EQ(selected, 0u);
    // With the last row gone there is no index left to select, so the selection becomes empty.
    send(Message::RemoveWatchDirClicked{});
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(selected, std::nullopt);
    // Set directly, because a selection message with an index past the end is ignored and could
    // not bring about this state. Index 7 in a list of two is clamped to 1.
    app.settings.watch_dirs.assign(2, WatchDirRow{});
    app.settings.selected_watch_dir = 7;  // past the end: clamped, nothing removed
    send(Message::RemoveWatchDirClicked{});
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(selected, 1u);
}

TEST(WatchDirsStatus, ScanTextAndMatchingByTrimmedPath) {
    WatchDirStatusRow status;
    // With all counters at zero the text is a single word instead of a list of zeros.
    EXPECT_EQ(watch_dir_scan_text(status), "idle");
    status.added = 3;
    status.pending = 1;
    status.deferred = 2;
    EXPECT_EQ(watch_dir_scan_text(status), "3 added \u00b7 1 pending \u00b7 2 deferred");
    status.path = "/w";
    const std::vector<WatchDirStatusRow> list = {status};
    // The row's path is trimmed before the comparison but not normalized, so "/w/" finds nothing.
    // The result points into the caller's list and is valid only while that list stays unchanged.
    EXPECT_EQ(find_watch_dir_status(list, dir("  /w\t")), &list[0]);
    EXPECT_EQ(find_watch_dir_status(list, dir("/w/")), nullptr);
}

// The autoadd entry sits between other tables, so a new entry has to be inserted in the middle.
// The comments, the unknown `future` key and the unknown "Keep" reveal any byte changed by
// mistake.
constexpr const char* kConfig =
    "# daemon\nbind = \"127.0.0.1:50051\"\n\n[session]\nactive_seeds = 8 # kept\n\n"
    "# watch folders\n[[autoadd]]\npath = \"/w\"\non_success = \"Keep\"\nfuture = true\n\n"
    "[[hook]] # untouched\nevent = \"Finished\"\ncommand = \"/bin/x\"\n\n[scheduler]\nweek = 3\n";

struct WatchDirsFlowTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    // The document and the status reply must be in place before the settings open, since both are
    // loaded then. Clearing the calls afterwards leaves only those the test itself causes.
    WatchDirsFlowTest() {
        daemon.set_config(kConfig, 5);
        quillet::v1::GetAutoAddStatusResponse status;
        auto* record = status.add_dirs();
        record->set_path("/w");
        record->set_added(2);
        daemon.set_canned("GetAutoAddStatus", status);
        connect(daemon);
        send(Message::OpenSettings{});
        settle();
        daemon.clear_calls();
    }
    // Returns the first document sent since the calls were cleared, or an empty string when none
    // was. After two successful saves it would still return the first.
    std::string sent_config() {
        for (const RecordedCall& call : daemon.calls()) {
            if (call.method == "SetConfig") {
                return call.as<quillet::v1::SetConfigRequest>().toml();
            }
        }
        return "";
    }
};

TEST_F(WatchDirsFlowTest, AnEditChangesOnlyTheAutoAddEntryOfTheStoredDocument) {
    ASSERT_EQ(app.settings.error, std::nullopt);
    ASSERT_EQ(app.settings.watch_dirs.size(), 1u);
    EXPECT_EQ(app.settings.auto_add_status.size(), 1u);
    // Without a selection the edit has no row to go to, so it is dropped and the section stays
    // clean.
    send(Message::WatchDirFieldChanged{WatchDirField::Label, "ignored: nothing selected"});
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::AutoAdd));
    // The new row is selected at once, so the field messages that follow edit it and not the
    // loaded one.
    send(Message::AddWatchDirClicked{});
    send(Message::WatchDirFieldChanged{WatchDirField::Path, " /in "});
    send(Message::WatchDirOnSuccessChanged{OnSuccess::Move});
    send(Message::WatchDirFieldChanged{WatchDirField::MoveTo, "/in"});
    send(Message::SaveConfigClicked{});
    settle();
    EXPECT_EQ(app.settings.error,
              "AutoAdd row 2: Move destination must differ from the watch path");
    // The check runs before anything is sent, so a refused save causes no SetConfig call.
    EXPECT_EQ(sent_config(), "");
    EXPECT_EQ(app.settings.watch_dirs.size(), 2u);  // the edits stay

    // The refusal left the new row selected, so correcting the one wrong field is enough.
    send(Message::WatchDirFieldChanged{WatchDirField::MoveTo, "/done"});
    send(Message::WatchDirAddPausedToggled{true});
    send(Message::SaveConfigClicked{});
    settle();
    // The expected text is built from the original by replacing one entry, so the comparison also
    // covers every byte around it.
    std::string expected = kConfig;
    const std::string old_entry =
        "[[autoadd]]\npath = \"/w\"\non_success = \"Keep\"\nfuture = true\n";
    // The loaded row keeps every byte; the new one follows it.
    expected.replace(expected.find(old_entry), old_entry.size(),
                     old_entry +
                         "\n[[autoadd]]\npath = \"/in\"\nenabled = true\n"
                         "add_paused = true\non_success = \"move\"\nmove_to = \"/done\"\n");
    EXPECT_EQ(sent_config(), expected);
    // The fixture stored revision 5, and the save moves it on by one.
    EXPECT_EQ(app.settings.notice, "Saved revision 6");
}

TEST_F(WatchDirsFlowTest, ScanShowsItsCountersRefreshesTheStatusAndReportsFailures) {
    // Each counter has a different value, so two swapped counters would show in the notice.
    quillet::v1::ScanAutoAddResponse scan;
    scan.set_added(1);
    scan.set_duplicates(2);
    scan.set_failed(3);
    scan.set_invalid(4);
    scan.set_deferred(5);
    daemon.set_canned("ScanAutoAdd", scan);
    // Replaces the fixture's status for "/w". Finding "/later" afterwards shows that the status
    // was fetched again after the scan.
    quillet::v1::GetAutoAddStatusResponse status;
    status.add_dirs()->set_path("/later");
    daemon.set_canned("GetAutoAddStatus", status);

    send(Message::ScanWatchDirsClicked{});
    // The busy flag is set while the message is handled, before any reply arrives, which is what
    // lets it block a second click.
    EXPECT_TRUE(app.settings.work.busy);
    EXPECT_EQ(app.settings.work.progress, "Scanning watch directories...");
    send(Message::ScanWatchDirsClicked{});  // busy: a second scan is not started
    settle();
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_EQ(app.settings.notice, "Scan: 1 added, 2 duplicate, 3 failed, 4 invalid, 5 deferred");
    ASSERT_EQ(app.settings.auto_add_status.size(), 1u);
    EXPECT_EQ(app.settings.auto_add_status[0].path, "/later");
    std::size_t scans = 0;
    for (const RecordedCall& call : daemon.calls()) {
        if (call.method == "ScanAutoAdd") {
            ++scans;
            EXPECT_EQ(call.as<quillet::v1::ScanAutoAddRequest>().path(), "");
        }
    }
    EXPECT_EQ(scans, 1u);

    // This reply serves one call only. The scan after it gets the prepared answer again.
    daemon.next_reply("ScanAutoAdd", Reply::status(grpc::StatusCode::INTERNAL, "disk gone"));
    send(Message::ScanWatchDirsClicked{});
    settle();
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_NE(app.settings.error.value_or("").find("disk gone"), std::string::npos);
    EXPECT_EQ(app.settings.notice, "") << "the scan's progress notice goes with its failure";

    // Here the scan itself succeeds and only the status refresh after it fails. The error carries
    // the section's name as a prefix.
    daemon.next_reply("GetAutoAddStatus", Reply::status(grpc::StatusCode::INTERNAL, "late"));
    send(Message::ScanWatchDirsClicked{});
    settle();
    EXPECT_EQ(app.settings.error.value_or("").rfind("AutoAdd: ", 0), 0u);
    EXPECT_EQ(app.settings.auto_add_status.size(), 1u);  // the last status stays
}

TEST_F(WatchDirsFlowTest, ScanWithoutADaemonOnlySaysNotConnected) {
    // The settings are already loaded when the client goes away. The refusal is immediate and
    // starts no work, so the checks need no settle().
    app.client.reset();
    send(Message::ScanWatchDirsClicked{});
    EXPECT_TRUE(app.settings.not_connected);
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_EQ(app.settings.notice, "") << "an earlier notice does not read as this error's";
}

}  // namespace
}  // namespace quillet::testing
