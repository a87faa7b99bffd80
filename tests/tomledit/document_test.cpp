// The document editor's parse errors, kind test, number limit, key listing and final check.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillet/tomledit/document.hpp"

namespace quillet {
namespace {

// Parses text that a test expects to be valid. A parse error is recorded with EXPECT_TRUE because
// gtest's ASSERT macros need a function returning void, so control still reaches value() after a
// failed parse. Pass only valid TOML here; the tests of bad input call TomlDocument::parse
// directly.
TomlDocument parsed(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    EXPECT_TRUE(document.ok()) << document.error();
    return std::move(document).value();
}

TEST(TomlDocument, ParseErrorsDescribeTheFaultWithoutQuotingTheLine) {
    // An unterminated string, a bare word as a value, a table defined twice and a key defined
    // twice. Each text carries the same marker, once only in a trailing comment, so a message that
    // copied any of the offending line would be caught by the search for it.
    const char* const broken[] = {
        "proxy_password = \"hunter2-secret\n",
        "proxy_password = hunter2-secret\n",
        "[network]\nproxy_password = \"hunter2-secret\"\n[network]\n",
        "a = 1\na = 2 # hunter2-secret\n",
    };
    for (const char* text : broken) {
        Result<TomlDocument> document = TomlDocument::parse(text);
        ASSERT_FALSE(document.ok()) << text;
        // rfind with position 0 can match only at the very start, so this tests the prefix of the
        // message.
        EXPECT_EQ(document.error().rfind("invalid TOML: ", 0), 0u) << document.error();
        EXPECT_NE(document.error().find("(line "), std::string::npos) << document.error();
        EXPECT_EQ(document.error().find("hunter2-secret"), std::string::npos) << document.error();
    }
}

TEST(TomlDocument, KindTellsHowEachEntryIsWritten) {
    // The last entries show two edge cases: [implicit.sub] gives "implicit" no header of its own,
    // which makes it an ImplicitTable, and the quoted header is looked up below by its bare name.
    // limits.down stands under [rss], so "limits" is a dotted table of rss and not of the root.
    const TomlDocument d = parsed(
        "plain = 1\n"
        "network = { upnp = false }\n"
        "autoadd_inline = [ { path = \"/a\" } ]\n"
        "empty = []\n"
        "session.x = 1\n"
        "[rss]\n"
        "enabled = true\n"
        "limits.down = 1\n"
        "[[rss.feed]]\n"
        "url = \"u\"\n"
        "[[autoadd]]\n"
        "path = \"/a\"\n"
        "[implicit.sub]\n"
        "[\"quoted\"]\n");
    const struct {
        std::string_view table;
        std::string_view key;
        TomlKind expected;
    } cases[] = {
        {"", "plain", TomlKind::Value},
        {"", "network", TomlKind::InlineTable},
        {"", "autoadd_inline", TomlKind::InlineArray},
        {"", "empty", TomlKind::InlineArray},
        {"", "session", TomlKind::DottedTable},
        {"", "rss", TomlKind::StandardTable},
        {"", "autoadd", TomlKind::ArrayOfTables},
        {"", "implicit", TomlKind::ImplicitTable},
        {"", "quoted", TomlKind::StandardTable},
        {"", "missing", TomlKind::Missing},
        {"rss", "enabled", TomlKind::Value},
        {"rss", "feed", TomlKind::ArrayOfTables},
        {"rss", "limits", TomlKind::DottedTable},
        {"rss", "missing", TomlKind::Missing},
        {"network", "upnp", TomlKind::Missing},  // inside an inline table: read it from tree()
        {"session", "x", TomlKind::Value},
    };
    for (const auto& c : cases) {
        // An empty table name stands for the root, which has its own one-argument form of kind().
        const TomlKind kind = c.table.empty() ? d.kind(c.key) : d.kind(c.table, c.key);
        EXPECT_EQ(kind, c.expected) << c.table << "." << c.key;
    }
    // The tree sees the same document.
    EXPECT_TRUE(d.tree()["network"].as_table()->is_inline());
    EXPECT_EQ(d.tree()["rss"]["feed"][0]["url"].value_or(std::string{}), "u");
}

TEST(TomlDocument, KindFollowsEdits) {
    TomlDocument d = parsed("network = { upnp = false }\n[[autoadd]]\npath = \"/a\"\n");
    // Both edits change how an entry is written, so kind() must answer from the edited document
    // and not from what was first parsed: the inline table and the array of tables each end up as
    // a StandardTable.
    d.ensure_table("network");
    d.replace_with_table("autoadd", TomlTable{});
    EXPECT_EQ(d.kind("network"), TomlKind::StandardTable);
    EXPECT_EQ(d.kind("autoadd"), TomlKind::StandardTable);
    d.remove_root_key("autoadd");
    EXPECT_EQ(d.kind("autoadd"), TomlKind::Missing);
}

TEST(TomlDocument, EnsureTableKeepsAnExistingTableWithItsComments) {
    const std::string text = "[session] # limits\n# a comment\nx = 1\n";
    TomlDocument d = parsed(text);
    d.ensure_table("session");
    EXPECT_EQ(d.print(), text);
    // A key that holds something other than a table gives way to an empty table, and its old value
    // 5 is lost.
    TomlDocument numbers = parsed("session = 5\n");
    ensure_table(numbers, "session");
    EXPECT_EQ(numbers.print(), "[session]\n");
}

TEST(TomlDocument, EnsureTableTurnsAnInlineTableIntoAStandardOneWithItsKeys) {
    // Values keep their bytes: quoting, number formats, strings holding commas and braces,
    // nested tables and a multi-line array with a comment.
    TomlDocument d = parsed(
        "top = 1\n"
        "network = { upnp = false, 'host' = 'a,b}', port = 0x1F, tags = [\"x\", # c, d]\n"
        "  \"y\"], sub = { k = \"}\" }, note = \"\"\"q\"\"\"\"\" }\n"
        "[later]\nz = 2\n");
    d.ensure_table("network");
    // Changing one key after the conversion shows that it keeps its place as the first key, while
    // the bytes of its neighbours stay as they were.
    d.set_table_value("network", "upnp", TomlValue::boolean(true));
    // The closing run of note has five quotes: two belong to the string and three end it, so
    // stopping at the first three would cut the value short. The nested table sub stays inline, as
    // only the outer one is converted.
    EXPECT_EQ(d.print(),
              "top = 1\n\n[network]\nupnp = true\n'host' = 'a,b}'\nport = 0x1F\n"
              "tags = [\"x\", # c, d]\n  \"y\"]\nsub = { k = \"}\" }\nnote = \"\"\"q\"\"\"\"\"\n\n"
              "[later]\nz = 2\n");
    // print() gives the text as it stands, while to_text() also refuses text that does not parse,
    // so this proves the rewritten form is valid TOML.
    ASSERT_TRUE(d.to_text().ok());
    TomlDocument empty = parsed("network = {}\n");
    empty.ensure_table("network");
    EXPECT_EQ(empty.print(), "[network]\n");

    // The comment after the inline table moves onto the new header line, with its blanks.
    struct Case {
        const char* text;
        const char* printed;
    };
    for (const Case& c : {
             // The new table has to go below x = 1; a header printed above that line would make x
             // a key of queue.
             Case{"queue = { enabled = false }  # note\nx = 1\n",
                  "x = 1\n\n[queue]  # note\nenabled = false\n"},
             Case{"queue = {enabled=true}#n\r\n", "[queue]#n\r\nenabled=true\r\n"},
             Case{"queue = { } # no final line end", "[queue] # no final line end\n"},
             Case{"queue = { a = \"#\" }\n", "[queue]\na = \"#\"\n"},
         }) {
        TomlDocument d = parsed(c.text);
        d.ensure_table("queue");
        EXPECT_EQ(d.print(), c.printed) << c.text;
        EXPECT_TRUE(d.to_text().ok()) << c.text;
    }
}

TEST(TomlDocument, WriteNumberKeyRefusesWhatTomlCannotHold) {
    const std::string text = "[session] # limits\ndownload_rate_limit = 1\n";
    TomlDocument d = parsed(text);
    // TOML integers are held as signed 64-bit numbers. This value is 2^63, one more than the
    // largest that fits.
    const Result<void> refused =
        write_number_key(d, "session", "download_rate_limit", 9223372036854775808ULL);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "session.download_rate_limit is larger than TOML can store");
    // A refused write leaves the document exactly as it was, so a caller can report the error and
    // carry on with it.
    EXPECT_EQ(d.print(), text);
    // number_value applies the same limit without a document; here the two names show up only in
    // the message.
    const Result<TomlValue> poll = number_value("rss", "poll_secs", 18446744073709551615ULL);
    ASSERT_FALSE(poll.ok());
    EXPECT_EQ(poll.error(), "rss.poll_secs is larger than TOML can store");

