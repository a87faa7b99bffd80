// A save changes only what the user changed: one test per tab on a document kept by hand
// (comments everywhere, inline tables, dotted keys, arrays of tables with unknown keys and
// sub-tables, multi-line and literal strings), with LF and CRLF line ends.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "settings/core_section.hpp"
#include "settings/document_sections.hpp"
#include "settings/hooks_section.hpp"
#include "settings/notify_form.hpp"
#include "settings/rss_form.hpp"
#include "settings/scheduler_section.hpp"
#include "settings/storage_form.hpp"
#include "settings/watch_dirs_section.hpp"

namespace quillet {
namespace {

// Both the per-line expectations and the row blocks below repeat parts of this text byte for byte,
// so a changed space, quote or comment here needs the same change there. The literal holds plain
// LF line ends; the CRLF variant is made from it by with_line_ends. Text used as a search key,
// such as the "# hooks" line or a whole watch row, must stay unique, because find stops at the
// first match.
constexpr std::string_view kOddDocument = R"(# Quillet daemon configuration, kept by hand.
data_dir = "/var/lib/quillet" # state
download_dir = 'C:\data\downloads'
x_top = { a = 1, b = [1, 2] }

[session] # engine limits
download_rate_limit = 1_048_576  # 1 MiB/s
upload_rate_limit   = 0
active_downloads = 3
active_seeds = 5
active_limit = 8
seed_mode = false
x_future.flag = true

# Watch directories

# first: the linux ISOs
[[autoadd]] # row 1
path = '/srv/watch/linux' # the ISOs
enabled = true
on_success = "keep"
x_priority = 3
# rules of row 1
[[autoadd.x_rules]]
glob = "*.iso"
[[autoadd.x_rules]]
glob = "*.img"

# between the rows

[[autoadd]]
path = "/srv/watch/films"
enabled = true
on_success = 'delete'
min_free_bytes = 10_000_000 # defer below 10 MB

# hooks
[[hook]]
event = "finished"  # when done
command = '/usr/local/bin/notify'
args = ['''multi
line arg''', "{name}"]
timeout_secs = 60
x_env.LANG = "C"

[scheduler]
enabled = true
timezone = 'Europe/Budapest' # local
download_rate_limit = 0
upload_rate_limit = 0
pause_seeding = true
week = [
  # weekdays
  "gggggggggggggggggggggggg",
  "gggggggggggggggggggggggg",
  "gggggggggggggggggggggggg",
  "gggggggggggggggggggggggg",
  "gggggggggggggggggggggggg",
  # weekend
  'yyyyyyyyyyyyyyyyyyyyyyyy',
  'rrrrrrrrrrrrrrrrrrrrrrrr',
]
x_sched.future = 1

[notify]
enabled = true
digest_events = 10
digest_window_secs = 30
quiet_start = '22:00'
timezone = "UTC"
x_note = """kept"""

# the ops channel
[[notify.webhook]]
url = 'https://hooks.example/ops'
enabled = true
events = ['added', 'finished']
timeout_ms = 5_000 # generous
x_header = "X-Ops"

[[notify.telegram]]
bot_token = '123:abc'
chat_id = "-100200"
# enabled, api_base and timeout_ms are the daemon's defaults

[diskguard]
enabled = true
min_free_bytes = 1_000_000
margin_bytes = 0
poll_secs = 30
on_low = 'reject'
require_space_for_torrent = false
x_dg = [ 1, 2, 3 ]
# the library zone
[[diskguard.zone]]
path = '/mnt/films'
label = "Filmek"
x_quota = 5

[rss]
enabled = true
poll_secs = 900 # 15 minutes
x_user_agent = 'quillet'
[[rss.feed]]
url = 'https://feeds.example/linux.xml' # distro releases
filter = '''2160p'''
enabled = true
[rss.feed.x_headers]
Accept = "application/rss+xml"
)";

// Expects text with bare LF ends, since each '\n' is replaced whatever stands before it: "a\nb"
// becomes "a\r\nb", but a text already in CRLF would end up with "\r\r\n". With "\n" as the
// newline the result is a plain copy.
std::string with_line_ends(std::string_view text, std::string_view newline) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += newline;
        } else {
            out += c;
        }
    }
    return out;
}

// Each line keeps its terminator, so a line end that changed from CRLF to LF shows up as a changed
// line: "a\r\nb" gives "a\r\n" and "b". A last line without a newline is still returned, and empty
// text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        // The next start lies one past the newline, or at the end of the text when none is left,
        // so every pass advances and the loop ends.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(from, next - from));
        from = next;
    }
    return lines;
}

