// Round trips through the document editor: small fixtures, one edit each, the exact text expected.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quillet/tomledit/document.hpp"

namespace quillet {
namespace {

// Parses the text, applies the edit and returns the result. Errors are recorded with EXPECT,
// because ASSERT works only in functions that return void. The empty string returned on failure
// then normally fails the caller's comparison too, which names the case.
std::string printed(std::string_view text, const std::function<void(TomlDocument&)>& edit) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    EXPECT_TRUE(document.ok()) << document.error();
    // The edit needs a document to work on, so a failed parse ends here, before the result is
    // dereferenced.
    if (!document.ok())
        return {};
    edit(*document);
    Result<std::string> out = document->to_text();
    EXPECT_TRUE(out.ok()) << out.error();
    return out.ok() ? *out : std::string{};
}

TEST(TomlRoundTrip, UntouchedDocumentsPrintByteForByte) {
    // The literal after the byte-order mark is split because the d and a of data_dir are
    // hexadecimal digits and would extend the \xBF escape. In the string that ends in five quotes,
    // the last three close it and two are content. The folded string mixes LF and CRLF, so line
    // ends must be kept one by one and not normalised.
    const char* const fixtures[] = {
        "",
        "\n\n",
        "# only a comment",
        "\xEF\xBB\xBF"
        "data_dir = \"/srv\"\n",
        "a = 1\r\n[b]\r\nc = 'x' # note\r\n",
        "a = 1\n[b]\nc = 2",
        "  # indented comment\n\tkey\t=\t\"tab\"   # spaced\n",
        "s = \"\"\"\nline one\n# not a comment\n[not.a.header]\n\"\"\"\nt = '''x'''\n",
        "q = \"\"\"ends in quotes\"\"\"\"\"\nl = '''lit'''''\n",
        "arr = [\n  1, # one\n  [2, 3], # nested\n  \"]\", # a bracket in a string\n]\n",
        "tbl = { a = 1, b = { c = \"}\" } }\n[x]\ny = [ { z = 1 }, { z = 2 } ]\n",
        "\"quoted key\" = 1\n'lit.key' = 2\na . b = 3\n[ \"x y\" . z ]\nw = 4\n",
        "dt = 1979-05-27 07:32:00Z # a date with a blank\nd = [1979-05-27 07:32:00, 1]\n",
        "esc = \"a \\\"quoted\\\" \\\\ \\u00e9 word\"\n",
        "[[autoadd]]\npath = \"/a\"\n\n# second\n[[autoadd]]\npath = \"/b\"\n",
        "session.x = 1\nsession.y = 2\n[session.sub]\nz = 3\n",
        "folded = \"\"\"\\\n  one \\\r\n  two\"\"\"\n\"\" = 'empty key'\n",
        "[a.\"b.c\".'d'] # quoted parts with dots\nn = [+inf, -nan, 0x1F, 1_000, 3.14e-2]\n"
        "t = 1979-05-27T07:32:00.999999-07:00\nin = { arr = [\n  1, # inside\n] }\n",
    };
    for (const char* fixture : fixtures) {
        Result<TomlDocument> document = TomlDocument::parse(fixture);
        ASSERT_TRUE(document.ok()) << fixture << ": " << document.error();
        Result<std::string> out = document->to_text();
        ASSERT_TRUE(out.ok()) << out.error();
        EXPECT_EQ(*out, fixture);
    }
}

// One edit or a short series of them, with the whole document before and after. The name is used
// as the failure message, so it states the rule that the case checks.
struct EditCase {
    const char* name;
    const char* input;
    std::function<void(TomlDocument&)> edit;
    const char* expected;
};

TEST(TomlRoundTrip, EditsKeepEverythingTheyDoNotTouch) {
    // Expected texts are complete documents, so a lost blank line or a moved comment fails a case
    // just as a wrong value does.
    const EditCase cases[] = {
        {"comments everywhere survive a value edit",
         "# head\n\n# about a\na = 1 # trailing\n\n# about the table\n[t] # header note\n"
         "# inside\nk = \"v\" # kv note\n# end of t\n\n# about u\n[u]\nz = 0\n",
         [](TomlDocument& d) { d.set_table_value("t", "k", TomlValue::string("w")); },
         "# head\n\n# about a\na = 1 # trailing\n\n# about the table\n[t] # header note\n"
         "# inside\nk = \"w\" # kv note\n# end of t\n\n# about u\n[u]\nz = 0\n"},
        {"a new key lands after the table's last statement, before its trailing comments",
         "[t]\nk = 1\n# end of t\n\n[u]\n",
         [](TomlDocument& d) { d.set_table_value("t", "n", TomlValue::boolean(true)); },
         "[t]\nk = 1\nn = true\n# end of t\n\n[u]\n"},
        {"CRLF documents get CRLF lines", "a = 1\r\n\r\n[t]\r\nk = 1\r\n",
         [](TomlDocument& d) {
             // Covers the three places where lines are added: the root block, an existing table
             // and a new table at the end. The blank line in front of the new header has to be
             // CRLF as well.
             d.set_root_value("b", TomlValue::integer(2));
             d.set_table_value("t", "n", TomlValue::integer(3));
             d.set_table_value("queue", "enabled", TomlValue::boolean(false));
         },
         "a = 1\r\nb = 2\r\n\r\n[t]\r\nk = 1\r\nn = 3\r\n\r\n[queue]\r\nenabled = false\r\n"},
        {"no final newline: the last line is ended before anything is appended", "[t]\nk = 1",
         [](TomlDocument& d) { d.set_table_value("t", "n", TomlValue::integer(2)); },
         "[t]\nk = 1\nn = 2\n"},
        {"no final newline: an in-place edit keeps it missing", "[t]\nk = 1",
         [](TomlDocument& d) { d.set_table_value("t", "k", TomlValue::integer(2)); }, "[t]\nk = 2"},
        {"a byte-order mark stays in front", "\xEF\xBB\xBF[t]\nk = 1\n",
         [](TomlDocument& d) { d.set_root_value("data_dir", TomlValue::string("/d")); },
         "\xEF\xBB\xBF"
         "data_dir = \"/d\"\n\n[t]\nk = 1\n"},
        {"an empty document gains root keys and tables", "",
         [](TomlDocument& d) {
             d.set_table_value("session", "seed_mode", TomlValue::boolean(false));
             // Set after the table exists, the root key must still be written above [session].
             // Below that header it would be read as session.bind.
             d.set_root_value("bind", TomlValue::string("127.0.0.1:50051"));
         },
         "bind = \"127.0.0.1:50051\"\n\n[session]\nseed_mode = false\n"},
        {"new root keys go before the first header, after the last root key",
         "# config\n\ndata_dir = \"/d\"\n\n# the session\n[session]\nx = 1\n",
         [](TomlDocument& d) {
             d.set_root_value("bind", TomlValue::string("[::1]:9"));
             // By now bind is the last root key, so this one follows it and the two keep the order
             // of the calls.
             d.set_root_value("token_file", TomlValue::string("/t"));
         },
         "# config\n\ndata_dir = \"/d\"\nbind = \"[::1]:9\"\ntoken_file = \"/t\"\n\n"
         "# the session\n[session]\nx = 1\n"},
        {"a new root key in a root block of comments only goes above the first header's comments",
         "# config\n\n# the session\n[session]\n",
         [](TomlDocument& d) { d.set_root_value("bind", TomlValue::string("h:1")); },
         "# config\n\nbind = \"h:1\"\n\n# the session\n[session]\n"},
        {"removing a root key keeps its neighbours and their comments",
         "# about a\na = 1\n# about b\nb = 2 # b note\nc = 3\n",
         [](TomlDocument& d) { d.remove_root_key("b"); }, "# about a\na = 1\n# about b\nc = 3\n"},
        {"a root key that held a table is written back into the root block",
         "a = 1\n\n[data_dir]\nx = 1\n\n[t]\n",
         [](TomlDocument& d) { d.set_root_value("data_dir", TomlValue::string("/d")); },
         "a = 1\ndata_dir = \"/d\"\n\n[t]\n"},
        {"scattered parts of one key are removed together",
         "[session]\na = 1\n\n[network]\nx = 1\n\n# sub note\n[session.sub]\nb = 2\n\n[queue]\n"
         "enabled = true\n",
         [](TomlDocument& d) { d.remove_root_key("session"); },
         "[network]\nx = 1\n\n[queue]\nenabled = true\n"},
        {"scattered parts of one key are replaced at the first one's place",
         "# diskguard note\n[diskguard]\nenabled = true # old\nextra = 1\n\n[network]\nx = 1\n\n"
         "[[diskguard.zone]]\npath = \"/a\"\n",
         [](TomlDocument& d) {
             TomlTable zone;
             zone.set("path", TomlValue::string("/z")).set("staging", TomlValue::boolean(true));
             TomlTable guard;
             guard.set("enabled", TomlValue::boolean(false)).set_array("zone", {zone});
             // The new table stands where [diskguard] was, and the [[diskguard.zone]] below
             // [network] is gone. The comment above the header stays, while the old contents,
             // extra and the trailing comment included, are replaced.
             d.replace_with_table("diskguard", guard);
         },
         "# diskguard note\n[diskguard]\nenabled = false\n\n[[diskguard.zone]]\npath = \"/z\"\n"
         "staging = true\n\n[network]\nx = 1\n\n"},
        {"an inline network table becomes a standard table with its keys and its comment before "
         "the first header",
         "bind = \"h:1\"\nnetwork = { upnp = false, proxy_host = \"p\" } # inline\n\n[session]\n"
         "x = 1\n",
         [](TomlDocument& d) {
             // The value is the same as before, yet the call still turns the inline table into a
             // [network] section. That section goes below the root keys, since a header among them
             // would take over the keys that follow. proxy_host and the trailing comment move
             // along.
             d.set_table_value("network", "upnp", TomlValue::boolean(false));
             d.set_table_value("network", "proxy_port", TomlValue::integer(0));
         },
         "bind = \"h:1\"\n\n[network] # inline\nupnp = false\nproxy_host = \"p\"\nproxy_port = "
         "0\n\n"
         "[session]\nx = 1\n"},
        {"a dotted session table gets dotted keys", "session.x = 1 # x\nsession.y = 2\nother = 3\n",
         [](TomlDocument& d) {
             d.set_table_value("session", "y", TomlValue::integer(20));
             // TOML does not let a [session] header reopen a table made by dotted keys, so the new
             // key is dotted too. It goes after the last session line and before other.
             d.set_table_value("session", "seed_mode", TomlValue::boolean(true));
         },
         "session.x = 1 # x\nsession.y = 20\nsession.seed_mode = true\nother = 3\n"},
        {"an implicit table gets its own header above its first sub-table",
         "a = 1\n\n# sub note\n[session.sub]\nz = 3\n",
         [](TomlDocument& d) {
             // This first call writes the [session] header, and the next one finds it and adds its
             // key below. The comment on the sub-table stays with [session.sub].
             d.set_table_value("session", "active_limit", TomlValue::integer(5));
             d.set_table_value("session", "active_seeds", TomlValue::integer(6));
         },
         "a = 1\n\n[session]\nactive_limit = 5\nactive_seeds = 6\n\n# sub note\n[session.sub]\n"
         "z = 3\n"},
        {"a multi-line array value is replaced whole, its key kept",
         "[hooks]\nargs = [\n  \"a\", # first\n  \"b\",\n] # after\nnext = 1\n",
         [](TomlDocument& d) {
             // Three items replace two, and the list is expected on one line without the comment
             // that stood between the old items. The comment after the closing bracket belongs to
             // the key's line and stays.
             d.set_table_value("hooks", "args", TomlValue::strings({"x", "y z", "q\"uote"}));
         },
         "[hooks]\nargs = [\"x\", \"y z\", \"q\\\"uote\"] # after\nnext = 1\n"},
        {"a value with a trailing comment keeps its spacing and comment",
         "[session]\ndownload_rate_limit   =   100    # bytes per second\n",
         [](TomlDocument& d) {
             // The number is the largest a signed 64-bit TOML integer can hold, passed here as an
             // unsigned value. A failed ASSERT leaves just this lambda, so the output would still
             // be compared afterwards.
             ASSERT_TRUE(
                 write_number_key(d, "session", "download_rate_limit", 9223372036854775807ULL)
                     .ok());
         },
         "[session]\ndownload_rate_limit   =   9223372036854775807    # bytes per second\n"},
        {"a value of another type is replaced in place, quoting included",
         "[network]\nupnp = 'yes' # was a string\nproxy_port = \"8080\"\n",
         [](TomlDocument& d) {
             // The old quotes must not carry over: a quoted true or 8080 would be a string again.
             d.set_table_value("network", "upnp", TomlValue::boolean(true));
             d.set_table_value("network", "proxy_port", TomlValue::integer(8080));
         },
         "[network]\nupnp = true # was a string\nproxy_port = 8080\n"},
        {"the rss header keeps its comment and place while its contents are replaced",
         "# feeds the daemon polls\n[rss] # header note\n# inside\nenabled = true\nunknown = 1\n\n"
         "[[rss.feed]]\nurl = \"old\"\n\n[scheduler]\nenabled = false\n",
         [](TomlDocument& d) {
             TomlTable feed;
             feed.set("url", TomlValue::string("https://f"))
                 .set("enabled", TomlValue::boolean(true));
             TomlTable rss;
             rss.set("enabled", TomlValue::boolean(true))
                 .set("poll_secs", TomlValue::integer(120))
                 .set_array("feed", {feed});
             // The [rss] line is kept as it is, with its comment. What stood below it is replaced,
             // so the inner comment, the unknown key and the old feed disappear.
             d.refill_table("rss", rss);
         },
         "# feeds the daemon polls\n[rss] # header note\nenabled = true\npoll_secs = 120\n\n"
         "[[rss.feed]]\nurl = \"https://f\"\nenabled = true\n\n[scheduler]\nenabled = false\n"},
        {"an array of tables is replaced at its place, the comments between entries dropped",
         "# watch dirs\n[[autoadd]]\npath = \"/a\"\nold = 1\n\n# second\n[[autoadd]]\npath = "
         "\"/b\"\n"
         "\n[hook]\n",
         [](TomlDocument& d) {
             TomlTable one;
             one.set("path", TomlValue::string("/x")).set("enabled", TomlValue::boolean(true));
             TomlTable two;
             two.set("path", TomlValue::string("/y")).set("enabled", TomlValue::boolean(false));
             // Two tables replace two, but the rows are not matched up with the old ones: the
             // comment above the first header stays as the array's own, and the one above the
             // second is dropped.
             d.replace_with_tables("autoadd", {one, two});
         },
         "# watch dirs\n[[autoadd]]\npath = \"/x\"\nenabled = true\n\n[[autoadd]]\npath = \"/y\"\n"
         "enabled = false\n\n[hook]\n"},
        {"no tables removes an array of tables", "a = 1\n\n[[autoadd]]\npath = \"/a\"\n\n[b]\n",
         [](TomlDocument& d) { d.replace_with_tables("autoadd", {}); }, "a = 1\n\n[b]\n"},
        {"a missing entry is appended at the end, an existing one stays in its place",
         "[scheduler]\nold = 1\n\n[zz]\nk = 1",
         [](TomlDocument& d) {
             TomlTable scheduler;
             scheduler.set("enabled", TomlValue::boolean(false))
                 .set("week", TomlValue::strings({"gg", "yy"}));
             // The existing [scheduler] is rewritten in its place. The missing [notify] goes to
             // the end, where the unfinished line k = 1 first has to be given a line end.
             d.replace_with_table("scheduler", scheduler);
             TomlTable notify;
             // The empty webhook list leaves no text behind, and timezone, which is set after it,
             // still stands under [notify].
             notify.set("enabled", TomlValue::boolean(true))
                 .set_array("webhook", {})
                 .set("timezone", TomlValue::string("UTC"));
             d.replace_with_table("notify", notify);
         },
         "[scheduler]\nenabled = false\nweek = [\"gg\", \"yy\"]\n\n[zz]\nk = 1\n\n[notify]\n"
         "enabled = true\ntimezone = \"UTC\"\n"},
        {"ensure_table replaces a plain value and an array of tables with an empty table",
         "session = 5\n\n[[queue]]\nx = 1\n\n[t]\n",
         [](TomlDocument& d) {
             // The root line session = 5 disappears and a header takes over. The blank line that
             // stood below it remains, which is why the expected text starts with one.
             d.ensure_table("session");
             d.ensure_table("queue");
         },
         "\n[session]\n\n[queue]\n\n[t]\n"},
        {"a table defined only by the sub-table removed from it stays, empty",
         "a = 1\n\n[s.sub]\nx = 1\n\n[t]\n",
         [](TomlDocument& d) { d.remove_table_key("s", "sub"); }, "a = 1\n\n[s]\n\n[t]\n"},
        {"keys that need quotes are quoted, strings escaped", "",
         [](TomlDocument& d) {
             d.set_table_value("t", "a b", TomlValue::string("tab\there\nnew \x01 line"));
         },
         "[t]\n\"a b\" = \"tab\\there\\nnew \\u0001 line\"\n"},
    };
    // The cases do not depend on each other, and EXPECT lets the rest run after one has failed.
    for (const EditCase& c : cases) {
        EXPECT_EQ(printed(c.input, c.edit), c.expected) << c.name;
    }
}

TEST(TomlRoundTrip, RowsKeepWhatTomlGivesThemWhereverItStands) {
    // [hook.env] stands after [other], and TOML gives it to the last [[hook]] above it: row 0.
    const char* const late =
        "[[hook]]\ncommand = \"a\"\n\n[other]\nx = 1\n\n# env of a\n"
        "[hook.env]\nA = \"1\"\n\n[[hook]]\ncommand = \"b\"\n";
    // The empty parent stands for an array at the top level.
    const TomlRows hooks{"", "hook"};
    const std::size_t first[] = {0};
    const std::size_t second[] = {1};
    // Lists old indexes by new position: row 1 comes first, then row 0.
    const std::size_t swap[] = {1, 0};
    // The lambdas refer to the arrays above by reference and run twice, once for each kind of line
    // end, so they must not change anything they capture.
    const EditCase cases[] = {
        {"a row removed takes its late sub-table along", late,
         [&](TomlDocument& d) { d.remove_rows(hooks, first); },
         "[other]\nx = 1\n\n[[hook]]\ncommand = \"b\"\n"},
        {"the row left keeps its place and its sub-table", late,
         [&](TomlDocument& d) { d.remove_rows(hooks, second); },
         "[[hook]]\ncommand = \"a\"\n\n[other]\nx = 1\n\n# env of a\n[hook.env]\nA = \"1\"\n"
         "\n"},
        {"a row that moves takes its late sub-table along", late,
         [&](TomlDocument& d) { d.arrange_rows(hooks, swap); },
         "[[hook]]\ncommand = \"b\"\n\n[other]\nx = 1\n\n[[hook]]\ncommand = \"a\"\n\n"
         "# env of a\n[hook.env]\nA = \"1\"\n"},
        {"a new row goes after the last row's late sub-table",
         "[[hook]]\ncommand = \"a\"\n[other]\n[hook.env]\nA = \"1\"\n",
         [&](TomlDocument& d) {
             // Row 0 is the last row here, and its [hook.env] stands below [other]. A new [[hook]]
             // placed between the two would take that sub-table over.
             d.append_row(hooks, TomlTable().set("command", TomlValue::string("n")));
         },
         "[[hook]]\ncommand = \"a\"\n[other]\n[hook.env]\nA = \"1\"\n\n[[hook]]\n"
         "command = \"n\"\n"},
        {"a key of the row owns its late sub-table", late,
         [&](TomlDocument& d) { d.set_row_value(hooks, 0, "env", TomlValue::string("none")); },
         "[[hook]]\ncommand = \"a\"\nenv = \"none\"\n\n[other]\nx = 1\n\n[[hook]]\n"
         "command = \"b\"\n"},
        {"the parent of a nested array stays when its last row goes",
         "top = 1\n\n[[albums.songs]]\nname = \"x\"\n",
         [&](TomlDocument& d) {
             // The table albums exists just because of its songs array. Removing the last row must
             // leave an [albums] header, or the parent would vanish along with it.
             d.remove_rows({"albums", "songs"}, first);
         },
         "top = 1\n\n[albums]\n"},
        {"a comment directly on the first row goes with it",
         "bind = \"x\"\n\n# Watch directories\n[[autoadd]]\npath = \"/a\"\n\n[[autoadd]]\n"
         "path = \"/b\"\n",
         [&](TomlDocument& d) {
             // No blank line separates this comment from the header, so it counts as part of the
             // first row. The next case has that blank line, and there the comment is the array's
             // heading.
             d.remove_rows({"", "autoadd"}, first);
         },
         "bind = \"x\"\n\n[[autoadd]]\npath = \"/b\"\n"},
        {"the array's heading stays above the first row while there are rows",
         "bind = \"x\"\n\n# Watch directories\n\n[[autoadd]]\npath = \"/a\"\n\n[session]\n"
         "\n# second\n[[autoadd]]\npath = \"/b\"\n",
         [&](TomlDocument& d) {
             // With /a gone, the heading moves down to the remaining row /b, below [session].
             d.remove_rows({"", "autoadd"}, first);
             d.append_row({"", "autoadd"}, TomlTable().set("path", TomlValue::string("/c")));
             // The indexes refer to the rows after the append, where 0 is /b and 1 is /c. The
             // result is /c then /b, with the heading above /c and the second comment still on /b.
             const std::size_t order[] = {1, 0};
             d.arrange_rows({"", "autoadd"}, order);
         },
         "bind = \"x\"\n\n[session]\n\n# Watch directories\n\n[[autoadd]]\npath = \"/c\"\n\n"
         "# second\n[[autoadd]]\npath = \"/b\"\n"},
        {"the array's heading goes with the last row",
         "bind = \"x\"\n\n# Watch directories\n\n[[autoadd]]\npath = \"/a\"\n",
         [&](TomlDocument& d) {
             // No row is left to carry the heading, so it is removed too. The blank line after
             // bind stays.
             d.remove_rows({"", "autoadd"}, first);
         },
         "bind = \"x\"\n\n"},
    };
    for (const EditCase& c : cases) {
        // Cases are written with \n, and each is run again with every line break turned into CRLF
        // in both input and expected text. Added lines must therefore follow the style of the
        // document.
        for (const std::string_view nl : {"\n", "\r\n"}) {
            std::string input;
            std::string expected;
            for (const char ch : std::string_view(c.input))
                input += ch == '\n' ? std::string(nl) : std::string(1, ch);
            for (const char ch : std::string_view(c.expected))
                expected += ch == '\n' ? std::string(nl) : std::string(1, ch);
            // The message is the same for both kinds of line end; the compared strings show which
            // run failed.
            EXPECT_EQ(printed(input, c.edit), expected) << c.name;
        }
    }
}

}  // namespace
}  // namespace quillet
