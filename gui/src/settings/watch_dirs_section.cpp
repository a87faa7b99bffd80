// The AutoAdd tab's document section: loader, checks, writer, list edits and status texts.
#include "settings/watch_dirs_section.hpp"

#include <algorithm>
#include <limits>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/row_list.hpp"

namespace quillet {
namespace {

constexpr std::string_view kKnownKeys[] = {"path",       "enabled",    "label",   "save_path",
                                           "add_paused", "on_success", "move_to", "min_free_bytes"};
constexpr std::string_view kOnSuccessNames[] = {"delete", "keep", "move"};

std::size_t field_index(WatchDirField field) {
    return std::min<std::size_t>(static_cast<std::size_t>(field), 4);
}

std::string string_of(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    const toml::value<std::string>* text = node != nullptr ? node->as_string() : nullptr;
    return text != nullptr ? text->get() : std::string();
}

bool flag_of(const toml::table& table, std::string_view key, bool fallback) {
    const toml::node* node = table.get(key);
    const toml::value<bool>* flag = node != nullptr ? node->as_boolean() : nullptr;
    return flag != nullptr ? flag->get() : fallback;
}

WatchDirRow load_row(const toml::table& table) {
    WatchDirRow row;
    set_watch_dir_field(row, WatchDirField::Path, string_of(table, "path"));
    set_watch_dir_field(row, WatchDirField::Label, string_of(table, "label"));
    set_watch_dir_field(row, WatchDirField::SavePath, string_of(table, "save_path"));
    set_watch_dir_field(row, WatchDirField::MoveTo, string_of(table, "move_to"));
    if (const toml::node* node = table.get("min_free_bytes")) {
        if (const toml::value<std::int64_t>* number = node->as_integer();
            number != nullptr && number->get() >= 1) {
            set_watch_dir_field(row, WatchDirField::MinFreeBytes, std::to_string(number->get()));
        }
    }
    row.enabled = flag_of(table, "enabled", true);
    row.add_paused = flag_of(table, "add_paused", false);
    if (const toml::node* node = table.get("on_success")) {
        const toml::value<std::string>* name = node->as_string();
        const auto* known = name != nullptr ? std::find(std::begin(kOnSuccessNames),
                                                        std::end(kOnSuccessNames), name->get())
                                            : std::end(kOnSuccessNames);
        if (known != std::end(kOnSuccessNames)) {
            row.on_success = static_cast<OnSuccess>(known - std::begin(kOnSuccessNames));
        } else {
            row.kept_on_success = KeptValue::of(*node);
        }
    }
    row.kept = kept_keys(table, kKnownKeys);
    return row;
}

// A signed 64-bit whole number: an optional sign and ASCII digits.
std::optional<std::int64_t> parse_signed(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(value);
    }
    return static_cast<std::int64_t>(value);
}

std::string row_message(std::size_t number, std::string_view text) {
    return "AutoAdd row " + std::to_string(number) + ": " + std::string(text);
}

Result<std::vector<WatchDirRow>> load_for_section(const toml::table& document) {
    return load_watch_dirs(document);
}

}  // namespace

const DocumentSection& watch_dirs_document_section() {
    static constexpr SettingsSection kTabs[] = {SettingsSection::AutoAdd};
    static const DocumentSection section =
        make_document_section<&SettingsState::watch_dirs, &SettingsState::watch_dirs_loaded,
                              load_for_section, write_autoadd>("autoadd", kTabs);
    return section;
}

Result<std::vector<WatchDirRow>> load_watch_dirs(const toml::table& document) {
    std::vector<WatchDirRow> rows;
    const toml::node* entry = document.get("autoadd");
    if (entry == nullptr) {
        return rows;
    }
    if (!is_array_of_header_tables(*entry)) {
        return fail("autoadd must be an array of tables");
    }
    for (const toml::node& table : *entry->as_array()) {
        rows.push_back(load_row(*table.as_table()));
    }
    return rows;
}

Result<std::vector<WatchDirRow>> load_watch_dirs(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    return load_watch_dirs(document->tree());
}

