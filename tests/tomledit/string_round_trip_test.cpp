// Strings written into the document read back exactly as they were set, in every quoting style
// and every place a writer puts them; the final check refuses a value that would not.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillet/tomledit/document.hpp"
#include "read_back.hpp"
#include "statements.hpp"

namespace quillet {
namespace {

// Only line feeds are rewritten, so `text` must come in with bare ones: under CRLF an existing
// "\r\n" would turn into "\r\r\n". A backslash followed by the letter n, as in one of the old
// tokens, is two ordinary characters and passes through.
std::string with_newline(std::string_view text, std::string_view nl) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += nl;
        else
            out += c;
    }
    return out;
}

// Texts that some quoting style cannot hold as they stand.
const std::vector<std::string>& hard_texts() {
    // Built once, on the first call, and shared by reference with the nested loops below. The
    // entry with a NUL gives its length (3 + 1 + 4 = 8), because construction from a plain C
    // string would stop at the NUL and leave "nul".
    static const std::vector<std::string> texts = {
        "",
        "x",
        "\nb",
        "\n",
        "\n\nb\n",
        "\r\n",
        "\rx",
        "x\r",
        "'",
        "it's'",
        "''",
        "'''",
        "x'''y",
        "\"",
        "ends in a quote\"",
        "\"\"\"",
        "x\"\"\"\"y",
        "\\",
        "ends in a backslash\\",
        "\\\nz",
        "tab\tx\t",
        "\x01\x08\x0c\x1b\x1f\x7f",
        std::string("nul\0byte", 8),
        "ünï # [x] = 1",
        "line\nwith \"\"\" and ''' and \\n",
        "\xE2\x80\xA8 \xF0\x9F\x98\x80",
    };
    return texts;
}

// The string tokens a document may hold where the value goes.
const char* const kOldTokens[] = {
    "\"old\"",
    "'old'",
    "\"\"\"old\"\"\"",
    "\"\"\"\nold\"\"\"",
    "\"\"\"\\nold\"\"\"",
    "'''old'''",
    "'''\nold'''",
    "7",
};

