// Random edits of generated documents: the output parses, holds exactly the edited values, and
// every entry that no edit touched keeps its text byte for byte.
#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "quillet/tomledit/document.hpp"
#include "seeded_random.hpp"

namespace quillet {
namespace {

// One piece of source text and the top-level key it belongs to.
struct Block {
    // Blocks can share a key: a table and its scattered sub-tables are separate pieces of text
    // under one name. An edit to that name exempts every block with it from the byte check.
    std::string key;
    // Line ends are already in the document's style. The separator that follows the block is not
    // part of it, so the text can be searched for as it stands.
    std::string text;
};

// A generated document: root-block pieces, then header blocks scattered in random order.
struct Fixture {
    // Kept in document order, because the test searches for each block after the end of the one
    // before it.
    std::vector<Block> blocks;
    // Also holds what belongs to no block: the byte-order mark, the opening comment and the
    // separators.
    std::string text;
};

// The values carry text that would mislead a scan by lines or single characters: a # and a closing
// brace inside strings, a header-like line inside a multi-line string, comments between array
// items. Line breaks are written as \n here and converted by lines().
const char* const kRootValues[] = {
    "1",
    "-7",
    "\"s # not a comment\"",
    "'lit'",
    "\"\"\"\nmulti\n[not.a.header]\n\"\"\"",
    "[\n  1, # one\n  2,\n]",
    "{ a = 1, b = \"}\" }",
    "1979-05-27 07:32:00Z",
    "[ { z = 1 }, { z = 2 } ]",
    "true # flag",
};

// The keys differ from each other and from the fallback z, so any subset in any order is a valid
// table body.
const char* const kBodyLines[] = {
    "a = 1",   "b = \"x\" # note", "# inner comment", "arr = [\n  1, # c\n  2\n]",
    "c.d = 2", "'quoted key' = 3",
};

// Ends every part with nl and also converts the line breaks inside a part, so a multi-line value
// follows the document's style. With nl as CRLF, "arr = [\n  2\n]" becomes three lines that each
// end in CRLF. Parts must not contain CRLF themselves, or the carriage return would be doubled.
std::string lines(std::vector<std::string> parts, const std::string& nl) {
    std::string out;
    for (const std::string& part : parts) {
        std::string line = part;
        std::string converted;
        for (char c : line) {
            if (c == '\n') {
                converted += nl;
            } else {
                converted += c;
            }
        }
        out += converted + nl;
    }
    return out;
}

// Takes each line with a chance of 45 in 100 and shuffles the result. The body is never empty and
// has no header; callers put that in front afterwards, so the shuffle cannot move it.
std::vector<std::string> random_body(Random& random) {
    std::vector<std::string> body;
    for (const char* line : kBodyLines) {
        if (chance(random, 45))
            body.push_back(line);
    }
    // How std::shuffle draws from the generator is up to the standard library, so one seed can
    // give different documents on different platforms.
    std::shuffle(body.begin(), body.end(), random);
    // A block ends with a statement, so that text inserted after it never splits it.
    if (body.empty() || body.back()[0] == '#')
        body.push_back("z = 0");
    return body;
}

// Builds two to six entries named n0 to n5 at most. Each takes one of the forms a TOML key can
// have, and its pieces go to the root list or the header list depending on whether they start with
// a header.
Fixture generate(Random& random) {
    const std::string nl = chance(random, 30) ? "\r\n" : "\n";
    std::vector<Block> root;
    std::vector<Block> headers;
    const std::size_t entries = 2 + pick(random, 5);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = "n" + std::to_string(i);
        // Uses a plain \n even in a CRLF document, because the comment passes through lines() with
        // the rest of its block.
        const std::string comment = chance(random, 40) ? "# about " + name + "\n" : "";
        switch (pick(random, 5)) {
            case 0:  // a plain or inline value in the root block
                root.push_back({name, lines({comment + name + " = " +
                                             kRootValues[pick(random, std::size(kRootValues))]},
                                            nl)});
                break;
            case 1:  // a dotted table in the root block, sometimes with sub-tables
                // Both dotted lines form one block, so the shuffle cannot separate them. A
                // sub-table of the same name has to go to the header list, since any root key
                // placed after it would become part of it.
                root.push_back({name, lines({comment + name + ".a = 1", name + ".b = \"x\""}, nl)});
                if (chance(random, 50)) {
                    std::vector<std::string> body = random_body(random);
                    body.insert(body.begin(), "[" + name + ".sub0]");
                    headers.push_back({name, lines(body, nl)});
                }
                break;
            case 2:  // a standard table with scattered sub-tables
            case 3: {
                std::vector<std::string> body = random_body(random);
                body.insert(body.begin(), comment + "[" + name + "] # header note");
                headers.push_back({name, lines(body, nl)});
                // Adds zero to two sub-tables. The later shuffle may put [n1.sub0] above [n1],
                // which TOML accepts.
                for (std::size_t s = 0, n = pick(random, 3); s < n; ++s) {
                    std::vector<std::string> sub = random_body(random);
                    sub.insert(sub.begin(), "[" + name + ".sub" + std::to_string(s) + "]");
                    headers.push_back({name, lines(sub, nl)});
                }
                break;
            }
            default: {  // an array of tables, or a table defined only through its sub-tables
                // The implicit form writes [n3.sub0], [n3.sub1] and so on without a [n3] header;
                // the other repeats [[n3]]. The array elements get no sub-tables, because after
                // the shuffle such a header could stand before the first element or under a
                // different one.
                const bool implicit = chance(random, 30);
                for (std::size_t s = 0, n = 1 + pick(random, 3); s < n; ++s) {
                    std::vector<std::string> body = random_body(random);
                    body.insert(body.begin(), implicit
                                                  ? "[" + name + ".sub" + std::to_string(s) + "]"
                                                  : comment + "[[" + name + "]]");
                    headers.push_back({name, lines(body, nl)});
                }
            }
        }
    }
    // The two lists are shuffled apart and joined root first. A root key that landed below a
    // header would be read as a key of that table.
    std::shuffle(root.begin(), root.end(), random);
    std::shuffle(headers.begin(), headers.end(), random);
    // The loose comment is followed by an empty line, so it does not sit directly on the next
    // block's header. Separators belong to no block, and the byte check makes no demand on them.
    const std::string separators[] = {"", nl, nl + nl, "# loose comment" + nl + nl};