Result<void> check_watch_dirs(const std::vector<WatchDirRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const WatchDirRow& row = rows[i];
        const std::size_t number = i + 1;
        const std::string_view path =
            trim_whitespace(watch_dir_field_text(row, WatchDirField::Path));
        if (path.empty()) {
            return fail(row_message(number, "watch path must not be empty"));
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (trim_whitespace(watch_dir_field_text(rows[j], WatchDirField::Path)) == path) {
                return fail(row_message(number, "duplicate watch path"));
            }
        }
        const std::string_view threshold =
            trim_whitespace(watch_dir_field_text(row, WatchDirField::MinFreeBytes));
        if (!threshold.empty()) {
            const std::optional<std::int64_t> value = parse_signed(threshold);
            if (!value) {
                return fail(row_message(number, "free-space threshold must be a whole number"));
            }
            if (*value < 0) {
                return fail(row_message(number, "free-space threshold must not be negative"));
            }
        }
        if (row.on_success == OnSuccess::Move && !row.kept_on_success) {
            const std::string_view move_to =
                trim_whitespace(watch_dir_field_text(row, WatchDirField::MoveTo));
            if (move_to.empty()) {
                return fail(row_message(number, "Move needs a destination"));
            }
            if (move_to == path) {
                return fail(
                    row_message(number, "Move destination must differ from the watch path"));
            }
        }
    }
    return {};
}

Result<void> write_autoadd(const std::vector<WatchDirRow>& rows, TomlDocument& document) {
    if (Result<void> checked = check_watch_dirs(rows); !checked.ok()) {
        return checked;
    }
    std::vector<TomlTable> tables;
    tables.reserve(rows.size());
    for (const WatchDirRow& row : rows) {
        const auto trimmed = [&row](WatchDirField field) {
            return std::string(trim_whitespace(watch_dir_field_text(row, field)));
        };
        TomlTable table;
        table.set("path", TomlValue::string(trimmed(WatchDirField::Path)));
        table.set("enabled", TomlValue::boolean(row.enabled));
        if (const std::string label = trimmed(WatchDirField::Label); !label.empty()) {
            table.set("label", TomlValue::string(label));
        }
        if (const std::string save_path = trimmed(WatchDirField::SavePath); !save_path.empty()) {
            table.set("save_path", TomlValue::string(save_path));
        }
        if (row.add_paused) {
            table.set("add_paused", TomlValue::boolean(true));
        }
        if (row.kept_on_success) {
            table.set("on_success", TomlValue::verbatim(row.kept_on_success->source));
            // A value this client does not know may use the destination: it stays when typed.
            if (const std::string move_to = trimmed(WatchDirField::MoveTo); !move_to.empty()) {
                table.set("move_to", TomlValue::string(move_to));
            }
        } else {
            table.set("on_success",
                      TomlValue::string(std::string(kOnSuccessNames[std::min<std::size_t>(
                          static_cast<std::size_t>(row.on_success), 2)])));
            if (row.on_success == OnSuccess::Move) {
                table.set("move_to", TomlValue::string(trimmed(WatchDirField::MoveTo)));
            }
        }
        const std::string threshold = trimmed(WatchDirField::MinFreeBytes);
        if (const std::optional<std::int64_t> value = parse_signed(threshold);
            value && *value >= 1) {
            table.set("min_free_bytes", TomlValue::integer(*value));
        }
        add_kept_keys(table, row.kept);
        tables.push_back(std::move(table));
    }
    document.replace_with_tables("autoadd", tables);
    return {};
}

void add_watch_dir(std::vector<WatchDirRow>& rows, std::optional<std::uint64_t>& selected) {
    RowList(rows, selected).add();
}

void remove_selected_watch_dir(std::vector<WatchDirRow>& rows,
                               std::optional<std::uint64_t>& selected) {
    RowList(rows, selected).remove_selected();
}

void set_watch_dir_field(WatchDirRow& row, WatchDirField field, std::string text) {
    row.texts[field_index(field)] = std::move(text);
}

const std::string& watch_dir_field_text(const WatchDirRow& row, WatchDirField field) {
    return row.texts[field_index(field)];
}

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
    return found != status.end() ? &*found : nullptr;
}

}  // namespace quillet
