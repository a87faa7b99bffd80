// The Hooks section: loading, checks and writing of the `hook` tables, what is kept for a newer
// daemon, the run texts, and the status refresh against the test daemon.
#include <gtest/gtest.h>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/hooks_section.hpp"

namespace quillet::testing {
namespace {

// Follows hook rows from TOML text through load_hooks, the form edits and check_hooks to
// write_hooks and back to text, then checks the texts shown for rows and runs. A loaded value that
// the form can't represent stays with its row until that field is edited, and write_hooks works on
// the parsed original document, so parts nobody touched stay as they were. Most of this needs only
// plain functions. The flow test at the end drives the app with messages against a test daemon.
HookRow hook(std::string command, std::string timeout = "60") {
    HookRow row;
    set_hook_field(row, HookField::Command, std::move(command));
    set_hook_field(row, HookField::TimeoutSecs, std::move(timeout));
    return row;
}

// Writes the rows into the document parsed from text, so whatever the rows do not cover comes from
// that text. If the document can't be turned back into text the result is empty, which shows up as
// a mismatch in the calling test.
std::string written(const std::vector<HookRow>& rows, std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    EXPECT_TRUE(document.ok());
    Result<void> write = write_hooks(rows, *document);
    EXPECT_TRUE(write.ok()) << write.error();
    Result<std::string> out = document->to_text();
    return out.ok() ? *out : "";
}

// A hook key of the wrong kind fails the whole load, but a wrong value inside a row does not: it
// is dropped, replaced by the default or kept as loaded, and the other rows still load.
TEST(HooksLoad, KindsDefaultsEventsAndArguments) {
    // A document without the key gives an empty list. An empty array, a single table and an array
    // of inline tables are each refused instead.
    EXPECT_TRUE(load_hooks("x = 1\n")->empty());
    for (const char* text :
         {"hook = []\n", "[hook]\ncommand = \"x\"\n", "hook = [{ command = \"x\" }]\n"}) {
        EXPECT_EQ(load_hooks(text).error(), "hook must be an array of tables") << text;
    }
    // The second row mixes a number into args, which is left out, so the text becomes "x y". Its
    // timeout of -5 loads unchanged, since the range is the business of check_hooks. The third
    // row's timeout is a string, so the default 60 takes its place.
    Result<std::vector<HookRow>> rows = load_hooks(
        "[[hook]]\ncommand = \"/bin/a\"\n"
        "[[hook]]\nevent = \" finished \"\nargs = [\"x\", 3, \"y\"]\ntimeout_secs = -5\n"
        "shell = true\nenabled = false\n"
        "[[hook]]\nevent = \"complete\"\nargs = []\ntimeout_secs = \"9\"\n"
        "[[hook]]\nevent = 4\n");
    ASSERT_TRUE(rows.ok()) << rows.error();
    HookRow only_command = hook("/bin/a");
    only_command.origin = 0;               // the document row it came from
    EXPECT_EQ(rows->at(0), only_command);  // only a command: the defaults
    EXPECT_EQ(hook_field_text(rows->at(0), HookField::Args), kDefaultHookArgs);
    EXPECT_EQ(rows->at(1).event, HookEvent::Finished);
    EXPECT_EQ(hook_field_text(rows->at(1), HookField::Args), "x y");
    EXPECT_EQ(hook_field_text(rows->at(1), HookField::TimeoutSecs), "-5");
    EXPECT_TRUE(rows->at(1).shell);
    EXPECT_FALSE(rows->at(1).enabled);
    EXPECT_EQ(rows->at(2).event, HookEvent::Finished);
    // An args key that is present but empty stays empty. The default arguments stand in only when
    // the key is absent, as in the first row.
    EXPECT_EQ(hook_field_text(rows->at(2), HookField::Args), "");
    EXPECT_EQ(hook_field_text(rows->at(2), HookField::TimeoutSecs), "60");
    // An event of another type is kept as loaded, never taken for "added".
    ASSERT_TRUE(rows->at(3).kept_event);
    EXPECT_EQ(rows->at(3).kept_event->shown, "4");
    EXPECT_EQ(rows->at(3).kept_event->source, "4");

    // Blanks and tabs around a name are ignored and "complete" is a second name for Finished, but
    // case counts: "Finished" falls back to Added, as "done" does. Loading does not rely on this
    // fallback alone, because it keeps the text of an unknown event in kept_event.
    for (const auto& [name, event] : std::initializer_list<std::pair<const char*, HookEvent>>{
             {"added", HookEvent::Added},
             {"complete", HookEvent::Finished},
             {"\tfinished ", HookEvent::Finished},
             {"removed", HookEvent::Removed},
             {"error", HookEvent::Error},
             {"disk_low", HookEvent::DiskLow},
             {"disk_ok", HookEvent::DiskOk},
             {"Finished", HookEvent::Added},
             {"done", HookEvent::Added},
             {"", HookEvent::Added}}) {
        EXPECT_EQ(hook_event_index(name), event) << name;
    }
}

// An empty message means the timeout is accepted. 0 and 3601 are read as numbers and fail the
// range, while -1 is not taken as a whole number at all and gets the other message. So does the
// value of twenty nines, which is beyond 64 bits.
TEST(HooksCheck, TimeoutsAndTheCommandFirst) {
    const struct {
        const char* timeout;
        const char* message;
    } cases[] = {
        {"1", ""},
        {" +1 ", ""},
        {"3600", ""},
        {"3601", "Hook 1: timeout must be between 1 and 3600 seconds"},
        {"0", "Hook 1: timeout must be between 1 and 3600 seconds"},
        {"", "Hook 1: timeout must be a whole number"},
        {"-1", "Hook 1: timeout must be a whole number"},
        {"+", "Hook 1: timeout must be a whole number"},
        {"1.5", "Hook 1: timeout must be a whole number"},
        {"99999999999999999999", "Hook 1: timeout must be a whole number"},
    };
    for (const auto& c : cases) {
        Result<void> checked = check_hooks({hook("/bin/a", c.timeout)});
        EXPECT_EQ(checked.ok() ? "" : checked.error(), c.message) << c.timeout;
    }
    // The second row is wrong in both fields and the command is reported first. Rows are counted
    // from 1 in the message.
    EXPECT_EQ(check_hooks({hook("/a"), hook("  ", "x")}).error(),
              "Hook 2: command must not be empty");
}

// Both rows are new, so each becomes a complete table with tidied values: the command loses its
// blanks, "+7" becomes the integer 7, and the default argument text becomes an array of five
// strings. shell and enabled appear only in the second table, where they differ from the first
// row's values.
TEST(HooksWrite, NormalisedKeysAndKeptValues) {
    HookRow fresh = hook(" /bin/a ");
    set_hook_event(fresh, HookEvent::DiskOk);
    HookRow bare = hook("b", "+7");
    // U+3000 is the ideographic space and counts as a blank here. The argument text therefore
    // splits into nothing, and the second table has no args key.
    set_hook_field(bare, HookField::Args, " \u3000 ");
    bare.shell = true;
    bare.enabled = false;
    EXPECT_EQ(written({fresh, bare}, ""),
              "[[hook]]\nevent = \"disk_ok\"\ncommand = \"/bin/a\"\n"
              "args = [\"{id}\", \"{name}\", \"{path}\", \"{infohash}\", \"{label}\"]\n"
              "timeout_secs = 60\n\n[[hook]]\nevent = \"added\"\ncommand = \"b\"\nshell = true\n"
              "timeout_secs = 7\nenabled = false\n");
}

// The same rows are written twice, after one edit and after several. The key retries, which the
// form does not know, must survive both writes.
TEST(HooksWrite, AnUnknownEventArgumentsWithBlanksAndUnknownKeysAreWrittenBackAsLoaded) {
    const char* text =
        "[[hook]]\nevent = \"Finished\"\ncommand = \"/bin/a\"\n"
        "args = [\"{name}\", \"two words\"]\nretries = 3\n"
        "[[hook]]\nevent = 2\ncommand = \"/bin/b\"\n";
    // Neither event can be matched: "Finished" has the wrong case and 2 is not a string. Both must
    // be held in kept_event.
    Result<std::vector<HookRow>> rows = load_hooks(text);
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->at(0).kept_event && rows->at(1).kept_event);
    EXPECT_EQ(rows->at(0).kept_event->shown, "Finished");
    EXPECT_EQ(rows->at(1).kept_event->shown, "2");
    EXPECT_EQ(hook_subtitle(rows->at(1)), "2 \u00b7 60s");
    // Only the edited value is written: after the row's last key; the other row keeps its bytes.
    set_hook_field(rows->at(0), HookField::TimeoutSecs, "30");
    EXPECT_EQ(written(*rows, text),
              "[[hook]]\nevent = \"Finished\"\ncommand = \"/bin/a\"\n"
              "args = [\"{name}\", \"two words\"]\nretries = 3\ntimeout_secs = 30\n"
              "[[hook]]\nevent = 2\ncommand = \"/bin/b\"\n");
    // Taking the row out of the list must also take its table out of the written text.
    rows->pop_back();
    // Editing the arguments or picking an event writes what the form holds.
    set_hook_field(rows->at(0), HookField::Args, "{name} two words {id}");
    // Picking an event replaces the kept "Finished" with the known "finished". The arguments were
    // edited as one line of text, which is split at blanks, so the former single argument "two
    // words" is now two.
    set_hook_event(rows->at(0), HookEvent::Finished);
    EXPECT_EQ(
        written(*rows, text),
        "[[hook]]\nevent = \"finished\"\ncommand = \"/bin/a\"\n"
        "args = [\"{name}\", \"two\", \"words\", \"{id}\"]\nretries = 3\ntimeout_secs = 30\n");
    // An empty list removes the hook tables altogether and leaves the key before them in place.
    EXPECT_EQ(written({}, "a = 1\n[[hook]]\ncommand = \"x\"\n"), "a = 1\n");
}

// The title is the last part of the command's path. A path that ends in a slash has no last part
// and gets the same text as a missing command.
TEST(HooksTexts, TitlesSubtitlesAndRuns) {
    set_language(Language::English);
    for (const auto& [command, title] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/usr/local/bin/notify", "notify"},
             {"notify", "notify"},
             {"", "(no command)"},
             {"/usr/bin/", "(no command)"}}) {
        EXPECT_EQ(hook_title(hook(command)), title) << command;
    }
    HookRow off = hook("x", " 5");
    // The timeout is shown as typed, with its leading blank, hence the two blanks after the dot.
    EXPECT_EQ(hook_subtitle(off), "added \u00b7  5s");
    off.enabled = false;
    off.kept_event = KeptValue{"Done", "\"Done\""};
    EXPECT_EQ(hook_subtitle(off), "Done \u00b7 disabled");
    set_language(Language::Hungarian);
    EXPECT_EQ(hook_subtitle(off), "Done \u00b7 kikapcsolva") << "the word AutoAdd and RSS use";
    set_language(Language::English);