    Fixture fixture;
    if (chance(random, 15))
        fixture.text += "\xEF\xBB\xBF";
    if (chance(random, 30))
        fixture.text += "# generated" + nl + nl;
    for (std::vector<Block>* part : {&root, &headers}) {
        for (Block& block : *part) {
            fixture.text += block.text;
            fixture.text += separators[pick(random, std::size(separators))];
            // The move comes after the text has been appended, because it empties the block in the
            // source list.
            fixture.blocks.push_back(std::move(block));
        }
    }
    // One document in five loses its final line ends. If the last separator was a loose comment,
    // the text now ends in that comment, and the trimmed last block is still found in front of it.
    if (chance(random, 20)) {
        while (!fixture.text.empty() &&
               (fixture.text.back() == '\n' || fixture.text.back() == '\r')) {
            fixture.text.pop_back();
        }
        if (!fixture.blocks.empty()) {
            // The last block may lose its own line end; it is checked without it.
            std::string& last = fixture.blocks.back().text;
            while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
                last.pop_back();
        }
    }
    return fixture;
}

// A value both as the editor writes it and as toml++ should read it back.
struct SampleValue {
    // The order of the alternatives is fixed by the two switches below, which go by index: 0
    // string, 1 integer, 2 boolean, 3 list of strings. A new alternative needs a case in both, or
    // it falls into the list branch and std::get throws.
    std::variant<std::string, std::int64_t, bool, std::vector<std::string>> value;

