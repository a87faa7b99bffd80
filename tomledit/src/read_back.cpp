// Reading the written values back out of the printed document, by the line each one starts on.
#include "read_back.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quillet::tomledit {
namespace {

// Equality of two values as the reader gives them; a NaN equals a NaN.
bool same_node(const toml::node& a, const toml::node& b) {
    // Types are compared first because the as_ casts below give null for a mismatched type and are
    // dereferenced unchecked. It also makes an integer 1 differ from a float 1.0.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
        case toml::node_type::table: {
            const toml::table& x = *a.as_table();
            const toml::table& y = *b.as_table();
            // With equal sizes, finding each key of x in y proves the key sets match; without this
            // test, extra keys in y would go unnoticed. Key order plays no part.
            if (x.size() != y.size())
                return false;
            for (const auto& [key, value] : x) {
                const toml::node* other = y.get(key.str());
                if (other == nullptr || !same_node(value, *other))
                    return false;
            }
            return true;
        }
        case toml::node_type::array: {
            const toml::array& x = *a.as_array();
            const toml::array& y = *b.as_array();
            if (x.size() != y.size())
                return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!same_node(*x.get(i), *y.get(i)))
                    return false;
            }
            return true;
        }
        case toml::node_type::floating_point: {
            const double x = a.as_floating_point()->get();
            const double y = b.as_floating_point()->get();
            // A plain == would report a NaN as changed, since NaN never equals itself.
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case toml::node_type::string:
            return *a.as_string() == *b.as_string();
        case toml::node_type::integer:
            return *a.as_integer() == *b.as_integer();
        case toml::node_type::boolean:
            return *a.as_boolean() == *b.as_boolean();
        case toml::node_type::date:
            return *a.as_date() == *b.as_date();
        case toml::node_type::time:
            return *a.as_time() == *b.as_time();
        case toml::node_type::date_time:
            return *a.as_date_time() == *b.as_date_time();
        default:
            return false;
    }
}

// Tries the kinds with a direct comparison first and parses only what is left over. A node of the
// wrong type gives a null cast and so reads as different.
bool reads_as(const toml::node& node, const TomlValue& value) {
    if (const std::string* text = value.text()) {
        const toml::value<std::string>* read = node.as_string();
        return read != nullptr && read->get() == *text;
    }
    if (const std::vector<std::string>* items = value.items()) {
        const toml::array* read = node.as_array();
        // The size test also keeps read->get(i) in range in the loop below.
        if (read == nullptr || read->size() != items->size())
            return false;
        for (std::size_t i = 0; i < items->size(); ++i) {
            const toml::value<std::string>* item = read->get(i)->as_string();
            if (item == nullptr || item->get() != (*items)[i])
                return false;
        }
        return true;
    }
    if (value.kind() == TomlValue::Kind::Integer) {
        const toml::value<std::int64_t>* read = node.as_integer();
        // Compares decimal spellings, so 42 matches only if to_toml() gives "42"; a form such as
        // "+42" or "4_2" would count as changed.
        return read != nullptr && std::to_string(read->get()) == value.to_toml();
    }
    if (value.kind() == TomlValue::Kind::Boolean) {
        const toml::value<bool>* read = node.as_boolean();
        return read != nullptr && (read->get() ? "true" : "false") == value.to_toml();
    }
    // A value given as source text reads as that text reads on its own.
    try {
        // Parsing both sides makes the comparison one of values, not spelling: source text 0x10
        // matches a node holding 16.
        const toml::table alone = toml::parse("v = " + value.to_toml() + "\n");
        const toml::node* expected = alone.get("v");
        return expected != nullptr && same_node(node, *expected);
    } catch (const toml::parse_error&) {
        return false;
    }
}

// One record per written statement: its index, the line it starts on, and the best candidate node
// so far. The depth starts at the maximum so that the first candidate found is accepted. The node
// is borrowed from the tree, which must outlive the record.
struct Wanted {
    std::size_t statement = 0;
    std::uint32_t line = 0;
    const toml::node* node = nullptr;
    int depth = std::numeric_limits<int>::max();
};

