// Keys of a loaded array-of-tables entry that a settings form does not hold. A row remembers them
// so that writing the row back keeps what a newer daemon or the user put there.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "quillet/tomledit/document.hpp"

namespace quillet {

// One key of a loaded table with its value as TOML source text (tables written inline).
struct KeptKey {
    std::string key;
    std::string source;

    bool operator==(const KeptKey&) const = default;
};

// A loaded value of a choice the form offers (an `on_success`, a hook `event`) that is none of its
// choices: an unknown name, or a value of another TOML type. It is written back exactly as loaded
// until the user picks a choice, and shown beside the choices meanwhile.
struct KeptValue {
    std::string shown;   // a string's own text, else the value's TOML source text
    std::string source;  // the value as TOML source text

    static KeptValue of(const toml::node& value);
    bool operator==(const KeptValue&) const = default;
};

// The keys of `table` that are not among `known`, in key order (their meaning, not their text,
// is kept).
std::vector<KeptKey> kept_keys(const toml::table& table, std::span<const std::string_view> known);
// Appends the kept keys to a table being written.
void add_kept_keys(TomlTable& table, const std::vector<KeptKey>& kept);

// `node` as TOML source text: a value as written by toml++, arrays and tables inline.
std::string toml_source(const toml::node& node);

// Whether `node` is an array of tables written with [[name]] headers (an inline array, even an
// empty one or one of inline tables, is not).
bool is_array_of_header_tables(const toml::node& node);

}  // namespace quillet