    TomlValue editor() const {
        switch (value.index()) {
            case 0:
                return TomlValue::string(std::get<0>(value));
            case 1:
                return TomlValue::integer(std::get<1>(value));
            case 2:
                return TomlValue::boolean(std::get<2>(value));
            default:
                return TomlValue::strings(std::get<3>(value));
        }
    }
    // Replaces whatever the key held, tables and arrays included, which is what the setters of the
    // document are expected to do.
    void put(toml::table& table, const std::string& key) const {
        switch (value.index()) {
            case 0:
                table.insert_or_assign(key, std::get<0>(value));
                break;
            case 1:
                table.insert_or_assign(key, std::get<1>(value));
                break;
            case 2:
                table.insert_or_assign(key, std::get<2>(value));
                break;
            default: {
                toml::array array;
                for (const std::string& item : std::get<3>(value))
                    array.push_back(item);
                table.insert_or_assign(key, std::move(array));
            }
        }
    }
};

// Favours values that are hard to write or read back: an empty string, quotes and backslashes,
// control characters, non-ASCII text, and both ends of the 64-bit range. The smallest integer has
// no positive counterpart in that type, so its sign cannot be handled apart from its digits.
SampleValue random_value(Random& random) {
    switch (pick(random, 4)) {
        case 0: {
            const char* const texts[] = {"", "x", "say \"hi\"\\", "tab\there\r\nnext", "ünï # [x]"};
            return {std::string(texts[pick(random, std::size(texts))])};
        }
        case 1: {
            const std::int64_t numbers[] = {0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max()};
            return {numbers[pick(random, std::size(numbers))]};
        }
        case 2:
            return {chance(random, 50)};
        default:
            return {std::vector<std::string>{"a", "b \"c\""}};
    }
}

// One random table with two views that must agree: editor() builds what is handed to the document,
// model() what the parser should return for it. Arrays nest further tables of the same type.
struct SampleTable {
    std::vector<std::pair<std::string, SampleValue>> values;
    std::vector<std::pair<std::string, std::vector<SampleTable>>> arrays;

