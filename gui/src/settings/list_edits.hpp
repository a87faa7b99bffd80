// The list edits that every settings list shares: append a row and select it, remove the
// selected row and keep the selection inside the list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillet {

template <class Row>
void add_selected_row(std::vector<Row>& rows, std::optional<std::uint64_t>& selected) {
    rows.emplace_back();
    selected = rows.size() - 1;
}

// Nothing without a selection. A selection within the list removes its row; then the selection
// becomes the row now at its place, or the new last row, or none (a selection past the end is
// clamped the same way without removing anything).
template <class Row>
void remove_selected_row(std::vector<Row>& rows, std::optional<std::uint64_t>& selected) {
    if (!selected) {
        return;
    }
    if (*selected < rows.size()) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*selected));
    }
    if (rows.empty()) {
        selected.reset();
    } else {
        selected = std::min<std::uint64_t>(*selected, rows.size() - 1);
    }
}

}  // namespace quillet
