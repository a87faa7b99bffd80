// Value-level writes: only the keys and rows a form's edit changed reach the document.
#include "settings/value_edits.hpp"

#include <algorithm>

namespace quillet {
namespace {

// Applies the key changes of one table or row through `set` and `remove`.
template <class Set, class Remove>
void write_keys(const KeyWrites& edited, const KeyWrites& loaded, const toml::table* current,
                Set set, Remove remove) {
    // The lists are compared by position, so edited[i] and loaded[i] must describe the same key.
    // Entries past the shorter list are neither compared nor written.
    const std::size_t count = std::min(edited.size(), loaded.size());
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
        changed = changed || edited[i].value != loaded[i].value;
    }
    // Leaving here matters because the second loop also fills in keys the document lacks. Without
    // this exit, saving an untouched row would add its default values to the file.
    if (!changed) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const KeyWrite& write = edited[i];
        if (write.value != loaded[i].value) {
            // A value that turned into none means the key is now left out. Changing on_success
            // from move to keep, for instance, makes move_to none, and its line is removed.
            if (write.value) {
                set(write.key, *write.value);
            } else {
                remove(write.key);
            }
            continue;
        }
        // An unchanged key that the document lacks, or holds with another type (which the form
        // read as its default): the edited table carries the form's value for it.
        const toml::node* node = current != nullptr ? current->get(write.key) : nullptr;
        // If the file has enabled = "yes", the form loads the flag as true. Once another key of
        // that row is edited, the string fails same_type against the boolean and enabled = true is
        // written over it.
        if (write.value && (node == nullptr || !write.value->same_type(*node))) {
            set(write.key, *write.value);
        }
    }
}

}  // namespace

// An entry of another type gives null just as a missing one does, so callers need a single check.
// The pointer refers into the given tree and is not a copy.
const toml::table* table_in(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    return node != nullptr ? node->as_table() : nullptr;
}

// Taking a pointer lets the result of table_in be passed straight on: a missing table, a missing
// key and an entry that is no array all end as null.
const toml::array* array_in(const toml::table* table, std::string_view key) {
    const toml::node* node = table != nullptr ? table->get(key) : nullptr;
    return node != nullptr ? node->as_array() : nullptr;
}

const toml::array* rows_in(const TomlDocument& document, TomlRows rows) {
    const toml::table* table =
        rows.table.empty() ? &document.tree() : table_in(document.tree(), rows.table);
    return array_in(table, rows.name);
}

// The list stores the key as a view, so its characters must outlive the list. String literals meet
// this.
void add_key(KeyWrites& keys, std::string_view key, std::optional<TomlValue> value) {
    keys.push_back({key, std::move(value)});
}

void write_changed_keys(TomlDocument& document, std::string_view table, const KeyWrites& edited,
                        const KeyWrites& loaded, const toml::table* current) {
    if (table.empty()) {
        write_keys(
            edited, loaded, current,
            [&](std::string_view key, const TomlValue& value) {
                document.set_root_value(key, value);
            },
            [&](std::string_view key) { document.remove_root_key(key); });
        return;
    }
    write_keys(
        edited, loaded, current,
        [&](std::string_view key, const TomlValue& value) {
            document.set_table_value(table, key, value);
        },
        [&](std::string_view key) { document.remove_table_key(table, key); });
}