// Each combination of place, old token, line end and text starts from a freshly built document,
// makes one edit and compares the value a separate toml++ parse finds.
TEST(TomlStringRoundTrip, EveryTextReadsBackInEveryStyleAndPlace) {
    struct Place {
        const char* name;
        const char* document;  // TOKEN marks the value
        // Plain function pointers, so the lambdas in the table cannot capture; everything they
        // need comes in as an argument.
        void (*set)(TomlDocument&, const std::string&);
        // Falls back to "<missing>" when the key is absent or is not a string. An empty fallback
        // would hide a lost key, since "" is one of the texts.
        std::string (*read)(const toml::table&);
    };
    const Place places[] = {
        {"root", "a = TOKEN # note\n[t]\nk = 1\n",
         [](TomlDocument& d, const std::string& text) {
             d.set_root_value("a", TomlValue::string(text));
         },
         [](const toml::table& t) { return t["a"].value_or(std::string("<missing>")); }},
        {"table", "[t]\nk = TOKEN\n\n[u]\n",
         [](TomlDocument& d, const std::string& text) {
             d.set_table_value("t", "k", TomlValue::string(text));
         },
         [](const toml::table& t) { return t["t"]["k"].value_or(std::string("<missing>")); }},
        {"row", "[[r]]\nk = 1\n[[r]]\nk = TOKEN\n[other]\n",
         [](TomlDocument& d, const std::string& text) {
             // Rows count from 0, so this is the second [[r]], and the empty table name selects a
             // top-level array. The first row also has a `k`, so an edit that landed there would
             // leave the old token to be read from row 1.
             d.set_row_value({"", "r"}, 1, "k", TomlValue::string(text));
         },
         [](const toml::table& t) { return t["r"][1]["k"].value_or(std::string("<missing>")); }},
        {"array element", "a = [\n  TOKEN, # first\n  '''\nkept''',\n]\n",
         [](TomlDocument& d, const std::string& text) {
             // Two items, as many as the old array has, and "kept" is what its second element
             // already reads as. Only the first element changes, which is what lets the test
             // demand the second one's bytes back.
             d.set_root_value("a", TomlValue::strings({text, "kept"}));
         },
         [](const toml::table& t) { return t["a"][0].value_or(std::string("<missing>")); }},
    };
    for (const Place& place : places) {
        for (const char* token : kOldTokens) {
            for (const std::string_view nl : {"\n", "\r\n"}) {
                std::string document = place.document;
                document.replace(document.find("TOKEN"), 5, token);
                // Runs after the token is in place, so that a line feed inside a multi-line token
                // gets the same line end as the rest.
                document = with_newline(document, nl);
                for (const std::string& text : hard_texts()) {
                    const std::string context = std::string(place.name) + " " + token + " " +
                                                (nl.size() == 2 ? "CRLF" : "LF") + " text [" +
                                                text + "]";
                    // Parsed again for every text, so each edit meets the original token and not
                    // the result of the edit before.
                    Result<TomlDocument> parsed = TomlDocument::parse(document);
                    ASSERT_TRUE(parsed.ok()) << parsed.error() << "\n" << context;
                    place.set(*parsed, text);
                    const Result<std::string> out = parsed->to_text();
                    ASSERT_TRUE(out.ok()) << out.error() << "\n" << context;
                    // to_text() already compares against the values the editor recorded; this
                    // second parse compares with the text the test passed in, so a value recorded
                    // wrongly shows up too.
                    const toml::table reread = toml::parse(*out);
                    EXPECT_EQ(place.read(reread), text) << context << "\n" << *out;
                    // The string_view wrappers make these comparisons go by content; two `const
                    // char*` would compare addresses. With 7 the old array is not made of strings
                    // only, so its layout is not required to survive.
                    if (std::string_view(place.name) == "array element" &&
                        std::string_view(token) != "7") {
                        // The element that stays keeps its bytes, its leading line feed too.
                        EXPECT_NE(out->find(with_newline("'''\nkept''',", nl)), std::string::npos)
                            << context << "\n"
                            << *out;
                    }
                }
            }
        }
    }
}

// Compares the whole printed line, not just the value, so a change of quotes, spacing or trailing
// comment fails even when the text would read back correctly.
TEST(TomlStringRoundTrip, TheStyleStaysWhereTheTextAllowsIt) {
    struct Case {
        const char* line;
        TomlValue value;
        const char* expected;
    };
    // The last two cases differ in what the old token reads as. `"""\nx"""` with an escape already
    // reads as a line feed and x, so it stays; `'''` followed by a real line feed and x reads as
    // just "x", so setting "\nx" needs a second line feed.
    const Case cases[] = {
        // The reader drops the line feed right after opening triple quotes: one goes in first.
        {"a = \"\"\"x\"\"\"\n", TomlValue::string("\nb"), "a = \"\"\"\n\nb\"\"\"\n"},
        {"a = '''x'''\n", TomlValue::string("\nb"), "a = '''\n\nb'''\n"},
        {"a = '''\nx'''\n", TomlValue::string("\nb"), "a = '''\n\nb'''\n"},
        {"a = \"\"\"x\"\"\" # n\n", TomlValue::string("q\"\\"), "a = \"\"\"q\\\"\\\\\"\"\" # n\n"},
        // What a literal string cannot hold moves to a basic string.
        {"a = '''x'''\n", TomlValue::string("x'''y"), "a = \"x'''y\"\n"},
        {"a = '''x'''\n", TomlValue::string("ends'"), "a = \"ends'\"\n"},
        {"a = '''x'''\n", TomlValue::string("bell\x07"), "a = \"bell\\u0007\"\n"},
        {"a = 'x'\n", TomlValue::string("two\nlines"), "a = \"two\\nlines\"\n"},
        // A text equal to what the token reads keeps the token.
        {"a = \"\"\"\\nx\"\"\"\n", TomlValue::string("\nx"), "a = \"\"\"\\nx\"\"\"\n"},
        {"a = [\"\"\"\\nx\"\"\", 'y']\n", TomlValue::strings({"\nx", "z"}),
         "a = [\"\"\"\\nx\"\"\", 'z']\n"},
        {"a = ['''\nx''', \"y\"]\n", TomlValue::strings({"\nx", "\nz"}),
         "a = ['''\n\nx''', \"\\nz\"]\n"},
    };
    for (const Case& c : cases) {
        Result<TomlDocument> document = TomlDocument::parse(c.line);
        ASSERT_TRUE(document.ok()) << document.error();
        // The key is a single plain value in every case, so this takes the path that swaps the
        // value token and leaves the rest of the line.
        document->set_root_value("a", c.value);
        const Result<std::string> out = document->to_text();
        ASSERT_TRUE(out.ok()) << out.error() << "\n" << c.line;
        EXPECT_EQ(*out, c.expected) << c.line;
    }
}

