// One settings list: its rows and the selection that the editor beside them edits, with the
// operations every list tab shares (select, add, remove, the row an edit goes to).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "settings/shared_rows.hpp"

namespace quillet {

// A view of a list kept in the settings state; it holds references, so it lives no longer than
// the state it was made from.
template <class Row>
class SelectableRows {
  public:
    SelectableRows(SharedRows<Row>& rows, std::optional<std::uint64_t>& selected)
        : rows_(rows), selected_(selected) {}

    // Moves the selection to the row the index names; false (and nothing changes) past the end.
    bool select(std::uint64_t index) {
        if (index >= rows_.size()) {
            return false;
        }
        selected_ = index;
        return true;
    }

    // Appends a new row with its defaults and selects it.
    void add() {
        rows_.emplace_back();
        selected_ = rows_.size() - 1;
    }

    // Nothing without a selection. A selection within the list removes its row; then the
    // selection becomes the row now at its place, or the new last row, or none (a selection past
    // the end is clamped the same way without removing anything).
    void remove_selected() {
        if (!selected_) {
            return;
        }
        if (*selected_ < rows_.size()) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*selected_));
        }
        if (rows_.empty()) {
            selected_.reset();
        } else {
            selected_ = std::min<std::uint64_t>(*selected_, rows_.size() - 1);
        }
    }

    // For a list edited in place, row by row: removes the row the index names (none past the
    // end) and drops the selection, which named a row by its place.
    void remove_at(std::uint64_t index) {
        if (index < rows_.size()) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
        }
        selected_.reset();
    }

    // The row an edit of the selected row goes to; null without a selection or past the end.
    // The row is the list's own from then on (copy on write): the copies that shared it keep it
    // as it was.
    Row* selected_row() { return selected_ ? at(*selected_) : nullptr; }
    // The row an index names, to edit the same way; null past the end (a message of a row
    // removed since).
    Row* at(std::uint64_t index) { return index < rows_.size() ? &rows_.edit(index) : nullptr; }

  private:
    SharedRows<Row>& rows_;
    std::optional<std::uint64_t>& selected_;
};

}  // namespace quillet
