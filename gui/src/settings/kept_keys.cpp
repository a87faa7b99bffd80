// Loaded values a form keeps as they were, and TOML source text of loaded values.
#include "settings/kept_keys.hpp"

#include <algorithm>
#include <sstream>

#include "quillet/tomledit/strings.hpp"

namespace quillet {
namespace {

// Turns parsed toml++ nodes back into TOML source text, so that a value the form cannot offer can
// be shown and written back. toml_source does the work by recursion: it lays out tables and arrays
// inline, quotes strings and unusual keys itself and leaves the other values to the toml++
// formatter. kept_value_of pairs that source with the text to show, and is_array_of_header_tables
// tells [[name]] rows from inline arrays.
bool is_bare_key(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

std::string key_source(std::string_view key) {
    return is_bare_key(key) ? std::string(key) : tomledit::render_basic_string(key);
}

}  // namespace

std::string toml_source(const toml::node& node) {
    if (const toml::table* table = node.as_table()) {
        // `first` also records whether the table was empty: no entries give "{}", while one entry
        // a = 1 gives "{ a = 1 }".
        std::string out = "{";
        bool first = true;
        for (const auto& [key, value] : *table) {
            out += first ? " " : ", ";
            first = false;
            out += key_source(key.str()) + " = " + toml_source(value);
        }
        return out + (first ? "}" : " }");
    }
    if (const toml::array* array = node.as_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < array->size(); ++i) {
            out += (i > 0 ? ", " : "") + toml_source(*array->get(i));
        }
        return out + "]";
    }
    if (const toml::value<std::string>* text = node.as_string()) {
        return tomledit::render_basic_string(text->get());
    }
    std::ostringstream out;
    node.visit([&out](const auto& value) { out << toml::toml_formatter{value}; });
    return out.str();
}

KeptValue kept_value_of(const toml::node& value) {
    std::string source = toml_source(value);
    if (const toml::value<std::string>* text = value.as_string()) {
        return {text->get(), std::move(source)};
    }
    // Copied before `source` is moved: for a value that is not a string, both members hold the
    // same text.
    std::string shown = source;
    return {std::move(shown), std::move(source)};
}

bool is_array_of_header_tables(const toml::node& node) {
    const toml::array* array = node.as_array();
    // The empty case needs its own test, because std::all_of is true for an empty range.
    if (array == nullptr || array->empty()) {
        return false;
    }
    return std::all_of(array->begin(), array->end(), [](const toml::node& element) {
        const toml::table* table = element.as_table();
        return table != nullptr && !table->is_inline();
    });
}

}  // namespace quillet