    TomlTable editor() const {
        TomlTable table;
        for (const auto& [key, value] : values)
            table.set(key, value.editor());
        for (const auto& [key, elements] : arrays) {
            std::vector<TomlTable> tables;
            for (const SampleTable& element : elements)
                tables.push_back(element.editor());
            table.set_array(key, std::move(tables));
        }
        return table;
    }
    toml::table model() const {
        toml::table table;
        for (const auto& [key, value] : values)
            value.put(table, key);
        for (const auto& [key, elements] : arrays) {
            // An array of tables without elements has no [[key]] line to write, so reading the
            // output back gives no such key. An empty array in the model would make the comparison
            // fail.
            if (elements.empty())
                continue;
            toml::array array;
            for (const SampleTable& element : elements)
                array.push_back(element.model());
            table.insert_or_assign(key, std::move(array));
        }
        return table;
    }
};

// Depth limits the nesting: at 1 the table may hold a zone array whose elements are built with
// depth 0 and so have none. The table may come out empty, and so may the zone array, which has
// zero to two elements.
SampleTable random_table(Random& random, int depth) {
    SampleTable table;
    const char* const keys[] = {"a", "path", "enabled", "key with blank"};
    for (const char* key : keys) {
        if (chance(random, 50))
            table.values.emplace_back(key, random_value(random));
    }
    if (depth > 0 && chance(random, 50)) {
        std::vector<SampleTable> elements;
        for (std::size_t i = 0, n = pick(random, 3); i < n; ++i) {
            elements.push_back(random_table(random, depth - 1));
        }
        table.arrays.emplace_back("zone", std::move(elements));
    }
    return table;
}

// Counts an inline table as a plain value. The null check lets callers pass the result of a lookup
// directly.
bool is_header_table_node(const toml::node* node) {
    return node != nullptr && node->is_table() && !node->as_table()->is_inline();
}

// Leaves a non-inline table under the name, so callers may dereference model.get(name)->as_table()
// right afterwards.
void model_ensure_table(toml::table& model, const std::string& name) {
    toml::node* node = model.get(name);
    if (is_header_table_node(node))
        return;
    // An inline table keeps its keys; anything else is replaced by an empty table.
    toml::table table = node != nullptr && node->is_table() ? *node->as_table() : toml::table{};
    // The flag is copied along with an inline table and has to be cleared. Otherwise a later
    // remove_table_key on the same name would treat the table as a plain value, and the model
    // would keep a key that the document has dropped.
    table.is_inline(false);
    model.insert_or_assign(name, std::move(table));
}

// Applies one random edit to the document and the same change to the model of its values.
std::string random_edit(Random& random, TomlDocument& document, toml::table& model,
                        std::set<std::string>& touched) {
    // Edits choose from n0 to n7 while documents use n5 at most, so some edits meet a name that
    // does not exist and have to create it or do nothing.
    const std::string name = "n" + std::to_string(pick(random, 8));
    // The name counts as touched even if the edit turns out to change nothing, such as the removal
    // of a missing key. The byte check is then skipped for it, but the comparison of values still
    // covers it.
    touched.insert(name);
    // Matches what the generator writes: plain keys, the dotted table c, a sub-table and a
    // multi-line array, plus one key that is in no generated body.
    const char* const inner_keys[] = {"a", "b", "c", "new", "sub0", "arr"};
    const std::string inner = inner_keys[pick(random, std::size(inner_keys))];
    switch (pick(random, 8)) {
        case 0: {
            const SampleValue value = random_value(random);
            document.set_root_value(name, value.editor());
            value.put(model, name);
            return "set_root_value " + name;
        }
        case 1:
            document.remove_root_key(name);
            model.erase(name);
            return "remove_root_key " + name;
        case 2:
            document.ensure_table(name);
            model_ensure_table(model, name);
            return "ensure_table " + name;
        case 3: {
            const SampleValue value = random_value(random);
            document.set_table_value(name, inner, value.editor());
            // The table is made first, so the lookup on the next line cannot return null, whatever
            // the name held before.
            model_ensure_table(model, name);
            value.put(*model.get(name)->as_table(), inner);
            return "set_table_value " + name + "." + inner;
        }
        case 4: {
            document.remove_table_key(name, inner);
            toml::node* node = model.get(name);
            // Unlike the setter, the removal creates and converts nothing. For n2 = { a = 1, b =
            // "}" }, removing a leaves the inline table whole, because the model treats it as a
            // value.
            if (is_header_table_node(node)) {
                node->as_table()->erase(inner);
            } else if (node != nullptr && node->is_array()) {
                // Under an array of tables the key is removed from every element.
                for (toml::node& element : *node->as_array()) {
                    // Elements of an array written inline, such as [ { z = 1 } ], are passed over
                    // like other plain values.
                    if (is_header_table_node(&element))
                        element.as_table()->erase(inner);
                }
            }
            return "remove_table_key " + name + "." + inner;
        }
        case 5: {
            const SampleTable table = random_table(random, 1);
            document.replace_with_table(name, table.editor());
            model.insert_or_assign(name, table.model());
            return "replace_with_table " + name;
        }
        case 6: {
            std::vector<SampleTable> tables;
            for (std::size_t i = 0, n = pick(random, 3); i < n; ++i) {
                tables.push_back(random_table(random, 1));
            }
            std::vector<TomlTable> editor_tables;
            toml::array array;
            for (const SampleTable& table : tables) {
                editor_tables.push_back(table.editor());
                array.push_back(table.model());
            }
            document.replace_with_tables(name, editor_tables);
            // An empty list removes the key. Storing the empty array instead would mean n2 = [] in
            // the model, a value the output does not have.
            if (tables.empty()) {
                model.erase(name);
            } else {
                model.insert_or_assign(name, std::move(array));
            }
            return "replace_with_tables " + name;
        }
        default: {
            const SampleTable table = random_table(random, 1);
            // In the model this equals replace_with_table. The two differ in the text they keep
            // around the header, which this test cannot see because the name is touched.
            document.refill_table(name, table.editor());
            model.insert_or_assign(name, table.model());
            return "refill_table " + name;
        }
    }
}

// Every edit is made twice, once in the document and once in a model taken from its parsed tree.
// The output must then parse to the model and still contain the untouched blocks.
TEST(TomlRandomEdits, OutputParsesHoldsTheEditsAndKeepsUntouchedEntries) {
    // The fixed seed repeats the same trials on every run, so the trial number in a failure
    // message is enough to find the case again.
    Random random(20240611);
    for (int trial = 0; trial < 1000; ++trial) {
        const Fixture fixture = generate(random);
        Result<TomlDocument> document = TomlDocument::parse(fixture.text);
        ASSERT_TRUE(document.ok()) << "trial " << trial << ": " << document.error() << "\n"
                                   << fixture.text;
        toml::table model = document->tree();

        std::set<std::string> touched;
        std::string edits;
        for (std::size_t i = 0, n = 1 + pick(random, 4); i < n; ++i) {
            edits += random_edit(random, *document, model, touched) + "\n";
        }
        // Built before the checks, with print() rather than to_text(), so that the output can be
        // shown even when to_text() reports an error.
        const std::string context = "trial " + std::to_string(trial) + "\n--- input\n" +
                                    fixture.text + "\n--- edits\n" + edits + "--- output\n" +
                                    document->print();

        const Result<std::string> out = document->to_text();
        ASSERT_TRUE(out.ok()) << out.error() << "\n" << context;
        const Result<TomlDocument> reread = TomlDocument::parse(*out);
        ASSERT_TRUE(reread.ok()) << reread.error() << "\n" << context;
        EXPECT_TRUE(reread->tree() == model) << context;

        std::size_t from = 0;
        for (const Block& block : fixture.blocks) {
            if (touched.count(block.key) > 0)
                continue;
            // Searching from the end of the previous match checks the order as well. It also means
            // that two blocks with equal text, such as two identical [[n4]] elements, need two
            // occurrences in the output.
            const std::size_t found = out->find(block.text, from);
            ASSERT_NE(found, std::string::npos) << "untouched block lost:\n"
                                                << block.text << "\n"
                                                << context;
            from = found + block.text.size();
        }
        // A failed EXPECT does not end the test by itself. Stopping here reports one failing trial
        // with its full context rather than up to a thousand.
        if (HasFailure())
            return;
    }
}

// Rows of an array of tables, for the row edits: every row with its own comments, odd values,
// keys written dotted, and sub-tables of both kinds; other tables and loose comments between
// rows; LF or CRLF.
struct RowFixture {
    std::string parent;                // empty: a top-level array
    std::vector<std::string> rows;     // each row's text, its own comments above it included
    std::vector<std::string> foreign;  // the other blocks, in document order
    std::string text;
};

// Three lines define path with different quoting, and a row may take just one of them. The
// backslashes are escaped for C++ and again for TOML, so the second path reads as C:\data\in.
const char* const kRowBodies[] = {
    "path = '/srv/watch/linux' # watched",
    "path = \"C:\\\\data\\\\in\"",
    "path = '''\nmulti\nline'''",
    "enabled = true",
    "label = \"\"\"\nml \\\"label\\\"\n\"\"\"",
    "n = 1_000",
    "x_dotted.a = 1",
    "# inner comment",
    "events = [\n  'added', # first\n  \"finished\",\n]",
};

// Writes one to five rows. The lines of a row keep the order of the list above, so sub-tables can
// be added after the row's own keys.
RowFixture generate_rows(Random& random) {
    const std::string nl = chance(random, 40) ? "\r\n" : "\n";
    RowFixture fixture;
    fixture.parent = chance(random, 50) ? "t" : "";
    const std::string path = fixture.parent.empty() ? "rows" : fixture.parent + ".rows";
    fixture.text = chance(random, 30) ? "# generated" + nl : "";
    std::string root = lines({"top = 1 # root"}, nl);
    fixture.text += root;
    fixture.foreign.push_back(root);
    if (!fixture.parent.empty()) {
        // The empty first part puts a blank line above the comment. It belongs to the foreign
        // block and must survive with it.
        std::string parent = lines({"", "# the parent", "[t] # note", "x = 'kept'"}, nl);
        fixture.text += parent;
        fixture.foreign.push_back(parent);
    }
    const std::string separators[] = {"", nl, nl + "# loose" + nl + nl};
    for (std::size_t i = 0, n = 1 + pick(random, 5); i < n; ++i) {
        std::vector<std::string> row;
        // The comment above the first row belongs to the array, not to that row.
        if (i == 0) {
            if (chance(random, 50))
                fixture.text += lines({"# the rows"}, nl);
        } else if (chance(random, 50)) {
            row.push_back("# row " + std::to_string(i));
        }
        row.push_back("[[" + path + "]]" + (chance(random, 30) ? " # header" : ""));
        bool has_path = false;
        for (const char* line : kRowBodies) {
            const bool is_path = std::string_view(line).substr(0, 4) == "path";
            // A second path in the same row would be a duplicate key, and the document would not
            // parse.
            if ((!is_path || !has_path) && chance(random, 40)) {
                row.push_back(line);
                has_path = has_path || is_path;
            }
        }
        // Gives a row with no keys, or with a comment last, a closing statement: [[rows]] alone
        // gets z = 0 as the first row. This has to happen before the sub-tables are added, since z
        // would otherwise belong to the last of them.
        if (row.back()[0] == '#' || row.back()[0] == '[')
            row.push_back("z = " + std::to_string(i));
        if (chance(random, 30)) {
            row.push_back("[" + path + ".sub]");
            row.push_back("q = 1");
        }
        if (chance(random, 30)) {
            row.push_back("# rules");
            row.push_back("[[" + path + ".x_rules]]");
            row.push_back("glob = '*.iso'");
            row.push_back("[[" + path + ".x_rules]]");
            row.push_back("glob = \"*.img\"");
        }
        std::string text = lines(row, nl);
        fixture.text += text;
        fixture.rows.push_back(std::move(text));
        fixture.text += separators[pick(random, std::size(separators))];
        // The row number in the name keeps these headers unique. Defining the same table twice
        // would be an error.
        if (chance(random, 20)) {
            std::string other =
                lines({"[other" + std::to_string(i) + "]", "v = " + std::to_string(i)}, nl);
            fixture.text += other;
            fixture.foreign.push_back(std::move(other));
            fixture.text += separators[pick(random, std::size(separators))];
        }
    }
    if (chance(random, 20)) {
        while (!fixture.text.empty() &&
               (fixture.text.back() == '\n' || fixture.text.back() == '\r')) {
            fixture.text.pop_back();
        }
    }
    return fixture;
}

// Returns a reference into the model, not a copy, so row edits change the model directly. The
// array must exist, because the lookups are not checked for null, and the reference is valid until
// the rows key is erased or replaced.
toml::array& model_rows(toml::table& model, const std::string& parent) {
    toml::table& owner = parent.empty() ? model : *model.get(parent)->as_table();
    return *owner.get("rows")->as_array();
}

// Applies one random row edit to the document and the model. `alive` maps the current rows to
// the fixture's rows (none for appended ones); `edited` collects fixture rows whose keys changed.
std::string random_row_edit(Random& random, TomlDocument& document, toml::array& rows,
                            std::vector<std::optional<std::size_t>>& alive,
                            std::set<std::size_t>& edited, TomlRows at) {
    // Reaches the plain keys, the dotted table and the sub-table that rows may have, and one key
    // that no generated row has.
    const char* const keys[] = {"path", "enabled", "label", "n", "x_dotted", "sub", "new_key"};
    const std::string key = keys[pick(random, std::size(keys))];
    const std::size_t row = rows.empty() ? 0 : pick(random, rows.size());
    // With no rows left, appending is the one edit that has a meaning; the row index 0 chosen
    // above is then not used.
    switch (rows.empty() ? 4 : pick(random, 5)) {
        case 0: {
            const SampleValue value = random_value(random);
            document.set_row_value(at, row, key, value.editor());
            value.put(*rows.get(row)->as_table(), key);
            // Stores the number of the fixture row, not its current position. After a swap of two
            // rows, an edit of row 0 marks fixture row 1. Appended rows have no number and are not
            // recorded.
            if (alive[row])
                edited.insert(*alive[row]);
            return "set_row_value " + std::to_string(row) + " " + key;
        }
        case 1:
            document.remove_row_key(at, row, key);
            rows.get(row)->as_table()->erase(key);
            if (alive[row])
                edited.insert(*alive[row]);
            return "remove_row_key " + std::to_string(row) + " " + key;
        case 2: {
            std::vector<std::size_t> gone;
            // Runs from the back so that an erase does not shift the rows still to be visited. The
            // collected indexes therefore all refer to the rows before the edit, in descending
            // order, and the list may be empty.
            for (std::size_t i = rows.size(); i-- > 0;) {
                if (chance(random, 40)) {
                    gone.push_back(i);
                    rows.erase(rows.begin() + static_cast<long>(i));
                    alive.erase(alive.begin() + static_cast<long>(i));
                }
            }
            document.remove_rows(at, gone);
            return "remove_rows " + std::to_string(gone.size());
        }
        case 3: {
            // Holds the old index for each new position: {2, 0, 1} puts the old third row first.
            // The loop below applies the same reading to the model and to alive.
            std::vector<std::size_t> order(rows.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), random);
            document.arrange_rows(at, order);
            toml::array arranged;
            std::vector<std::optional<std::size_t>> moved;
            for (const std::size_t from : order) {
                arranged.push_back(*rows.get(from));
                moved.push_back(alive[from]);
            }
            // Assigns the contents and leaves the array object in its place, so the caller's
            // reference into the model stays valid.
            rows = std::move(arranged);
            alive = std::move(moved);
            return "arrange_rows";
        }
        default: {
            SampleTable table = random_table(random, 0);
            document.append_row(at, table.editor());
            rows.push_back(table.model());
            // Keeps alive as long as the list of rows, so that both can be indexed by the same
            // position.
            alive.push_back(std::nullopt);
            return "append_row";
        }
    }
}

