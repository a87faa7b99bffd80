// Reading what a form keeps from the document: loaded values of a choice the form does not offer,
// the TOML source text of loaded values, and the rows of an array of tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "settings/kept_value.hpp"

namespace quillet {

// `value` as kept: a string's own text shown, its TOML source text written back.
KeptValue kept_value_of(const toml::node& value);

// `node` as TOML source text: a value as written by toml++, arrays and tables inline.
std::string toml_source(const toml::node& node);

// Whether `node` is an array of tables written with [[name]] headers (an inline array, even an
// empty one or one of inline tables, is not).
bool is_array_of_header_tables(const toml::node& node);

// The rows of the array of tables `key` (none when the document has no such key), each read by
// `load_row` and numbered with its place in the document, which a save edits it at.
template <class Row, class LoadRow>
Result<std::vector<Row>> load_header_rows(const toml::table& document, std::string_view key,
                                          LoadRow load_row) {
    std::vector<Row> rows;
    const toml::node* entry = document.get(key);
    if (entry == nullptr) {
        return rows;
    }
    if (!is_array_of_header_tables(*entry)) {
        return fail(std::string(key) + " must be an array of tables");
    }
    for (const toml::node& table : *entry->as_array()) {
        rows.push_back(load_row(*table.as_table()));
        rows.back().origin = rows.size() - 1;
    }
    return rows;
}

}  // namespace quillet
