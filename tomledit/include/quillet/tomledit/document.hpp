// TomlDocument: the daemon's configuration text, validated by toml++ and edited in place.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"

namespace quillet {

// A value the editor writes: a string (written escaped), a 64-bit integer, a boolean, or an
// array of strings (written on one line, one blank after each comma).
class TomlValue {
  public:
    static TomlValue string(std::string text) { return TomlValue(std::move(text)); }
    static TomlValue integer(std::int64_t number) { return TomlValue(number); }
    static TomlValue boolean(bool flag) { return TomlValue(Flag{flag}); }
    static TomlValue strings(std::vector<std::string> items) { return TomlValue(std::move(items)); }
    // A value given as TOML source text, written as it stands (the printed document is parsed
    // again before it leaves, so a broken source cannot go out).
    static TomlValue verbatim(std::string source) { return TomlValue(Source{std::move(source)}); }

    // The value as TOML source text, for example "\"a\\\"b\"", "42", "true" or "[\"x\", \"y\"]".
    std::string to_toml() const;

    enum class Kind : std::uint8_t { String, Integer, Boolean, Strings, Verbatim };
    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // The text of a string, the items of an array of strings; null for the other kinds.
    const std::string* text() const { return std::get_if<std::string>(&value_); }
    const std::vector<std::string>* items() const {
        return std::get_if<std::vector<std::string>>(&value_);
    }
    // Whether `node` holds a value of this value's TOML type (any type for a verbatim source).
    bool same_type(const toml::node& node) const;

    bool operator==(const TomlValue&) const = default;

  private:
    struct Flag {
        bool value;
        bool operator==(const Flag&) const = default;
    };
    struct Source {
        std::string text;
        bool operator==(const Source&) const = default;
    };
    using Storage = std::variant<std::string, std::int64_t, Flag, std::vector<std::string>, Source>;
    template <class T>
    explicit TomlValue(T value) : value_(std::move(value)) {}

    Storage value_;
};

// New content for a whole entry: plain keys, printed in the order they were set, then arrays of
// tables, each element printed under its own [[parent.name]] header. An array with no elements
// prints nothing.
class TomlTable {
  public:
    TomlTable& set(std::string key, TomlValue value);
    TomlTable& set_array(std::string key, std::vector<TomlTable> tables);

    const std::vector<std::pair<std::string, TomlValue>>& values() const { return values_; }
    const std::vector<std::pair<std::string, std::vector<TomlTable>>>& arrays() const {
        return arrays_;
    }

  private:
    std::vector<std::pair<std::string, TomlValue>> values_;
    std::vector<std::pair<std::string, std::vector<TomlTable>>> arrays_;
};

// The rows of an array of tables: `[[name]]` at the top level (`table` empty), or
// `[[table.name]]` inside a top-level table. Rows are counted from 0 in document order.
struct TomlRows {
    std::string_view table;
    std::string_view name;
};

// How an entry is written in the text. A path that goes through an array of tables is not
// resolved; the loaders and writers only ask about top-level keys and keys of top-level tables.
enum class TomlKind : std::uint8_t {
    Missing,        // nothing in the document defines it
    Value,          // a plain value: string, number, boolean, date
    InlineArray,    // key = [ ... ], including an array of inline tables
    InlineTable,    // key = { ... }
    StandardTable,  // has its own [name] header
    ImplicitTable,  // only defined through headers below it, such as [name.sub]
    DottedTable,    // defined by dotted keys, such as name.key = 1
    ArrayOfTables,  // [[name]] headers
};

// True for the three kinds of table that are written with headers or dotted keys (not inline).
inline bool is_header_table(TomlKind kind) {
    return kind == TomlKind::StandardTable || kind == TomlKind::ImplicitTable ||
           kind == TomlKind::DottedTable;
}

// The document flow: toml++ validates the whole text, and reads go through its tree (tree()).
// Edits work on our own statement list of that same text, so every statement that no
// edit touches keeps its bytes: comments, blank lines, spacing, quoting, order, CRLF line ends, a
// byte-order mark and a missing final newline. to_text() parses the printed text again and reads
// every written value back, so this layer never hands on a broken document or a changed value.
//
// Ownership: a top-level key owns its statements in the root block (`key = ...`, `key.x = ...`)
// and every header whose path starts with it (`[key]`, `[[key]]`, `[key.sub]`), with the body of
// each such header, wherever they stand in the file. The comment lines directly above a header
// (no blank line between) belong to that header and go when it goes, except above the first
// header of a replaced or refilled entry, where they stay above the new content.
//
// Placement: a new top-level value goes into the root block, after its last key (before the first
// header, never after it); a new key of a table goes after that table's last statement; a
// replaced entry takes the place of its first header (or, when only root-block statements defined
// it, the end of the root block); a new table or array of tables goes at the end of the document.
class TomlDocument {
  public:
    // Parses and validates `text`. The error reads "invalid TOML: {}" with the parser's
    // description and the line and column; source lines are never quoted (they may hold secrets).
    static Result<TomlDocument> parse(std::string_view text);

    TomlDocument(const TomlDocument& other);
    TomlDocument& operator=(const TomlDocument& other);
    TomlDocument(TomlDocument&&) noexcept;
    TomlDocument& operator=(TomlDocument&&) noexcept;
    ~TomlDocument();

    // The values as parse() read them. Edits made since are not reflected here: parse the
    // printed text again to read them.
    const toml::table& tree() const;

