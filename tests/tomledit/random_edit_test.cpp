// Random edits of generated documents: the output parses, holds exactly the edited values, and
// every entry that no edit touched keeps its text byte for byte.
#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "quillet/tomledit/document.hpp"

namespace quillet {
namespace {

using Random = std::mt19937;

std::size_t pick(Random& random, std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}
bool chance(Random& random, int percent) {
    return static_cast<int>(pick(random, 100)) < percent;
}

// One piece of source text and the top-level key it belongs to.
struct Block {
    std::string key;
    std::string text;
};

// A generated document: root-block pieces, then header blocks scattered in random order.
struct Fixture {
    std::vector<Block> blocks;
    std::string text;
};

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

const char* const kBodyLines[] = {
    "a = 1",   "b = \"x\" # note", "# inner comment", "arr = [\n  1, # c\n  2\n]",
    "c.d = 2", "'quoted key' = 3",
};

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

std::vector<std::string> random_body(Random& random) {
    std::vector<std::string> body;
    for (const char* line : kBodyLines) {
        if (chance(random, 45))
            body.push_back(line);
    }
    std::shuffle(body.begin(), body.end(), random);
    // A block ends with a statement, so that text inserted after it never splits it.
    if (body.empty() || body.back()[0] == '#')
        body.push_back("z = 0");
    return body;
}

Fixture generate(Random& random) {
    const std::string nl = chance(random, 30) ? "\r\n" : "\n";
    std::vector<Block> root;
    std::vector<Block> headers;
    const std::size_t entries = 2 + pick(random, 5);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = "n" + std::to_string(i);
        const std::string comment = chance(random, 40) ? "# about " + name + "\n" : "";
        switch (pick(random, 5)) {
            case 0:  // a plain or inline value in the root block
                root.push_back({name, lines({comment + name + " = " +
                                             kRootValues[pick(random, std::size(kRootValues))]},
                                            nl)});
                break;
            case 1:  // a dotted table in the root block, sometimes with sub-tables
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
                for (std::size_t s = 0, n = pick(random, 3); s < n; ++s) {
                    std::vector<std::string> sub = random_body(random);
                    sub.insert(sub.begin(), "[" + name + ".sub" + std::to_string(s) + "]");
                    headers.push_back({name, lines(sub, nl)});
                }
                break;
            }
            default: {  // an array of tables, or a table defined only through its sub-tables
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
    std::shuffle(root.begin(), root.end(), random);
    std::shuffle(headers.begin(), headers.end(), random);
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
            fixture.blocks.push_back(std::move(block));
        }
    }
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

bool is_header_table_node(const toml::node* node) {
    return node != nullptr && node->is_table() && !node->as_table()->is_inline();
}

void model_ensure_table(toml::table& model, const std::string& name) {
    toml::node* node = model.get(name);
    if (is_header_table_node(node))
        return;
    // An inline table keeps its keys; anything else is replaced by an empty table.
    toml::table table = node != nullptr && node->is_table() ? *node->as_table() : toml::table{};
    table.is_inline(false);
    model.insert_or_assign(name, std::move(table));
}

// Applies one random edit to the document and the same change to the model of its values.
std::string random_edit(Random& random, TomlDocument& document, toml::table& model,
                        std::set<std::string>& touched) {
    const std::string name = "n" + std::to_string(pick(random, 8));
    touched.insert(name);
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
            model_ensure_table(model, name);
            value.put(*model.get(name)->as_table(), inner);
            return "set_table_value " + name + "." + inner;
        }
        case 4: {
            document.remove_table_key(name, inner);
            toml::node* node = model.get(name);
            if (is_header_table_node(node)) {
                node->as_table()->erase(inner);
            } else if (node != nullptr && node->is_array()) {
                // Under an array of tables the key is removed from every element.
                for (toml::node& element : *node->as_array()) {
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
            if (tables.empty()) {
                model.erase(name);
            } else {
                model.insert_or_assign(name, std::move(array));
            }
            return "replace_with_tables " + name;
        }
        default: {
            const SampleTable table = random_table(random, 1);
            document.refill_table(name, table.editor());
            model.insert_or_assign(name, table.model());
            return "refill_table " + name;
        }
    }
}

TEST(TomlRandomEdits, OutputParsesHoldsTheEditsAndKeepsUntouchedEntries) {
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
            const std::size_t found = out->find(block.text, from);
            ASSERT_NE(found, std::string::npos) << "untouched block lost:\n"
                                                << block.text << "\n"
                                                << context;
            from = found + block.text.size();
        }
        if (HasFailure())
            return;
    }
}

}  // namespace
}  // namespace quillet