TEST(TomlRandomEdits, RowEditsKeepEveryOtherRowAndTheTextAroundThem) {
    Random random(20261216);
    for (int trial = 0; trial < 1000; ++trial) {
        const RowFixture fixture = generate_rows(random);
        Result<TomlDocument> document = TomlDocument::parse(fixture.text);
        ASSERT_TRUE(document.ok()) << "trial " << trial << ": " << document.error() << "\n"
                                   << fixture.text;
        const TomlRows at{fixture.parent, "rows"};
        // Nested [[...x_rules]] headers must not be counted as rows.
        ASSERT_EQ(document->row_count(at), fixture.rows.size()) << fixture.text;
        toml::table model = document->tree();
        toml::array& rows = model_rows(model, fixture.parent);
        std::vector<std::optional<std::size_t>> alive;
        for (std::size_t i = 0; i < fixture.rows.size(); ++i)
            alive.emplace_back(i);
        std::set<std::size_t> edited;
        std::string edits;
        for (std::size_t i = 0, n = 1 + pick(random, 4); i < n; ++i) {
            edits += random_row_edit(random, *document, rows, alive, edited, at) + "\n";
        }
        const std::string context = "trial " + std::to_string(trial) + "\n--- input\n" +
                                    fixture.text + "\n--- edits\n" + edits + "--- output\n" +
                                    document->print();

        const Result<std::string> out = document->to_text();
        ASSERT_TRUE(out.ok()) << out.error() << "\n" << context;
        const Result<TomlDocument> reread = TomlDocument::parse(*out);
        ASSERT_TRUE(reread.ok()) << reread.error() << "\n" << context;
        // Taken before the erase below, which destroys the array that rows refers to.
        const std::size_t row_total = rows.size();
        if (rows.empty()) {
            // The last row gone takes the array with it.
            toml::table& owner =
                fixture.parent.empty() ? model : *model.get(fixture.parent)->as_table();
            owner.erase("rows");
        }
        EXPECT_TRUE(reread->tree() == model) << context;
        EXPECT_EQ(reread->row_count(at), row_total) << context;

        // Rows that no edit touched keep every byte, their comments included; so do the blocks
        // around the rows, in their order.
        for (const std::optional<std::size_t>& row : alive) {
            if (!row || edited.count(*row) > 0)
                continue;
            // Final line ends are left out of the comparison, because the fixture may have lost
            // them at its end. The search starts at the beginning for every row, since rows may
            // have been reordered.
            std::string text = fixture.rows[*row];
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            EXPECT_NE(out->find(text), std::string::npos) << "row " << *row << " lost\n" << context;
        }
        std::size_t from = 0;
        // Each block is copied so that it can be trimmed. These blocks never move, so the search
        // goes forward and their order is checked too.
        for (std::string block : fixture.foreign) {
            while (!block.empty() && (block.back() == '\n' || block.back() == '\r'))
                block.pop_back();
            const std::size_t found = out->find(block, from);
            ASSERT_NE(found, std::string::npos) << "block lost:\n" << block << "\n" << context;
            from = found + block.size();
        }
        if (HasFailure())
            return;
    }
}