// Every node that starts on a wanted line is a candidate; the value of the key/value that starts
// there is the outermost one (an array's elements and an inline table's keys lie deeper), and the
// tables that dotted keys open on that line are not values.
void collect(const toml::node& node, int depth, std::vector<Wanted>& wanted) {
    const toml::table* table = node.as_table();
    if (table == nullptr || table->is_inline()) {
        const std::uint32_t line = node.source().begin.line;
        // The binary search needs the records in ascending line order, which first_changed_value
        // gets by adding them in statement order.
        const auto it =
            std::lower_bound(wanted.begin(), wanted.end(), line,
                             [](const Wanted& w, std::uint32_t l) { return w.line < l; });
        // For a top-level "a = [1, 2]", the array arrives at depth 1 and is taken; its elements
        // arrive at depth 2 on the same line and are turned down.
        if (it != wanted.end() && it->line == line && depth < it->depth) {
            it->node = &node;
            it->depth = depth;
        }
    }
    // Descends into tables that were themselves passed over, since the values under headers and
    // dotted keys are reached only through them.
    if (table != nullptr) {
        for (const auto& [key, value] : *table)
            collect(value, depth + 1, wanted);
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& element : *array)
            collect(element, depth + 1, wanted);
    }
}

// Joins the key parts in [from, to) with dots, quoting where needed, so parts a and "b c" give
// a."b c". Parts past kKeptParts are not stored in head, so a deeper key is shortened.
std::string joined(const Statement& s, std::uint32_t from, std::uint32_t to) {
    std::string out;
    for (std::uint32_t i = from; i < to && i < kKeptParts; ++i) {
        if (!out.empty())
            out += '.';
        out += render_key_part(s.head[i]);
    }
    return out;
}

// Where a key/value stands, for the message: its table and key, or its array, row and key.
std::string where(std::span<const Statement> statements, std::size_t index) {
    const Statement& s = statements[index];
    // The first section parts of head come from the enclosing header and the rest from the key
    // itself, which is why one array serves both halves of the message.
    const std::uint32_t section = s.section_depth();
    const std::string key = joined(s, section, s.depth);
    if (section == 0)
        return key;
    // Ends one past the nearest header above, or at 0 if there is none. With the header at index 3
    // and the key/value at 5, it stops at 4.
    std::size_t header = index;
    while (header > 0 && !statements[header - 1].is_header())
        --header;
    if (header == 0 || statements[header - 1].kind != Statement::Kind::ArrayHeader)
        return joined(s, 0, section) + "." + key;
    const Statement& row = statements[header - 1];
    // Counts the array headers of the same name from the top through this one, so rows are
    // numbered from 1.
    std::size_t number = 0;
    for (std::size_t i = 0; i < header; ++i) {
        const Statement& other = statements[i];
        // Equal depth is required as well as equal parts, or [[a.b]] would be counted as a row of
        // [[a]]. The min keeps the comparison inside the stored parts.
        if (other.kind == Statement::Kind::ArrayHeader && other.depth == row.depth &&
            std::equal(other.head, other.head + std::min(row.depth, kKeptParts), row.head)) {
            ++number;
        }
    }
    return joined(s, 0, section) + " row " + std::to_string(number) + ", " + key;
}

}  // namespace

std::optional<std::string> first_changed_value(const toml::table& tree,
                                               std::span<const Statement> statements,
                                               std::span<const TomlValue> values) {
    std::vector<Wanted> wanted;
    // Lines count from 1, as toml++ counts them in source positions.
    std::uint32_t line = 1;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const Statement& s = statements[i];
        if (s.written != 0)
            wanted.push_back({i, line});
        line += static_cast<std::uint32_t>(std::count(s.text.begin(), s.text.end(), '\n'));
    }
    if (wanted.empty())
        return std::nullopt;
    collect(tree, 0, wanted);
    for (const Wanted& w : wanted) {
        const Statement& s = statements[w.statement];
        // The order matters: the bound is checked before values is indexed, and the null test
        // before the node is dereferenced. A null node means that no value was found starting on
        // that line.
        if (s.written > values.size() || w.node == nullptr ||
            !reads_as(*w.node, values[s.written - 1])) {
            return where(statements, w.statement);
        }
    }
    return std::nullopt;
}

}  // namespace quillet::tomledit
