// The AutoAdd tab's document section: the `autoadd` rows' loader, checks and writer.
#include "settings/watch_dirs_section.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "quillet/base/white_space.hpp"
#include "settings/kept_keys.hpp"
#include "settings/section_table.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

// Moves watch directory rows between the `autoadd` tables of a TOML document and the form. Loading
// runs load_row on each table. Saving first checks the form's rows, then loads the document's own
// rows again and turns both lists into key writes through row_keys, so only differences are
// written. Because one function describes both sides, a row nobody edited compares equal whatever
// its spelling in the file.
constexpr std::string_view kOnSuccessNames[] = {"delete", "keep", "move"};

// Absent, of another type and stored as "" all come back empty. For label and save_path, row_keys
// then treats empty as a key to leave out.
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
        // Zero, negative and non-integer thresholds load as a blank field. For min_free_bytes = 0
        // both sides then yield no value, so the line stays in the file until a threshold is
        // typed.
        if (const toml::value<std::int64_t>* number = node->as_integer();
            number != nullptr && number->get() >= 1) {
            set_watch_dir_field(row, WatchDirField::MinFreeBytes, std::to_string(number->get()));
        }
    }
    row.enabled = flag_of(table, "enabled", true);
    row.add_paused = flag_of(table, "add_paused", false);
    if (const toml::node* node = table.get("on_success")) {
        const toml::value<std::string>* name = node->as_string();
        // The match is exact and case-sensitive. A value that is not a string takes the end
        // iterator too, and so is kept like an unknown name.
        const auto* known = name != nullptr ? std::find(std::begin(kOnSuccessNames),
                                                        std::end(kOnSuccessNames), name->get())
                                            : std::end(kOnSuccessNames);
        if (known != std::end(kOnSuccessNames)) {
            // The position in kOnSuccessNames becomes the enum value, and row_keys indexes the
            // array the other way, so the names must stay in the order of OnSuccess.
            row.on_success = static_cast<OnSuccess>(known - std::begin(kOnSuccessNames));
        } else {
            row.kept_on_success = kept_value_of(*node);
        }
    }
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
    // The magnitude is gathered unsigned, and a negative number may reach one further than a
    // positive one: 9223372036854775808 is accepted only after a minus sign.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. At the positive limit, 922337203685477580 may
        // still take the digit 7, since (limit - 7) / 10 equals it, but for 8 the quotient is one
        // less and the text is rejected.
        if (value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        // The lowest value is returned directly because its magnitude has no positive signed
        // counterpart to negate.
        return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(value);
    }
    return static_cast<std::int64_t>(value);
}

std::string row_message(std::size_t number, std::string_view text) {
    return "AutoAdd row " + std::to_string(number) + ": " + std::string(text);
}

// load_watch_dirs is overloaded; this gives the section template a single function to name.
Result<std::vector<WatchDirRow>> load_for_section(const toml::table& document) {
    return load_watch_dirs(document);
}