Result<void> write_rows(TomlDocument& document, TomlRows rows, const std::vector<RowWrite>& edited,
                        const std::vector<KeyWrites>& loaded, const toml::array* current) {
    std::size_t count = loaded.size();
    // The origin has to equal the position as well, so a pure reordering or a new row (an empty
    // origin never equals j) counts as a change even when the key values agree.
    const bool unchanged = edited.size() == count && [&] {
        for (std::size_t j = 0; j < count; ++j) {
            if (edited[j].origin != j || edited[j].keys != loaded[j]) {
                return false;
            }
        }
        return true;
    }();
    if (unchanged) {
        return {};
    }
    // The steps below address document rows by loaded index, which holds only if the document
    // counts as many [[rows]] as were loaded. A mismatch that is not an inline array fails before
    // the document is changed.
    if (document.row_count(rows) != count) {
        // Rows written as an inline array of tables: an edit writes them all as [[rows]].
        const TomlKind kind =
            rows.table.empty() ? document.kind(rows.name) : document.kind(rows.table, rows.name);
        if (kind != TomlKind::InlineArray) {
            return fail("the configuration's " + std::string(rows.name) +
                        " entries could not be matched to the form; reload and try again");
        }
        if (rows.table.empty()) {
            document.remove_root_key(rows.name);
        } else {
            document.remove_table_key(rows.table, rows.name);
        }
        // With a count of zero no origin passes the range test below, so each edited row is
        // appended with its full set of keys.
        count = 0;
    }
    std::vector<std::optional<std::size_t>> origin(edited.size());
    std::vector<bool> used(count, false);
    for (std::size_t j = 0; j < edited.size(); ++j) {
        // The first row to claim an origin keeps it. If a row was copied and both carry origin 0,
        // the first edits document row 0 and the second is appended as new.
        if (const std::optional<std::size_t> o = edited[j].origin; o && *o < count && !used[*o]) {
            origin[j] = o;
            used[*o] = true;
        }
    }
    // Value edits first, while every document row is still at its loaded index.
    for (std::size_t j = 0; j < edited.size(); ++j) {
        if (!origin[j]) {
            continue;
        }
        const std::size_t row = *origin[j];
        const toml::node* node = current != nullptr ? current->get(row) : nullptr;
        write_keys(
            edited[j].keys, loaded[row], node != nullptr ? node->as_table() : nullptr,
            [&](std::string_view key, const TomlValue& value) {
                document.set_row_value(rows, row, key, value);
            },
            [&](std::string_view key) { document.remove_row_key(rows, row, key); });
    }
    // Removal closes the gaps, so rank maps a loaded index to its index afterwards. Loaded rows A,
    // B, C edited to C, new, A give gone = {1}, rank[0] = 0, rank[2] = 1 and survivors = 2.
    std::vector<std::size_t> gone;
    std::vector<std::size_t> rank(count, 0);
    std::size_t survivors = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (used[i]) {
            rank[i] = survivors++;
        } else {
            gone.push_back(i);
        }
    }
    if (!gone.empty()) {
        document.remove_rows(rows, gone);
    }
    // An empty inline array (`feed = []`) cannot stand beside [[header]] rows: it gives way.
    const bool adding = std::any_of(origin.begin(), origin.end(),
                                    [](const std::optional<std::size_t>& o) { return !o; });
    if (adding && count == 0) {
        if (rows.table.empty() && document.kind(rows.name) == TomlKind::InlineArray) {
            document.remove_root_key(rows.name);
        } else if (!rows.table.empty() &&
                   document.kind(rows.table, rows.name) == TomlKind::InlineArray) {
            document.remove_table_key(rows.table, rows.name);
        }
    }
    // New rows follow the last row; then the rows take the form's order.
    std::vector<std::size_t> order(edited.size());
    std::size_t added = 0;
    bool moved = false;
    // order[j] is the present document index of the row that belongs at position j. In the example
    // above C gives 1, the new row 2 and A 0, so arrange_rows receives {1, 2, 0}.
    for (std::size_t j = 0; j < edited.size(); ++j) {
        if (origin[j]) {
            order[j] = rank[*origin[j]];
        } else {
            TomlTable table;
            for (const KeyWrite& write : edited[j].keys) {
                if (write.value) {
                    table.set(std::string(write.key), *write.value);
                }
            }
            document.append_row(rows, table);
            // New rows are appended in form order, so they take consecutive indices after the
            // survivors.
            order[j] = survivors + added++;
        }
        moved = moved || order[j] != j;
    }
    // Removing rows or adding them at the end leaves order as 0, 1, 2 and so on, and then nothing
    // needs rearranging.
    if (moved) {
        document.arrange_rows(rows, order);
    }
    return {};
}

}  // namespace quillet