SettingsState loaded_state(const std::string& text) {
    SettingsState state;
    const Result<void> loaded = load_settings_form(state, text, 3, {});
    // EXPECT rather than ASSERT, because the fatal form can only be used in functions returning
    // void. After a failed load the test is marked failed but still goes on with the state
    // returned here.
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return state;
}

// The document the save sends, checked against the forms: reloaded, it gives the edited forms.
std::string sent(const SettingsState& state) {
    const Result<std::string> out = build_config_document(state);
    EXPECT_TRUE(out.ok()) << out.error();
    // EXPECT_TRUE lets the function run on, so this return is what keeps a failed result from
    // being dereferenced below. The caller then compares against an empty string.
    if (!out.ok()) {
        return {};
    }
    const SettingsState reloaded = loaded_state(*out);
    SettingsState saved = state;  // its rows numbered as they now stand in the document
    // Marking is done on the copy, so the caller's state keeps its unsaved edits and its old row
    // origins. A test that wants to go on after a save has to store the document and mark its own
    // state.
    mark_sections_saved(saved);
    EXPECT_EQ(reloaded.core, saved.core);
    EXPECT_EQ(reloaded.watch_dirs, saved.watch_dirs);
    EXPECT_EQ(reloaded.hooks, saved.hooks);
    EXPECT_EQ(reloaded.scheduler, saved.scheduler);
    EXPECT_EQ(reloaded.notify, saved.notify);
    EXPECT_EQ(reloaded.storage, saved.storage);
    EXPECT_EQ(reloaded.rss, saved.rss);
    return *out;
}

TEST(SettingsValueEdits, EachTabsOneValueEditChangesOnlyThatValuesLine) {
    // An edit goes through the form state and never touches the text. The before and after lines
    // also pin the style of the value: strings keep their quote kind and trailing comment, while
    // an edited number is written as typed, so 10_000_000 becomes 20000000 without separators.
    struct Case {
        const char* tab;
        std::function<void(SettingsState&)> edit;
        std::string before;  // the one line that changes, without its line end
        std::string after;
    };
    const std::vector<Case> cases = {
        {"Connection",
         [](SettingsState& s) { set_core_field(s.core, CoreField::DataDir, "/srv/quillet"); },
         "data_dir = \"/var/lib/quillet\" # state", "data_dir = \"/srv/quillet\" # state"},
        {"Session",
         [](SettingsState& s) { set_core_field(s.core, CoreField::UploadRateLimit, "5"); },
         "upload_rate_limit   = 0", "upload_rate_limit   = 5"},
        {"AutoAdd",
         [](SettingsState& s) {
             // Index 1 is the films row, the only watch row that has this key. The [diskguard]
             // table has a min_free_bytes too, with another value, so the expected line tells the
             // two apart.
             set_watch_dir_field(s.watch_dirs.edit(1), WatchDirField::MinFreeBytes, "20000000");
         },
         "min_free_bytes = 10_000_000 # defer below 10 MB",
         "min_free_bytes = 20000000 # defer below 10 MB"},
        {"Hooks",
         [](SettingsState& s) { set_hook_field(s.hooks.edit(0), HookField::TimeoutSecs, "90"); },
         "timeout_secs = 60", "timeout_secs = 90"},
        {"Scheduler",
         [](SettingsState& s) {
             set_scheduler_field(s.scheduler, SchedulerField::Timezone, "Europe/Vienna");
         },
         "timezone = 'Europe/Budapest' # local", "timezone = 'Europe/Vienna' # local"},
        {"Scheduler grid", [](SettingsState& s) { cycle_scheduler_cell(s.scheduler, 6, 0); },
         "  'rrrrrrrrrrrrrrrrrrrrrrrr',", "  'grrrrrrrrrrrrrrrrrrrrrrr',"},
        {"Notifications",
         [](SettingsState& s) { set_digest_field(s.notify, DigestField::QuietStart, "23:00"); },
         "quiet_start = '22:00'", "quiet_start = '23:00'"},
        {"Notifications webhook",
         [](SettingsState& s) { s.notify.webhooks.edit(0).enabled = false; }, "enabled = true",
         "enabled = false"},
        {"Storage",
         [](SettingsState& s) { set_storage_field(s.storage, StorageField::PollSecs, "60"); },
         "poll_secs = 30", "poll_secs = 60"},
        {"Storage zone", [](SettingsState& s) { s.storage.zones.edit(0).label = "Films"; },
         "label = \"Filmek\"", "label = \"Films\""},
        {"RSS", [](SettingsState& s) { s.rss.poll_secs = "1800"; }, "poll_secs = 900 # 15 minutes",
         "poll_secs = 1800 # 15 minutes"},
        {"RSS feed", [](SettingsState& s) { s.rss.feeds.edit(0).texts[3] = "1080p"; },
         "filter = '''2160p'''", "filter = '''1080p'''"},
    };
    // The newline string serves both to build the document and to complete the expected lines; its
    // size of 2 is what labels the CRLF round in the trace.
    for (const std::string newline : {"\n", "\r\n"}) {
        const std::string document = with_line_ends(kOddDocument, newline);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.tab) + (newline.size() == 2 ? " CRLF" : " LF"));
            // Loaded afresh for each case, so an earlier edit can't add a second changed line.
            SettingsState state = loaded_state(document);
            c.edit(state);
            const std::string out = sent(state);
            const std::vector<std::string> in_lines = lines_of(document);
            const std::vector<std::string> out_lines = lines_of(out);
            // Must be fatal: the loop below indexes both lists with the same i, and an inserted or
            // dropped line would shift every later pair.
            ASSERT_EQ(in_lines.size(), out_lines.size()) << out;
            std::vector<std::pair<std::string, std::string>> changed;
            for (std::size_t i = 0; i < in_lines.size(); ++i) {
                if (in_lines[i] != out_lines[i]) {
                    changed.emplace_back(in_lines[i], out_lines[i]);
                }
            }
            // Fatal as well, because changed[0] is read next. Zero changes means the edit was
            // lost, more than one that the save rewrote something the user left alone.
            ASSERT_EQ(changed.size(), 1u) << out;
            // Some of these lines, such as "enabled = true", occur in several tables, so the text
            // alone doesn't prove which one changed. The reload comparison inside sent covers
            // that, since a flag flipped in the wrong table would give different forms.
            EXPECT_EQ(changed[0].first, c.before + newline);
            EXPECT_EQ(changed[0].second, c.after + newline);
        }
    }
}