    // How a top-level key, or a key of a top-level table, is written now (edits included).
    TomlKind kind(std::string_view key) const;
    TomlKind kind(std::string_view table, std::string_view key) const;

    // The keys directly under a top-level table, each once, in the order they first appear.
    std::vector<std::string> table_key_names(std::string_view table) const;

    // Sets a top-level key: an existing plain value has only its value token replaced (key,
    // spacing, trailing comment and, where the new value allows, string style kept: a literal
    // string stays literal, a multi-line string multi-line, an array of as many strings keeps its
    // layout, comments and the bytes of unchanged elements; a text a style cannot hold is written
    // as a basic string). Anything else the key owns is removed and the key goes to the root block.
    void set_root_value(std::string_view key, const TomlValue& value);

    // Removes a top-level key with everything it owns. Nothing happens when it is missing.
    void remove_root_key(std::string_view key);

    // Makes `name` a table: a standard, implicit or dotted table stays as it is, with its content
    // and comments. An inline table becomes a [name] table holding its keys, each value as it was
    // written. A missing key becomes an empty [name] table at the end; a plain value, an inline
    // array or an array of tables is dropped and an empty [name] table takes its place.
    void ensure_table(std::string_view name);

    // Sets `key` inside the top-level table `table` (made a table first with ensure_table). An
    // existing plain value has its value token replaced in place; otherwise whatever the key owned
    // is removed and `key = value` is appended after the table's last statement.
    void set_table_value(std::string_view table, std::string_view key, const TomlValue& value);

    // Removes `key` and everything under it from the top-level table `table`. A table that only
    // the removed parts defined (such as [table.key] alone) stays, as an empty [table].
    void remove_table_key(std::string_view table, std::string_view key);

    // Replaces the whole entry `key` by a new standard table, at its old place (or at the end when
    // it is missing). Keys and comments inside the old entry are not kept.
    void replace_with_table(std::string_view key, const TomlTable& table);

    // As replace_with_table, with an array of tables. No tables removes the entry.
    void replace_with_tables(std::string_view key, const std::vector<TomlTable>& tables);

    // Empties the standard table `key` and fills it with `table`: its [key] header line and the
    // comments above it stay where they are; everything else the key owned (body keys, comments
    // inside, sub-tables) is dropped. When `key` is not a standard table this is
    // replace_with_table.
    void refill_table(std::string_view key, const TomlTable& table);

    // Value edits inside the rows of an array of tables. A row owns its [[header]], the comment
    // lines directly above it (above the first row they are the array's), its keys, the blank
    // lines after it and every sub-table TOML gives it, also one written after other tables. A
    // comment set apart by blank lines stays between rows, as do those above the next header.

    // How many rows the array has now.
    std::size_t row_count(TomlRows rows) const;

    // Sets `key` in row `row`: an existing plain value has only its value token replaced (key,
    // spacing, trailing comment and, where the new value allows, string style kept); otherwise
    // whatever the key owned in the row is removed and `key = value` goes after the row's last
    // key, before its sub-tables. A row past the end fails the document (to_text() refuses it).
    void set_row_value(TomlRows rows, std::size_t row, std::string_view key,
                       const TomlValue& value);

    // Removes `key` from row `row` with its own line and comment (a sub-table of that name with
    // its comment lines above). Nothing happens when the row does not hold it.
    void remove_row_key(TomlRows rows, std::size_t row, std::string_view key);

    // Removes the rows at `indices` (indices of the rows before this call), each with all it owns;
    // the parent [table] of a nested array stays, empty, when its last row goes.
    void remove_rows(TomlRows rows, std::span<const std::size_t> indices);

    // Puts the rows in a new order: row i of the result is row order[i] of now, with all its
    // bytes (what a moved row owns further down follows it); the places rows take in the text
    // stay. `order` must name every row once; anything else fails the document.
    void arrange_rows(TomlRows rows, std::span<const std::size_t> order);

    // Appends a new row after the last row and all it owns (its plain keys only). Without rows it
    // goes after the last statement of `table`, or at the end of the document.
    void append_row(TomlRows rows, const TomlTable& row);

    // The document as text, without the final check. Untouched documents print byte for byte.
    std::string print() const;

    // The document as text once it parses and reads every written value back; else the error.
    Result<std::string> to_text() const;

  private:
    struct Impl;
    explicit TomlDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The document's top-level table `name`, created when needed: ensure_table above, by its name.
inline void ensure_table(TomlDocument& document, std::string_view name) {
    document.ensure_table(name);
}

// `value` as a TOML integer for `table.key`, or, above 9223372036854775807 (the largest integer
// TOML holds), the message "{table}.{key} is larger than TOML can store".
Result<TomlValue> number_value(std::string_view table, std::string_view key, std::uint64_t value);

// Sets `table.key` to the integer `value`. A value above 9223372036854775807, the largest integer
// TOML holds, fails with "{table}.{key} is larger than TOML can store" and changes nothing.
Result<void> write_number_key(TomlDocument& document, std::string_view table, std::string_view key,
                              std::uint64_t value);

// The string elements of an array, in order; elements of other types are skipped.
std::vector<std::string> array_strings(const toml::array& array);

// The keys of a top-level table in document order (TomlDocument::table_key_names).
inline std::vector<std::string> table_key_names(const TomlDocument& document,
                                                std::string_view table) {
    return document.table_key_names(table);
}

}  // namespace quillet
