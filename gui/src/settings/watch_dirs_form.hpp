// The AutoAdd tab's form: one row per watch directory, its edits and the texts the tab shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/client/daemon_rows.hpp"
#include "settings/kept_value.hpp"
#include "settings/settings_fields.hpp"

namespace quillet {

struct WatchDirRow {
    std::array<std::string, 5> texts;  // indexed by WatchDirField, as typed
    bool enabled = true;
    bool add_paused = false;
    OnSuccess on_success = OnSuccess::Delete;
    // A loaded on_success this client does not know ("Keep", a newer daemon's value, a number):
    // written back exactly as it was until the user picks a choice, so it never becomes "delete".
    std::optional<KeptValue> kept_on_success;
    // The document row it was loaded from; none for a row added since. A save edits that row.
    std::optional<std::size_t> origin;

    bool operator==(const WatchDirRow&) const = default;
};

// Any selector past MinFreeBytes sets the threshold.
void set_watch_dir_field(WatchDirRow& row, WatchDirField field, std::string text);
const std::string& watch_dir_field_text(const WatchDirRow& row, WatchDirField field);
// Picks a choice: a kept unknown value gives way to it.
void set_watch_dir_on_success(WatchDirRow& row, OnSuccess value);

std::string_view watch_dir_field_caption(WatchDirField field);  // translated
std::string_view on_success_label(OnSuccess value);             // translated
// The counters of one directory's last scans, or "idle".
std::string watch_dir_scan_text(const WatchDirStatusRow& status);
// The status record of a row, matched by the trimmed path; null when there is none.
const WatchDirStatusRow* find_watch_dir_status(const std::vector<WatchDirStatusRow>& status,
                                               const WatchDirRow& row);

}  // namespace quillet
