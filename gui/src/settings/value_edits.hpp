// Value-level writes of the settings forms: a save changes, inside a table or a row of an array
// of tables, only the keys whose written value the user's edit changed.
//
// Policy: a writer states, for the edited form and for the form as the stored document loads,
// every key it manages with the value it would write (or none when it leaves the key out). A key
// whose two values agree keeps its bytes, whatever spelling, quoting or comment it has; one whose
// values differ is replaced in place, added after its table's last key, or removed with its line.
// In a table or row that the edit changed, a key the form writes that the document lacks, or
// holds with another type (read as the key's default), is written too; a table or row that the
// edit did not change is never touched. A form text that does not read as a value (a loaded
// number out of range) stands as a verbatim value that no valid edit equals. Rows are matched to
// the document by the index they were loaded from: unedited rows keep every byte, removed rows go
// with their comments, new rows follow the last row, and the document's row order follows the
// form's.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/shared_rows.hpp"

namespace quillet {

// One key a writer manages, with the value it writes; none when the key is left out.
struct KeyWrite {
    std::string_view key;
    std::optional<TomlValue> value;

    bool operator==(const KeyWrite&) const = default;
};
using KeyWrites = std::vector<KeyWrite>;

// Adds `key` with its value (none: the key is left out). Out of line on purpose: where GCC 12
// inlines a temporary KeyWrite holding a flag or a number into the list, it warns that the rest of
// the value's storage may be used uninitialized (-Wmaybe-uninitialized), which it never is.
void add_key(KeyWrites& keys, std::string_view key, std::optional<TomlValue> value);

// Writes into the top-level table `table` (the root table when empty) the keys whose value
// differs between `edited` and `loaded`, which list the same keys in the same order. `current`
// is that table as the document holds it, or null.
void write_changed_keys(TomlDocument& document, std::string_view table, const KeyWrites& edited,
                        const KeyWrites& loaded, const toml::table* current);

// One row of the edited list: the index of the document row it was loaded from (none for a new
// row), and its keys.
struct RowWrite {
    std::optional<std::size_t> origin;
    KeyWrites keys;
};

// Writes the edited rows into the array `rows`, whose document rows load as `loaded` (one entry
// per row, in document order) and are held as `current` (null when the array is missing). A row
// whose origin is out of range, or repeats an earlier row's, is written as a new row.
Result<void> write_rows(TomlDocument& document, TomlRows rows, const std::vector<RowWrite>& edited,
                        const std::vector<KeyWrites>& loaded, const toml::array* current);

// The table `key` of `table`, or null.
const toml::table* table_in(const toml::table& table, std::string_view key);
// The array `key` of `table`, or null.
const toml::array* array_in(const toml::table* table, std::string_view key);

// The array of tables `rows` as the document holds it (`rows.table` empty: a top-level array),
// or null.
const toml::array* rows_in(const TomlDocument& document, TomlRows rows);

// Writes a list of the form into the array `rows`: `keys(row)` gives the KeyWrites of one row,
// for the edited rows (each with its origin) and for the rows as the document loads them
// (`loaded`, in document order).
template <class EditedRows, class LoadedRows, class Keys>
Result<void> write_row_list(TomlDocument& document, TomlRows rows, const EditedRows& edited,
                            const LoadedRows& loaded, Keys keys) {
    std::vector<KeyWrites> loaded_keys;
    loaded_keys.reserve(loaded.size());
    for (const auto& row : loaded) {
        loaded_keys.push_back(keys(row));
    }
    std::vector<RowWrite> edited_rows;
    edited_rows.reserve(edited.size());
    for (const auto& row : edited) {
        edited_rows.push_back({row.origin, keys(row)});
    }
    return write_rows(document, rows, edited_rows, loaded_keys, rows_in(document, rows));
}

// The origins a list takes after a save: every row is now the document row at its own index
// (a row already there is left as it is, so a list shared with another copy stays shared).
template <class Row>
void number_rows(SharedRows<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].origin != i) {
            rows.edit(i).origin = i;
        }
    }
}

}  // namespace quillet