// A replaced value keeps its key, spacing, comment and quoting wherever the new value allows.
TEST(TomlValueStyle, AReplacedValueKeepsItsStyle) {
    struct Case {
        std::string line;
        TomlValue value;
        std::string expected;
    };
    // Quoting is kept where the value allows it: y:\z fits a literal string, but it's contains the
    // single quote that would end it and switches to double quotes. Numbers have no quoting to
    // pass on, so [1, 2] gives a plain ["p"].
    const std::vector<Case> cases = {
        {"a   =  'x' # note\n", TomlValue::string("y:\\z"), "a   =  'y:\\z' # note\n"},
        {"a = 'x'\n", TomlValue::string("it's"), "a = \"it's\"\n"},
        {"a = '''\nx'''\n", TomlValue::string("two\nlines"), "a = '''\ntwo\nlines'''\n"},
        {"a = \"\"\"x\"\"\"\n", TomlValue::string("q\"\\\nz"), "a = \"\"\"q\\\"\\\\\nz\"\"\"\n"},
        {"a = \"x\"\n", TomlValue::string("t\tx"), "a = \"t\\tx\"\n"},
        {"a = 1_000 # n\n", TomlValue::integer(7), "a = 7 # n\n"},
        {"a = [\n  'x', # one\n  \"y\",\n]\n", TomlValue::strings({"p", "q"}),
         "a = [\n  'p', # one\n  \"q\",\n]\n"},
        {"a = ['x', 'y']\n", TomlValue::strings({"p"}), "a = ['p']\n"},
        {"a = [1, 2]\n", TomlValue::strings({"p"}), "a = [\"p\"]\n"},
    };
    for (const Case& c : cases) {
        for (const std::string nl : {"\n", "\r\n"}) {
            std::string in = c.line;
            std::string expected = c.expected;
            // Input and expected text are converted alike, including line breaks inside values, so
            // each case also covers CRLF.
            for (std::string* text : {&in, &expected}) {
                std::string converted;
                for (const char ch : *text)
                    converted += ch == '\n' ? nl : std::string(1, ch);
                *text = converted;
            }
            Result<TomlDocument> document = TomlDocument::parse(in);
            ASSERT_TRUE(document.ok()) << document.error();
            document->set_root_value("a", c.value);
            const Result<std::string> out = document->to_text();
            ASSERT_TRUE(out.ok()) << out.error();
            EXPECT_EQ(*out, expected) << in;
            const Result<TomlDocument> reread = TomlDocument::parse(*out);
            ASSERT_TRUE(reread.ok()) << reread.error();
            SampleValue sample;
            // The pointers are null when the value is of another kind. The fallback of 7 matches
            // the single integer case in the list; a case with another number or a boolean needs a
            // branch of its own.
            if (const std::string* text = c.value.text())
                sample.value = *text;
            else if (const auto* items = c.value.items())
                sample.value = *items;
            else
                sample.value = std::int64_t{7};
            toml::table model;
            sample.put(model, "a");
            // In the CRLF run the text holds two, CRLF, lines, while the model holds a single \n
            // between the words. The check therefore also relies on the parser reading a line
            // break inside a multi-line string as \n.
            EXPECT_TRUE(reread->tree() == model) << *out;
        }
    }
}

}  // namespace
}  // namespace quillet