    // 2^63 - 1 is the largest number accepted, and is read back below to show that it survives
    // printing and parsing.
    ASSERT_TRUE(write_number_key(d, "session", "download_rate_limit", 9223372036854775807ULL).ok());
    // The document has no queue table yet, so the write has to create it.
    ASSERT_TRUE(write_number_key(d, "queue", "limit", 0).ok());
    const Result<std::string> out = d.to_text();
    ASSERT_TRUE(out.ok()) << out.error();
    const Result<TomlDocument> again = TomlDocument::parse(*out);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->tree()["session"]["download_rate_limit"].value<std::int64_t>(),
              9223372036854775807LL);
    EXPECT_EQ(again->tree()["queue"]["limit"].value<std::int64_t>(), 0);
}

TEST(TomlDocument, TableKeyNamesFollowTheDocumentOrder) {
    TomlDocument d = parsed(
        "[rss]\nzeta = 1\nalpha = 2\n[[rss.feed]]\nurl = \"a\"\n[[rss.feed]]\nurl = \"b\"\n"
        "[other]\n[rss.beta]\nx = 1\n");
    // feed is listed once although it has two rows, and beta is found even though its header comes
    // after [other].
    EXPECT_EQ(table_key_names(d, "rss"),
              (std::vector<std::string>{"zeta", "alpha", "feed", "beta"}));
    // The names are fetched once, before the first removal, so removing keys does not disturb the
    // loop. Between them they cover plain keys, an array of tables and a subtable, and only the
    // bare headers remain.
    for (const std::string& key : table_key_names(d, "rss"))
        d.remove_table_key("rss", key);
    EXPECT_EQ(d.print(), "[rss]\n[other]\n");
    EXPECT_TRUE(table_key_names(d, "missing").empty());
}