// The final check reads every written value back at the line it was written on.
TEST(TomlStringRoundTrip, TheFinalCheckNamesAValueThatReadsBackDifferently) {
    // `n = nan` is here because a NaN never equals itself under ==, yet an unchanged one must not
    // be reported. The second `command` reads as "two", without the line feed after its opening
    // quotes.
    const std::string text =
        "a = 'x'\n[t]\nk = \"y\"\nn = nan\n[[hook]]\ncommand = 'one'\n[[hook]]\n"
        "command = '''\ntwo'''\nargs = ['p', 'q']\n";
    // Must outlive the statements, whose text is a view into what keep() stored here.
    tomledit::Buffers buffers;
    const std::string_view kept = tomledit::keep(buffers, text);
    Result<std::vector<tomledit::Statement>> statements = tomledit::scan_statements(kept, buffers);
    ASSERT_TRUE(statements.ok()) << statements.error();
    const toml::table tree = toml::parse(text);
    // Finds the first key/value whose text begins with `start`. The prefix has to be long enough
    // to be unique: "command =" would stop at the first hook row, while "command = '''" reaches
    // the second.
    const auto statement = [&](std::string_view start) -> tomledit::Statement& {
        for (tomledit::Statement& s : *statements) {
            if (s.text.substr(0, start.size()) == start && s.is_value())
                return s;
        }
        // Records the failure; the first statement is returned only because the lambda must return
        // some reference.
        ADD_FAILURE() << start;
        return statements->front();
    };
    // Marks count from 1, as the editor's record() hands them out: mark 1 stands for values[0] and
    // mark 5 for values[4]. The first row's `command` gets no mark and is not expected in any
    // result.
    statement("a =").written = 1;
    statement("k =").written = 2;
    statement("n =").written = 3;
    statement("command = '''").written = 4;
    statement("args =").written = 5;
    std::vector<TomlValue> values = {
        TomlValue::string("x"),   TomlValue::string("y"),         TomlValue::verbatim("nan"),
        TomlValue::string("two"), TomlValue::strings({"p", "q"}),
    };
    EXPECT_EQ(tomledit::first_changed_value(tree, *statements, values), std::nullopt);

    // One wrong value per case: a trailing blank, another type, another float, a leading line feed
    // the reader would have dropped, and a shorter array. `index` counts from 0, one less than the
    // mark.
    const struct {
        std::size_t index;
        TomlValue value;
        // The place as the message names it: the bare key at the root, table.key in a table, and
        // in an array of tables the row counted from 1, so the row at index 1 is "hook row 2".
        const char* where;
    } changed[] = {
        {0, TomlValue::string("x "), "a"},
        {1, TomlValue::integer(1), "t.k"},
        {2, TomlValue::verbatim("1.0"), "t.n"},
        {3, TomlValue::string("\ntwo"), "hook row 2, command"},
        {4, TomlValue::strings({"p"}), "hook row 2, args"},
    };
    for (const auto& c : changed) {
        // A fresh copy each time keeps the other four values right, so the first change found can
        // only be the one made here.
        std::vector<TomlValue> wrong = values;
        wrong[c.index] = c.value;
        EXPECT_EQ(tomledit::first_changed_value(tree, *statements, wrong), c.where) << c.where;
    }
}

}  // namespace
}  // namespace quillet