    HookRunRow run{"finished", "ubuntu.iso", "",   "line one\r\nline two", "", 12, 0,
                   -2,         false,        false};
    // The state is chosen in a fixed order: a timeout wins over success, and the exit code shows
    // only when neither flag is set. Below, both flags are first set together, then timed_out is
    // taken back and "ok" appears.
    EXPECT_EQ(hook_run_text(run), "finished \u00b7 ubuntu.iso \u00b7 exit -2 \u00b7 12 ms");
    // Only the first line is shown, without its carriage return. Once stderr has text it is shown
    // in place of the standard output.
    EXPECT_EQ(hook_run_output(run), "line one");
    run.stderr = "boom";
    run.succeeded = true;
    run.timed_out = true;
    EXPECT_EQ(hook_run_text(run), "finished \u00b7 ubuntu.iso \u00b7 timeout \u00b7 12 ms");
    EXPECT_EQ(hook_run_output(run), "boom");
    run.timed_out = false;
    EXPECT_EQ(hook_run_text(run), "finished \u00b7 ubuntu.iso \u00b7 ok \u00b7 12 ms");
}

// The document at revision 8 has a table before and after the hook, so a save that touched more
// than the hook would show up in the comparison.
struct HooksFlowTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    HooksFlowTest() {
        daemon.set_config(
            "[[autoadd]]\npath = \"/w\"\nodd = 1\n\n[[hook]]\nevent = \"added\"\n"
            "command = \"/bin/a\"\nargs = [\"a b\"]\n\n[scheduler]\nenabled = true\n",
            8);
        connect(daemon);
    }
};