// The text of `document` without `block`, which it holds once.
std::string without(const std::string& document, const std::string& block) {
    const std::size_t at = document.find(block);
    EXPECT_NE(at, std::string::npos) << block;
    // A block that isn't found leaves the document whole; otherwise the parts before and after it
    // are joined, so "abc" without "b" is "ac". The check matters because npos plus the block size
    // would wrap to a meaningless offset.
    return at == std::string::npos ? document
                                   : document.substr(0, at) + document.substr(at + block.size());
}

TEST(SettingsValueEdits, RowsAreRemovedMovedAndAddedWithTheirOwnBytes) {
    for (const std::string newline : {"\n", "\r\n"}) {
        SCOPED_TRACE(newline.size() == 2 ? "CRLF" : "LF");
        const std::string document = with_line_ends(kOddDocument, newline);
        // The comment directly on the first row is that row's; the heading set apart from it by
        // a blank line is the list's.
        const std::string list_heading = with_line_ends("# Watch directories\n\n", newline);
        const std::string row_comment = with_line_ends("# first: the linux ISOs\n", newline);
        // The block runs through both sub-tables and ends with the blank line after them, but
        // stops before "# between the rows", which doesn't belong to the row.
        const std::string first_row = with_line_ends(
            "[[autoadd]] # row 1\npath = '/srv/watch/linux' # the "
            "ISOs\nenabled = true\non_success = \"keep\"\nx_priority = 3\n# rules of row 1\n"
            "[[autoadd.x_rules]]\nglob = \"*.iso\"\n[[autoadd.x_rules]]\nglob = \"*.img\"\n\n",
            newline);
        const std::string second_row = with_line_ends(
            "[[autoadd]]\npath = \"/srv/watch/films\"\nenabled = true\non_success = "
            "'delete'\nmin_free_bytes = 10_000_000 # defer below 10 MB\n\n",
            newline);

        // A removed row takes its comment, header, keys and sub-tables; the comment between the
        // rows, with a blank line under it, stays, and the list's heading moves down to the new
        // first row.
        SettingsState state = loaded_state(document);
        state.watch_dirs.erase(state.watch_dirs.begin());
        std::string expected = without(document, list_heading + row_comment + first_row);
        // The heading was cut out along with the row, so it is put back directly before the second
        // row. The expected order is then "# between the rows", a blank line, "# Watch
        // directories", a blank line and the films row.
        expected.insert(expected.find(second_row), list_heading);
        EXPECT_EQ(sent(state), expected);

        // Moved rows keep every byte, their comments with them; the heading stays at the top.
        state = loaded_state(document);
        // A copy is needed, since the next line overwrites row 0 and the swap would otherwise
        // leave two films rows.
        const WatchDirRow first = state.watch_dirs[0];
        state.watch_dirs.edit(0) = state.watch_dirs[1];
        state.watch_dirs.edit(1) = first;
        const std::string swapped = sent(state);
        EXPECT_NE(swapped.find(list_heading + second_row), std::string::npos) << swapped;
        EXPECT_NE(swapped.find(row_comment + first_row), std::string::npos) << swapped;
        EXPECT_LT(swapped.find(second_row), swapped.find(first_row)) << swapped;
        // The searches above show that both blocks are present and in the new order; equal size
        // adds that the save neither duplicated nor lost bytes around them.
        EXPECT_EQ(swapped.size(), document.size()) << swapped;

        // A new row follows the last row, before the comment of what comes next.
        state = loaded_state(document);
        // Only the path is set, so enabled = true and on_success = "delete" in the expected text
        // come from a default row.
        WatchDirRow added;
        set_watch_dir_field(added, WatchDirField::Path, "/w/new");
        state.watch_dirs.push_back(added);
        const std::string grown = sent(state);
        // The insertion offset is found in the LF text and used on the LF text, and only then are
        // the line ends converted. Converting first would make the offset too small by one for
        // each earlier line. It also means the new row is expected with the document's own line
        // ends.
        EXPECT_EQ(grown, with_line_ends(std::string(kOddDocument)
                                            .insert(kOddDocument.find("# hooks\n"),
                                                    "[[autoadd]]\npath = \"/w/new\"\nenabled = "
                                                    "true\non_success = \"delete\"\n\n"),
                                        newline))
            << grown;
    }
}