TEST(TomlDocument, ArrayStringsSkipsOtherElements) {
    const TomlDocument d = parsed("events = [\"x\", 1, \"y\", [\"z\"], true]\nnone = []\n");
    // Strings inside a nested array are not collected: "z" is left out along with the number and
    // the boolean.
    EXPECT_EQ(array_strings(*d.tree()["events"].as_array()), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(array_strings(*d.tree()["none"].as_array()).empty());
}

TEST(TomlDocument, TheFinalCheckRefusesTextThatDoesNotParse) {
    TomlDocument d = parsed("[t]\nk = 1\n");
    // Bytes that are not UTF-8 cannot come from the forms, but if they did the document would be
    // broken: the check must stop it rather than hand it on.
    d.set_table_value("t", "k", TomlValue::string("bad \xFF byte"));
    const Result<std::string> out = d.to_text();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().rfind("the rewritten configuration is not valid TOML: ", 0), 0u)
        << out.error();
}

TEST(TomlDocument, CopiesAreIndependent) {
    const TomlDocument original = parsed("a = 1\n");
    TomlDocument copy = original;
    // The edit goes to the copy, and both are printed, so shared state between the two would show
    // up in the original.
    copy.set_root_value("a", TomlValue::integer(2));
    EXPECT_EQ(original.print(), "a = 1\n");
    EXPECT_EQ(copy.print(), "a = 2\n");
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// Which comments above the first row of an array go with that row: a comment directly on the
// row is the row's; a heading set apart from it by a blank line (and from what stands above by
// another) is the array's, which stays while rows stay and goes with the last one.
TEST(TomlDocument, AHeadingSetApartFromTheFirstRowStaysWithTheArray) {
    // gone holds the zero-based indexes of the rows to remove from text, and expected is the whole
    // document printed afterwards.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::size_t> gone;
        const char* expected;
    };
    const Case cases[] = {
        {"own comment goes with its row",
         "a = 1\n\n# first\n[[w]]\np = 1\n\n[[w]]\np = 2\n",
         {0},
         "a = 1\n\n[[w]]\np = 2\n"},
        {"heading stays, own comment goes",
         "a = 1\n\n# Watch\n\n# first\n[[w]]\np = 1\n\n# second\n[[w]]\np = 2\n",
         {0},
         "a = 1\n\n# Watch\n\n# second\n[[w]]\np = 2\n"},
        {"heading at the top of the document",
         "# Watch\n\n[[w]]\np = 1\n[[w]]\np = 2\n",
         {0},
         "# Watch\n\n[[w]]\np = 2\n"},
        {"heading goes with the last row",
         "a = 1\n\n# Watch\n\n[[w]]\np = 1\n\n[b]\nx = 1\n",
         {0},
         "a = 1\n\n[b]\nx = 1\n"},
        {"the heading moves down past a loose comment to the new first row",
         "# Watch\n\n[[w]]\np = 1\n\n# loose\n\n[[w]]\np = 2\n",
         {0},
         "# loose\n\n# Watch\n\n[[w]]\np = 2\n"},
        {"heading follows the first row past another table",
         "# Watch\n\n[[w]]\np = 1\n\n[b]\nx = 1\n\n# second\n[[w]]\np = 2\n",
         {0},
         "[b]\nx = 1\n\n# Watch\n\n# second\n[[w]]\np = 2\n"},
        {"a comment on the statement above is that statement's",
         "a = 1\n# about a\n\n[[w]]\np = 1\n[[w]]\np = 2\n",
         {0, 1},
         "a = 1\n# about a\n\n"},
        {"a nested array's heading inside its parent",
         "[t]\nx = 1\n\n# rows\n\n# one\n[[t.r]]\np = 1\n[[t.r]]\np = 2\n",
         {0},
         "[t]\nx = 1\n\n# rows\n\n[[t.r]]\np = 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TomlDocument document = parsed(c.text);
        // Only the last case keeps its rows under [t]; the others use a root array, which is named
        // with an empty table.
        const bool nested = std::string_view(c.text).find("[[t.r]]") != std::string_view::npos;
        document.remove_rows(nested ? TomlRows{"t", "r"} : TomlRows{"", "w"}, c.gone);
        EXPECT_EQ(document.print(), c.expected);
        // Rows moved: the heading stays above the first, each own comment with its row.
        TomlDocument moved = parsed(c.text);
        // Puts the second row first. This runs on a fresh parse, because document has already lost
        // rows.
        const std::size_t order[] = {1, 0};
        moved.arrange_rows(nested ? TomlRows{"t", "r"} : TomlRows{"", "w"}, order);
        const std::string text = moved.print();
        const std::string_view original(c.text);
        if (original.find("# Watch\n\n") != std::string_view::npos) {
            // If the heading were lost, find would return npos, which is larger than any position,
            // and the comparison would fail.
            EXPECT_LT(text.find("# Watch"), text.find("[[w]]")) << text;
        }
        if (original.find("# first\n[[w]]\np = 1\n") != std::string_view::npos) {
            // The row with p = 1 is no longer first after the swap, yet its comment must still
            // stand directly on its header.
            EXPECT_NE(text.find("# first\n[[w]]\np = 1\n"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace quillet
