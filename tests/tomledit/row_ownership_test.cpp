// Row operations on generated documents whose rows have sub-tables and nested arrays written
// after other tables: after every remove, reorder and append, toml++ reads every row with exactly
// its own data, every other table as it was, and the text of untouched parts is still there.
#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillet/tomledit/document.hpp"
#include "seeded_random.hpp"

namespace quillet {
namespace {

// Each part ends with nl, and every newline inside a part becomes nl too, so the multi-line
// strings and arrays of kRowBodies follow the document's line ends. With "\r\n", the part "a\nb"
// gives "a\r\nb\r\n".
std::string lines(const std::vector<std::string>& parts, const std::string& nl) {
    std::string out;
    for (const std::string& part : parts) {
        for (const char c : part) {
            if (c == '\n')
                out += nl;
            else
                out += c;
        }
        out += nl;
    }
    return out;
}

// Strips the whole run of trailing line ends, not just one. The last piece of a document may have
// lost its line end, so the text checks compare pieces in this shortened form.
std::string without_final_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A generated document and what it is made of.
struct Generated {
    std::string text;
    std::string parent;         // empty: the rows are a top-level array
    std::string path;           // "rows" or "t.rows"
    std::string array_comment;  // the array's heading, set apart from the first row, or empty
    std::vector<std::vector<std::string>> segments;  // per row: its pieces of text, main one first
    std::vector<std::string> foreign;                // every other table, in document order
};

// Lines of a row's body, one entry per key even where its value spans several lines. The first
// three entries define the same key, and TOML rejects a key defined twice, so generate puts at
// most one of them in a row.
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

Generated generate(Random& random) {
    Generated g;
    const std::string nl = chance(random, 40) ? "\r\n" : "\n";
    // With kind 2 there is no [t] header: t exists through headers such as [[t.rows]] or
    // [t.other0] alone, and must still be there once its last row is gone.
    const std::size_t parent_kind = pick(random, 3);  // none, [t], or t defined by its headers
    g.parent = parent_kind == 0 ? "" : "t";
    g.path = g.parent.empty() ? "rows" : "t.rows";
    // The text so far ends with a line end, so a leading nl makes a blank line. "# loose"
    // therefore has blank lines on both sides and sits directly on no header. The empty separator
    // puts the next header right under the previous piece.
    const std::string separators[] = {"", nl, nl + nl, nl + "# loose" + nl + nl};
    const auto separator = [&] { g.text += separators[pick(random, std::size(separators))]; };
    // Text added through here is also recorded, in document order. run_document later searches for
    // the blocks in that same order, so text that edits must leave alone has to go through this
    // lambda.
    const auto foreign = [&](std::string text) {
        g.text += text;
        g.foreign.push_back(std::move(text));
    };
    std::size_t others = 0;
    // The counter keeps the names unique, as TOML does not allow a table to be defined twice. It
    // moves on before v is written, so the first table is other0 with v = 1. A table inside t sits
    // beside the rows array in the same parent.
    const auto other_table = [&] {
        const std::string name = "other" + std::to_string(others++);
        const bool inside = !g.parent.empty() && chance(random, 40);
        foreign(lines({"[" + (inside ? "t." + name : name) + "]", "v = " + std::to_string(others)},
                      nl));
        separator();
    };

    if (chance(random, 10))
        g.text += "\xEF\xBB\xBF";
    if (chance(random, 30))
        g.text += "# generated" + nl + nl;
    // A root key has to come before the first header, or it would belong to the table above it.
    foreign(lines({"top = 1 # root"}, nl));
    if (parent_kind == 1)
        foreign(lines({"", "[t] # the parent", "x = 'kept'"}, nl));
    separator();
    if (chance(random, 20))
        other_table();

    for (std::size_t i = 0, n = 1 + pick(random, 5); i < n; ++i) {
        const std::string id = std::to_string(i);
        std::vector<std::string> main;
        // The blank line after the heading is what sets it apart from "# row 0", which stands
        // directly on the first header. The heading should stay above whichever row is first,
        // while "# row 0" goes with its row.
        if (i == 0 && chance(random, 50)) {
            g.array_comment = "# Watch directories";
            g.text += nl + g.array_comment + nl + nl;
        }
        if (chance(random, 50)) {
            main.push_back("# row " + id);  // the row's own, directly on its header
        }
        main.push_back("[[" + g.path + "]]" + (chance(random, 30) ? " # header" : ""));
        bool has_path = false;
        // Once has_path is set, the remaining path lines are skipped. Entries keep the order of
        // kRowBodies, so "# inner comment" can end up as the last line chosen.
        for (const char* line : kRowBodies) {
            const bool is_path = std::string_view(line).substr(0, 4) == "path";
            if ((!is_path || !has_path) && chance(random, 40)) {
                main.push_back(line);
                has_path = has_path || is_path;
            }
        }
        // Gives the row a key when its body is empty or ends with a comment. Without one, a
        // trailing "# inner comment" could stand directly on the next header and read as that
        // table's comment.
        if (main.back()[0] == '#' || main.back()[0] == '[')
            main.push_back("z = " + id);
        const bool has_sub = chance(random, 30);
        // A header below the array's name belongs to the latest [[...]] element above it.
        // [rows.sub] is thus part of this row, and so are the late pieces below even with other
        // tables in between.
        if (has_sub) {
            main.push_back("[" + g.path + ".sub]");
            main.push_back("q = 1");
        }
        const bool has_rules = chance(random, 30);
        if (has_rules) {
            main.push_back("# rules");
            main.push_back("[[" + g.path + ".x_rules]]");
            main.push_back("glob = '*.iso'");
            main.push_back("[[" + g.path + ".x_rules]]");
            main.push_back("glob = \"*.img\"");
        }
        // The first segment holds the row's comment, header, body, sub-table and first rules as
        // one block, so the later search for it also proves that these parts stayed together.
        std::vector<std::string> segments{lines(main, nl)};
        g.text += segments.back();
        separator();

        // Pieces of this row written after other tables: a sub-table, a nested array (new, or
        // one the row began), a table inside the row's sub-table.
        bool late = false;
        bool deep = false;
        // Up to three rounds. The first one starts with another table, so no late piece follows
        // the main segment directly. A round that ends in continue drops its piece, comment
        // included, but the other table it wrote stays in the document.
        for (std::size_t round = 0, rounds = pick(random, 4); round < rounds; ++round) {
            if (round == 0 || chance(random, 70))
                other_table();
            std::vector<std::string> piece;
            if (chance(random, 40))
                piece.push_back("# late piece of row " + id);
            switch (pick(random, 4)) {
                case 0:
                    // [rows.late] may appear once per row, as a second header would define the
                    // same table again. The same holds for the deep table below, while the [[...]]
                    // cases can repeat because each header adds an element.
                    if (late)
                        continue;
                    late = true;
                    piece.push_back("[" + g.path + ".late]");
                    piece.push_back("w = " + id);
                    break;
                case 1:
                    piece.push_back("[[" + g.path + ".x_late]]");
                    piece.push_back("k = '" + id + "'");
                    break;
                case 2:
                    if (!has_sub || deep)
                        continue;
                    deep = true;
                    piece.push_back("[" + g.path + ".sub.deep]");
                    piece.push_back("d = " + id);
                    break;
                default:
                    // This case extends the array begun in the main segment, so its third and
                    // later elements are written apart from the first two.
                    if (!has_rules)
                        continue;
                    piece.push_back("[[" + g.path + ".x_rules]]");
                    piece.push_back("glob = 'late " + id + "'");
            }
            segments.push_back(lines(piece, nl));
            g.text += segments.back();
            separator();
        }
        g.segments.push_back(std::move(segments));
    }
    if (chance(random, 30))
        other_table();
    // The recorded segments and foreign blocks keep their line ends even when the text loses its
    // last one, which is why the searches in run_document strip them first.
    if (chance(random, 20))
        g.text = without_final_line_end(std::move(g.text));
    return g;
}

// What toml++ should read: the document's other tables as they were, and the rows of the model.
toml::table expected_tree(const toml::table& original, const Generated& g,
                          const std::vector<toml::table>& rows) {
    // Works on a copy of the whole original tree and replaces just the rows entry, so every other
    // key and table must compare equal to its state before the edits.
    toml::table tree = original;
    toml::table& owner = g.parent.empty() ? tree : *tree.get(g.parent)->as_table();
    if (rows.empty()) {
        // The last row gone takes the array with it, but never its parent table.
        owner.erase("rows");
        return tree;
    }
    toml::array array;
    for (const toml::table& row : rows)
        array.push_back(row);
    owner.insert_or_assign("rows", std::move(array));
    return tree;
}

// Gives null when the parent or the array is absent, which is a normal outcome once all rows are
// removed. The pointer refers into the given tree and must not outlive it.
const toml::array* rows_in(const toml::table& tree, const std::string& parent) {
    const toml::table* owner = parent.empty() ? &tree : tree[parent].as_table();
    return owner != nullptr ? (*owner)["rows"].as_array() : nullptr;
}

std::string print_node(const toml::node& node) {
    std::ostringstream out;
    node.visit([&out](const auto& value) { out << value; });
    return out.str();
}

// The comment lines in the comments and blank lines directly above the first row's header.
std::vector<std::string> comments_above_first_row(const std::string& text,
                                                  const std::string& path) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline splits at "\n" and leaves the "\r" of a CRLF line behind. Without this step a
        // blank line would not be empty and no comment would equal its expected text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        all.push_back(line);
    }
    const std::string header = "[[" + path + "]]";
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A prefix match, so "[[rows]] # header" counts as well. The closing brackets are part of
        // the prefix, which keeps out "[[rows.x_late]]".
        if (all[i].rfind(header, 0) != 0)
            continue;
        std::vector<std::string> comments;
        // Climbs until a line that is neither blank nor a comment. The result runs from the header
        // upwards and holds the blank lines as empty strings, which is fine for a search by value.
        while (i > 0 && (all[i - 1].empty() || all[i - 1][0] == '#'))
            comments.push_back(all[--i]);
        return comments;
    }
    return {};
}