// The keys a row writes, in the order a new row lists them; none for a key left out.
KeyWrites row_keys(const WatchDirRow& row) {
    const auto trimmed = [&row](WatchDirField field) {
        return std::string(trim_whitespace(watch_dir_field_text(row, field)));
    };
    const auto text_if_set = [](std::string text) {
        return text.empty() ? std::nullopt : std::optional(TomlValue::string(std::move(text)));
    };
    KeyWrites keys;
    keys.reserve(8);
    keys.push_back({"path", TomlValue::string(trimmed(WatchDirField::Path))});
    // This flag is written in either state, while add_paused is written only when set. Clearing a
    // loaded add_paused = true therefore removes its line.
    add_key(keys, "enabled", TomlValue::boolean(row.enabled));
    keys.push_back({"label", text_if_set(trimmed(WatchDirField::Label))});
    keys.push_back({"save_path", text_if_set(trimmed(WatchDirField::SavePath))});
    add_key(keys, "add_paused",
            row.add_paused ? std::optional(TomlValue::boolean(true)) : std::nullopt);
    // Both branches add on_success and then move_to, because write_keys pairs the edited and
    // loaded lists by position. A branch with another order or number of keys would compare
    // unrelated values.
    if (row.kept_on_success) {
        keys.push_back({"on_success", TomlValue::verbatim(row.kept_on_success->source)});
        // A value this client does not know may use the destination: it stays when typed.
        keys.push_back({"move_to", text_if_set(trimmed(WatchDirField::MoveTo))});
    } else {
        keys.push_back(
            {"on_success", TomlValue::string(std::string(kOnSuccessNames[std::min<std::size_t>(
                               static_cast<std::size_t>(row.on_success), 2)]))});
        // Leaving Move drops the destination from the document, though the typed text remains in
        // the row and is written again if Move is picked before a reload.
        keys.push_back(
            {"move_to", row.on_success == OnSuccess::Move
                            ? std::optional(TomlValue::string(trimmed(WatchDirField::MoveTo)))
                            : std::nullopt});
    }
    const std::string threshold = trimmed(WatchDirField::MinFreeBytes);
    const std::optional<std::int64_t> value = parse_signed(threshold);
    // Comparison is by number, so "+50" or "0050" equals a loaded 50 and causes no write. Blank, 0
    // and unreadable text all leave the key out.
    add_key(keys, "min_free_bytes",
            value && *value >= 1 ? std::optional(TomlValue::integer(*value)) : std::nullopt);
    return keys;
}

}  // namespace

const DocumentSection& watch_dirs_document_section() {
    static constexpr SettingsSection kTabs[] = {SettingsSection::AutoAdd};
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const DocumentSection section =
        make_document_section<&SettingsState::watch_dirs, &SettingsState::watch_dirs_loaded,
                              load_for_section, write_autoadd>("autoadd", kTabs);
    return section;
}

Result<std::vector<WatchDirRow>> load_watch_dirs(const toml::table& document) {
    return load_header_rows<WatchDirRow>(document, "autoadd", load_row);
}

Result<std::vector<WatchDirRow>> load_watch_dirs(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    return load_watch_dirs(document->tree());
}

Result<void> check_watch_dirs(const SharedRows<WatchDirRow>& rows) {
    // The views point into the rows' own texts, which stay unchanged while the check runs.
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const WatchDirRow& row = rows[i];
        const std::size_t number = i + 1;
        const std::string_view path =
            trim_whitespace(watch_dir_field_text(row, WatchDirField::Path));
        if (path.empty()) {
            return fail(row_message(number, "watch path must not be empty"));
        }
        // A set of the earlier rows' paths: a list of thousands is checked in one pass.
        if (!seen.insert(path).second) {
            return fail(row_message(number, "duplicate watch path"));
        }
        const std::string_view threshold =
            trim_whitespace(watch_dir_field_text(row, WatchDirField::MinFreeBytes));
        // A blank threshold is valid. "-5" parses and gets the message about negatives, while "5k"
        // or a number beyond 64 bits does not parse and is reported as no whole number.
        if (!threshold.empty()) {
            const std::optional<std::int64_t> value = parse_signed(threshold);
            if (!value) {
                return fail(row_message(number, "free-space threshold must be a whole number"));
            }
            if (*value < 0) {
                return fail(row_message(number, "free-space threshold must not be negative"));
            }
        }
        // With a kept value the writer ignores on_success, so the rules for a destination do not
        // apply.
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

Result<void> write_autoadd(const SharedRows<WatchDirRow>& rows, TomlDocument& document) {
    // Checking comes before any write, so rejected rows leave the document as it was.
    if (Result<void> checked = check_watch_dirs(rows); !checked.ok()) {
        return checked;
    }
    // write_rows needs one loaded entry per document row in the same order, so the list is taken
    // from the very document about to be edited.
    Result<std::vector<WatchDirRow>> loaded = load_watch_dirs(document.tree());
    if (!loaded.ok()) {
        return fail(loaded.error());
    }
    return write_row_list(document, {"", "autoadd"}, rows, *loaded, row_keys);
}

}  // namespace quillet