TEST_F(HooksFlowTest, EditsSaveOnlyTheHookEntryAndRefreshBringsTheRuns) {
    send(Message::OpenSettings{});
    settle();
    ASSERT_EQ(app.settings.hooks.size(), 1u);
    EXPECT_EQ(app.settings.hook_pending, 0u);
    send(Message::HookSelected{4});  // beyond the list: ignored
    EXPECT_EQ(app.settings.selected_hook, std::nullopt);
    send(Message::HookSelected{0});
    send(Message::HookEnabledToggled{false});
    send(Message::SaveConfigClicked{});
    settle();
    // Switching off one flag also writes timeout_secs = 60, the default the row was loaded with.
    // The argument "a b" keeps its blank because the arguments were not edited, and the odd key of
    // the autoadd table is untouched.
    EXPECT_EQ(daemon.with_state([](DaemonState& s) { return s.config_toml; }),
              "[[autoadd]]\npath = \"/w\"\nodd = 1\n\n[[hook]]\nevent = \"added\"\n"
              "command = \"/bin/a\"\nargs = [\"a b\"]\ntimeout_secs = 60\nenabled = false\n\n"
              "[scheduler]\nenabled = true\n");

    // The daemon's state changes without the app being told, so the new values can reach it only
    // through the refresh.
    daemon.with_state([](DaemonState& s) {
        s.hook_pending = 4;
        quillet::v1::HookRun run;
        run.set_event("added");
        run.set_torrent_name("t");
        run.set_succeeded(true);
        s.hook_runs = {run};
    });
    send(Message::RefreshHookStatusClicked{});
    // Checked before settle, while the refresh may still be under way: it must not mark the
    // settings as busy.
    EXPECT_FALSE(app.settings.work.busy);
    settle();
    EXPECT_EQ(app.settings.hook_pending, 4u);
    ASSERT_EQ(app.settings.hook_runs.size(), 1u);

    daemon.next_reply("GetHookStatus", Reply::status(grpc::StatusCode::INTERNAL, "gone"));
    send(Message::RefreshHookStatusClicked{});
    settle();
    // rfind with position 0 can match only at the start, so a result of 0 means the error begins
    // with "Hooks: ". A missing error becomes an empty string and fails the check.
    EXPECT_EQ(app.settings.error.value_or("").rfind("Hooks: ", 0), 0u);
    EXPECT_EQ(app.settings.hook_runs.size(), 1u);  // the last status stays

    // Without a client the refresh must do nothing. The old error is cleared first, so an empty
    // one afterwards shows that no new error was set.
    app.client.reset();
    app.settings.error.reset();
    send(Message::RefreshHookStatusClicked{});
    EXPECT_EQ(app.settings.error, std::nullopt);
}

}  // namespace
}  // namespace quillet::testing