// The line end the text uses.
std::string nl_of(const std::string& text) {
    return text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
}

// Yields a row with at least one key: if neither path nor enabled was drawn, n is added. The
// quotes inside the path value make the printed text depend on correct escaping.
toml::table random_row(Random& random) {
    toml::table row;
    if (chance(random, 70))
        row.insert("path", "/srv/new \"one\"");
    if (chance(random, 50))
        row.insert("enabled", chance(random, 50));
    if (row.empty() || chance(random, 30))
        row.insert("n", static_cast<std::int64_t>(pick(random, 1000)));
    return row;
}

// Builds the editor's form of a row from the same data the model keeps. Whatever is neither string
// nor boolean is taken to be an integer, so a new value type in random_row needs a branch here
// too.
TomlTable editor_row(const toml::table& row) {
    TomlTable table;
    for (const auto& [key, value] : row) {
        if (const auto* text = value.as_string())
            table.set(std::string(key.str()), TomlValue::string(text->get()));
        else if (const auto* flag = value.as_boolean())
            table.set(std::string(key.str()), TomlValue::boolean(flag->get()));
        else
            table.set(std::string(key.str()), TomlValue::integer(value.as_integer()->get()));
    }
    return table;
}

// Shared by all documents of the test. A document adds at most one failure, because run_document
// returns at the first, and the description kept is that of the first failing document.
struct Tally {
    std::size_t documents = 0;
    std::size_t crlf = 0;
    std::size_t operations = 0;
    std::size_t refused = 0;     // the printed text does not parse, or the edit failed
    std::size_t wrong_data = 0;  // a row or another table reads differently
    std::size_t text_lost = 0;   // an untouched piece of text or the array's comment went missing
    std::string first_failure;