TEST(SettingsValueEdits, AnEditedChatGainsTheKeysAlwaysWrittenAnUneditedOneDoesNot) {
    const std::string document(kOddDocument);
    SettingsState state = loaded_state(document);
    set_digest_field(state.notify, DigestField::QuietEnd, "07:00");
    std::string out = sent(state);
    // The search includes " =" because the comment under the chat mentions api_base, and the bare
    // name would match there. Here only the digest settings changed, so the chat must not gain a
    // key; quiet_end itself goes after the table's last key.
    EXPECT_EQ(out.find("api_base ="), std::string::npos) << out;
    EXPECT_NE(out.find("x_note = \"\"\"kept\"\"\"\nquiet_end = \"07:00\"\n"), std::string::npos)
        << out;

    state = loaded_state(document);
    set_telegram_field(state.notify.telegram.edit(0), TelegramField::ChatId, "-100300");
    out = sent(state);
    // The added keys follow chat_id directly and come before the trailing comment, which stays in
    // place.
    EXPECT_NE(out.find("chat_id = \"-100300\"\nenabled = true\napi_base = "
                       "\"https://api.telegram.org\"\ntimeout_ms = 5000\n# enabled, api_base"),
              std::string::npos)
        << out;
}

TEST(SettingsValueEdits, AfterASaveTheRowsPointAtTheSavedDocument) {
    SettingsState state = loaded_state(std::string(kOddDocument));
    state.watch_dirs.erase(state.watch_dirs.begin());
    const std::string first = sent(state);
    // The saved text has to become the state's document along with the marking: the origins set by
    // the next call count rows in the new text, where the films row has moved from index 1 to 0.
    state.document = first;
    mark_sections_saved(state);
    EXPECT_FALSE(section_dirty(state, SettingsSection::AutoAdd));
    ASSERT_EQ(state.watch_dirs[0].origin, std::optional<std::size_t>(0));

    set_watch_dir_field(state.watch_dirs.edit(0), WatchDirField::Label, "films");
    const std::string second = sent(state);
    // The label is a new key, so it lands after the row's last key. Finding it there shows that
    // the second save located the row through its new origin and kept the untouched line's
    // separators and comment.
    EXPECT_NE(second.find("min_free_bytes = 10_000_000 # defer below 10 MB\nlabel = \"films\"\n"),
              std::string::npos)
        << second;
}

}  // namespace
}  // namespace quillet
