// The AutoAdd tab's form: the row edits and the texts of the daemon's scan status.
#include "settings/watch_dirs_form.hpp"

#include <algorithm>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Gives access to the five texts of a watch directory row and turns fields, choices and scan
// records into the words shown for them. Setter and getter share one clamped index, so a selector
// past the last field reads and writes the same slot. Texts are stored as typed, and the status
// lookup trims the path itself before comparing.
std::size_t field_index(WatchDirField field) {
    return std::min<std::size_t>(static_cast<std::size_t>(field), 4);
}

}  // namespace

void set_watch_dir_field(WatchDirRow& row, WatchDirField field, std::string text) {
    row.texts[field_index(field)] = std::move(text);
}

const std::string& watch_dir_field_text(const WatchDirRow& row, WatchDirField field) {
    return row.texts[field_index(field)];
}

// The writer prefers a kept value over on_success, so without the reset the user's pick would
// never reach the document.
void set_watch_dir_on_success(WatchDirRow& row, OnSuccess value) {
    row.on_success = value;
    row.kept_on_success.reset();
}

std::string_view watch_dir_field_caption(WatchDirField field) {
    switch (field) {
        case WatchDirField::Path:
            return tr("Watch path");
        case WatchDirField::Label:
            return tr("Label");
        case WatchDirField::SavePath:
            return tr("Save path");
        case WatchDirField::MoveTo:
            return tr("Move to");
        // Takes the same selectors that field_index clamps to the last slot, so caption and text
        // stay paired.
        default:
            return tr("Defer below free bytes (0 = off)");
    }
}

std::string_view on_success_label(OnSuccess value) {
    switch (value) {
        case OnSuccess::Delete:
            return tr("Delete");
        case OnSuccess::Keep:
            return tr("Keep");
        default:
            return tr("Move");
    }
}

std::string watch_dir_scan_text(const WatchDirStatusRow& status) {
    const std::pair<std::uint32_t, std::string_view> counters[] = {
        {status.added, "added"},     {status.duplicates, "duplicate"}, {status.pending, "pending"},
        {status.invalid, "invalid"}, {status.deferred, "deferred"},
    };
    // Counters at zero are skipped: 3 added and 1 invalid give "3 added · 1 invalid".
    std::string text;
    for (const auto& [count, name] : counters) {
        if (count != 0) {
            text += text.empty() ? "" : " \u00b7 ";
            text += std::to_string(count) + " " + std::string(name);
        }
    }
    return text.empty() ? "idle" : text;
}

const WatchDirStatusRow* find_watch_dir_status(const std::vector<WatchDirStatusRow>& status,
                                               const WatchDirRow& row) {
    const std::string_view path = trim_whitespace(watch_dir_field_text(row, WatchDirField::Path));
    const auto found = std::find_if(status.begin(), status.end(),
                                    [path](const WatchDirStatusRow& s) { return s.path == path; });
    // The result points into the caller's vector and is valid only until that vector changes.
    return found != status.end() ? &*found : nullptr;
}

}  // namespace quillet