    std::size_t failures() const { return refused + wrong_data + text_lost; }
};

// One document, edited with `operations` random row operations, each checked at once. Returns at
// the first failure, which it counts and describes.
void run_document(Random& random, Tally& tally) {
    const Generated g = generate(random);
    ++tally.documents;
    tally.crlf += g.text.find("\r\n") != std::string::npos ? 1 : 0;
    Result<TomlDocument> document = TomlDocument::parse(g.text);
    ASSERT_TRUE(document.ok()) << document.error() << "\n" << g.text;
    const TomlRows at{g.parent, "rows"};
    // A copy taken before any edit. It is the reference for everything outside the rows, and
    // loaded points into it.
    const toml::table original = document->tree();
    const toml::array* loaded = rows_in(original, g.parent);
    ASSERT_NE(loaded, nullptr) << g.text;
    // Ties row i of the parsed document to g.segments[i]; the alive indices below rely on this
    // match.
    ASSERT_EQ(document->row_count(at), g.segments.size()) << g.text;

    // The model: the data each row should have, in current order. Every operation below is applied
    // both to the document and to this list, and the two are then compared.
    std::vector<toml::table> rows;
    for (const toml::node& row : *loaded)
        rows.push_back(*row.as_table());
    // Which generated row each row now is (none for an appended one), and whether its keys
    // were edited.
    std::vector<std::optional<std::size_t>> alive;
    for (std::size_t i = 0; i < rows.size(); ++i)
        alive.emplace_back(i);
    // Indexed by generated row, not by current position. If row 0 of three is removed, alive is
    // {1, 2}, and editing position 0 marks edited[1].
    std::vector<bool> edited(rows.size(), false);
    bool array_comment = !g.array_comment.empty();

    std::string log;
    for (std::size_t step = 0, steps = 1 + pick(random, 5); step < steps; ++step) {
        // The other operations need an existing row, so an empty array always gets an append.
        // Otherwise 0 to 2 append, 3 to 5 remove, 6 to 8 reorder and 9 edits a key.
        const std::size_t kind = rows.empty() ? 2 : pick(random, 10);
        if (kind < 3) {  // append
            const toml::table row = random_row(random);
            document->append_row(at, editor_row(row));
            rows.push_back(row);
            alive.emplace_back();
            log += "append_row\n";
        } else if (kind < 6) {  // remove some rows, now and then all of them
            std::vector<std::size_t> gone;
            const bool all = chance(random, 15);
            for (std::size_t i = rows.size(); i-- > 0;) {
                if (all || chance(random, 40))
                    gone.push_back(i);
            }
            if (gone.empty())
                gone.push_back(pick(random, rows.size()));
            // The indices were gathered from the back, and remove_rows is given them in ascending
            // order. All of them refer to positions before the removal.
            std::sort(gone.begin(), gone.end());
            document->remove_rows(at, gone);
            // Erasing from the back keeps the smaller indices valid. With gone = {0, 2} and four
            // rows, 2 goes first and then 0, leaving the old rows 1 and 3.
            for (std::size_t k = gone.size(); k-- > 0;) {
                rows.erase(rows.begin() + static_cast<long>(gone[k]));
                alive.erase(alive.begin() + static_cast<long>(gone[k]));
            }
            log += "remove_rows";
            for (const std::size_t i : gone)
                log += " " + std::to_string(i);
            log += "\n";
        } else if (kind < 9) {  // reorder
            // order[i] is the old position of the row that ends up at i: {2, 0, 1} puts the old
            // row 2 first. Rows and alive are permuted together so that both still describe the
            // same row.
            std::vector<std::size_t> order(rows.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), random);
            document->arrange_rows(at, order);
            std::vector<toml::table> arranged;
            std::vector<std::optional<std::size_t>> moved;
            for (const std::size_t from : order) {
                arranged.push_back(rows[from]);
                moved.push_back(alive[from]);
            }
            rows = std::move(arranged);
            alive = std::move(moved);
            log += "arrange_rows";
            for (const std::size_t i : order)
                log += " " + std::to_string(i);
            log += "\n";
        } else {  // a key of one row, which may own a sub-table written after other tables
            // Several of these keys can name a sub-table or nested array with pieces in distant
            // places, and all of them must go when the key is replaced or removed. new_key is
            // absent until it is set.
            const char* const keys[] = {"path",   "label",   "sub",    "late",
                                        "x_late", "x_rules", "new_key"};
            const std::string key = keys[pick(random, std::size(keys))];
            const std::size_t row = pick(random, rows.size());
            if (chance(random, 50)) {
                // The value starts with a newline on purpose of the check: TOML drops a newline
                // that directly follows the opening quotes of a multi-line string, so a careless
                // spelling would read back shorter.
                document->set_row_value(at, row, key, TomlValue::string("\nset " + key));
                rows[row].insert_or_assign(key, "\nset " + key);
                log += "set_row_value " + std::to_string(row) + " " + key + "\n";
            } else {
                // The key may be missing from the row. The model's erase then changes nothing, so
                // the document has to read the same as before too.
                document->remove_row_key(at, row, key);
                rows[row].erase(key);
                log += "remove_row_key " + std::to_string(row) + " " + key + "\n";
            }
            // An appended row has no generated text to compare. For an edited one the search for
            // its pieces is skipped from now on, while its data is still checked in full.
            if (alive[row])
                edited[*alive[row]] = true;
        }
        ++tally.operations;
        // The heading goes with the last row and does not return: after removing all rows and
        // appending a new one, it must still be absent.
        if (rows.empty())
            array_comment = false;

        // Counts the failure and, for the first one overall, stores the input, the operations so
        // far and the output. Callers return its void result, which also ends run_document.
        const auto failed = [&](std::size_t& count, const std::string& what) {
            ++count;
            if (tally.first_failure.empty()) {
                tally.first_failure = what + "\n--- input\n" + g.text + "\n--- operations\n" + log +
                                      "--- output\n" + document->print();
            }
        };
        const Result<std::string> out = document->to_text();
        if (!out.ok())
            return failed(tally.refused, out.error());
        const Result<TomlDocument> reread = TomlDocument::parse(*out);
        if (!reread.ok())
            return failed(tally.refused, reread.error());

        // Row by row: each row reads exactly its own data.
        const toml::array* now = rows_in(reread->tree(), g.parent);
        // A missing array counts as zero rows, the expected state after the last one is removed.
        const std::size_t count = now != nullptr ? now->size() : 0;
        if (count != rows.size()) {
            return failed(tally.wrong_data, std::to_string(count) + " rows read, " +
                                                std::to_string(rows.size()) + " expected");
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const toml::table* row = now->get(i)->as_table();
            if (row == nullptr || !(*row == rows[i])) {
                return failed(tally.wrong_data, "row " + std::to_string(i) + " reads " +
                                                    print_node(*now->get(i)) + "\nexpected " +
                                                    print_node(rows[i]));
            }
        }
        // The rows already match here, so a difference lies in the tables around them or, with no
        // rows left, in an empty array that was not removed.
        if (!(reread->tree() == expected_tree(original, g, rows)))
            return failed(tally.wrong_data, "the tables around the rows changed");

        // The text: the other tables in their order, every piece of an untouched row, no
        // comment of a removed row, and the array's heading above the first row while there
        // are rows.
        std::size_t from = 0;
        // Each search starts where the previous block ended, so a block that moved ahead of its
        // predecessor is not found. A 14-character block found at 40 makes the next search start
        // at 54.
        for (const std::string& block : g.foreign) {
            const std::string kept = without_final_line_end(block);
            const std::size_t found = out->find(kept, from);
            if (found == std::string::npos)
                return failed(tally.text_lost, "lost or moved:\n" + block);
            from = found + kept.size();
        }
        for (const std::optional<std::size_t>& row : alive) {
            if (!row || edited[*row])
                continue;
            // Pieces are searched for one by one in the whole text, as a reorder may change where
            // they stand.
            for (const std::string& piece : g.segments[*row]) {
                if (out->find(without_final_line_end(piece)) == std::string::npos)
                    return failed(tally.text_lost,
                                  "piece of row " + std::to_string(*row) + " lost:\n" + piece);
            }
        }
        for (std::size_t row = 0; row < g.segments.size(); ++row) {
            const bool kept = std::find(alive.begin(), alive.end(), row) != alive.end();
            // The line end makes this match a whole comment. "# late piece of row 1" does not
            // contain "# row 1", so late comments are not covered by this check.
            const std::string own = "# row " + std::to_string(row) + nl_of(*out);
            if (!kept && out->find(own) != std::string::npos)
                return failed(tally.text_lost,
                              "the comment of removed row " + std::to_string(row) + " stayed");
        }
        if (!g.array_comment.empty()) {
            const std::vector<std::string> above = comments_above_first_row(*out, g.path);
            const bool above_first =
                std::find(above.begin(), above.end(), g.array_comment) != above.end();
            const bool anywhere = out->find(g.array_comment) != std::string::npos;
            // While the array has kept at least one row throughout, the heading must be above the
            // first header; after it was once emptied, the heading must be nowhere in the text.
            if (array_comment != above_first || array_comment != anywhere) {
                return failed(tally.text_lost, array_comment
                                                   ? "the array's heading left the first row"
                                                   : "the array's heading outlived its rows");
            }
        }
    }
}

TEST(TomlRowOwnership, GeneratedDocumentsKeepEveryRowsDataWithThatRow) {
    // One seeded generator runs through all trials, so a document depends on every draw before it.
    // Any added or removed draw changes all the documents that follow.
    Random random(46046);
    Tally tally;
    for (int trial = 0; trial < 3000; ++trial) {
        run_document(random, tally);
        // A failed ASSERT inside run_document leaves just that function, so the loop has to stop
        // here itself.
        if (HasFatalFailure())
            return;
    }
    // Guards the generator: if CRLF documents became rare, the line-end handling would pass almost
    // untested. With 3000 documents, more than 750 must use CRLF.
    EXPECT_GT(tally.crlf, tally.documents / 4);
    EXPECT_EQ(tally.failures(), 0u)
        << tally.documents << " documents, " << tally.operations << " operations: " << tally.refused
        << " refused, " << tally.wrong_data << " with data in the wrong row, " << tally.text_lost
        << " losing text\nfirst failure: " << tally.first_failure;
    std::printf("[ figures  ] %zu documents (%zu CRLF), %zu row operations, %zu failures\n",
                tally.documents, tally.crlf, tally.operations, tally.failures());
}

}  // namespace
}  // namespace quillet
