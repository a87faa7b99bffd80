// The Scheduler tab's document section: the `scheduler` table's loader, checks and writer.
#include "settings/scheduler_section.hpp"

#include <algorithm>

#include "quillet/base/white_space.hpp"
#include "settings/section_table.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

// Carries the scheduler form between the dialog and the document's `scheduler` table. Loading
// starts from the default form and replaces the values found with the expected type. Writing
// checks the form, loads the document's current values through the same loader, turns both forms
// into key lists and passes them on with the table. A letter's position in kLetters is the numeric
// value of its SchedulerCell, and both directions rely on it, so the two orders must stay the
// same.
constexpr char kLetters[] = {'g', 'y', 'r'};
constexpr std::uint64_t kMaxTomlInteger = 9223372036854775807ull;

// Null both for a missing key and for a value of another type, so the loader treats `enabled =
// "yes"` like an absent key and keeps the default.
template <class T>
auto value_of(const toml::table& table, std::string_view key) -> decltype(table.get_as<T>(key)) {
    return table.get_as<T>(key);
}

// One row of `week`: 24 characters (code points), each g, y or r.
Result<std::array<SchedulerCell, 24>> load_day(const toml::node& node) {
    const toml::value<std::string>* text = node.as_string();
    if (text == nullptr) {
        return fail("scheduler week rows must be strings");
    }
    const std::string& row = text->get();
    std::size_t characters = 0;
    for (const char c : row) {
        // UTF-8 continuation bytes have 10 as their top bits and are not counted. A row of 23
        // letters and one "é" is 25 bytes but 24 characters, so it passes the length test and
        // fails on its letters instead.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    if (characters != 24) {
        return fail("scheduler week rows must have 24 characters");
    }
    std::array<SchedulerCell, 24> day{};
    // 24 characters in 24 bytes are all ASCII; any other byte is not one of the letters.
    for (std::size_t hour = 0; hour < row.size(); ++hour) {
        const char* letter = std::find(std::begin(kLetters), std::end(kLetters), row[hour]);
        // A row longer than 24 bytes holds a non-ASCII byte, which is not found among the letters
        // and ends the loop; the hour test keeps the index below within the array.
        if (letter == std::end(kLetters) || hour >= 24) {
            return fail("scheduler cells must be g, y or r");
        }
        // The offset is the cell value: "r" stands at 2, which is Red.
        day[hour] = static_cast<SchedulerCell>(letter - std::begin(kLetters));
    }
    return day;
}

// "+" and ASCII digits up to the largest TOML integer; an empty text is 0.
Result<std::int64_t> limit_value(std::string_view text, std::string_view name) {
    const std::string_view digits = trim_whitespace(text);
    if (digits.empty()) {
        return std::int64_t{0};
    }
    const std::optional<std::uint64_t> value = unsigned_digits(digits);
    // TOML integers are signed 64-bit. 9223372036854775808 still fits the unsigned value but is
    // refused here, which keeps the cast below from turning it negative.
    if (!value || *value > kMaxTomlInteger) {
        return fail("Scheduler " + std::string(name) + " must be a whole number");
    }
    return static_cast<std::int64_t>(*value);
}

// The keys the table holds, in the order a new table lists them. A loaded limit that is no
// whole number for the form (-5) stands as itself, so typing any valid value over it is a change.
KeyWrites table_keys(const SchedulerForm& form) {
    // The writer builds this list for the edited and the loaded form alike, so spellings of one
    // number agree: "+5", " 5 " and "5" all become the integer 5, and an empty limit equals "0".
    std::vector<std::string> week;
    week.reserve(7);
    for (const auto& day : form.week) {
        std::string row;
        for (const SchedulerCell cell : day) {
            // The clamp keeps the index inside kLetters; a cell value above 2 would be written as
            // "r".
            row += kLetters[std::min<std::size_t>(static_cast<std::size_t>(cell), 2)];
        }
        week.push_back(std::move(row));
    }
    const auto limit = [&form](SchedulerField field) {
        const std::string& text = scheduler_field_text(form, field);
        // The name can be empty because the message is dropped; only success or failure counts
        // here.
        Result<std::int64_t> value = limit_value(text, "");
        return value.ok() ? TomlValue::integer(*value) : TomlValue::verbatim(text);
    };
    return {
        {"enabled", TomlValue::boolean(form.enabled)},
        {"timezone", TomlValue::string(std::string(
                         trim_whitespace(scheduler_field_text(form, SchedulerField::Timezone))))},
        {"download_rate_limit", limit(SchedulerField::DownloadLimit)},
        {"upload_rate_limit", limit(SchedulerField::UploadLimit)},
        {"pause_seeding", TomlValue::boolean(form.pause_seeding)},
        {"week", TomlValue::strings(std::move(week))},
    };
}

}  // namespace

const DocumentSection& scheduler_document_section() {
    // Static because the section keeps a span over this array and is itself returned by reference.
    static constexpr SettingsSection kTabs[] = {SettingsSection::Scheduler};
    // The cast picks the toml::table overload of load_scheduler_form; the bare name also fits the
    // text overload and could not be deduced as a template argument.
    static const DocumentSection section =
        make_document_section<&SettingsState::scheduler, &SettingsState::scheduler_loaded,
                              static_cast<Result<SchedulerForm> (*)(const toml::table&)>(
                                  load_scheduler_form),
                              write_scheduler>("scheduler", kTabs);
    return section;
}

Result<SchedulerForm> load_scheduler_form(const toml::table& document) {
    SchedulerForm form;
    const toml::node* entry = document.get("scheduler");
    if (entry == nullptr) {
        return form;
    }
    const toml::table* table = entry->as_table();
    // An inline table, `scheduler = { enabled = true }`, gets the same message as an entry that is
    // no table at all.
    if (table == nullptr || table->is_inline()) {
        return fail("scheduler must be a table");
    }
    if (const auto* flag = value_of<bool>(*table, "enabled")) {
        form.enabled = flag->get();
    }
    if (const auto* zone = value_of<std::string>(*table, "timezone")) {
        set_scheduler_field(form, SchedulerField::Timezone, zone->get());
    }
    // A negative limit loads without a message: -5 becomes the text "-5", which
    // check_scheduler_form refuses later because limit_value takes no minus sign.
    if (const auto* limit = value_of<std::int64_t>(*table, "download_rate_limit")) {
        set_scheduler_field(form, SchedulerField::DownloadLimit, std::to_string(limit->get()));
    }
    if (const auto* limit = value_of<std::int64_t>(*table, "upload_rate_limit")) {
        set_scheduler_field(form, SchedulerField::UploadLimit, std::to_string(limit->get()));
    }
    if (const auto* flag = value_of<bool>(*table, "pause_seeding")) {
        form.pause_seeding = flag->get();
    }
    // A `week` that is not an array leaves the grid green, while an array with a wrong row count
    // or a bad row fails the whole load.
    if (const toml::array* week = table->get_as<toml::array>("week")) {
        if (week->size() != 7) {
            return fail("scheduler week must have 7 rows");
        }
        for (std::size_t day = 0; day < 7; ++day) {
            Result<std::array<SchedulerCell, 24>> row = load_day(*week->get(day));
            if (!row.ok()) {
                return fail(row.error());
            }
            form.week[day] = *row;
        }
    }
    return form;
}

Result<SchedulerForm> load_scheduler_form(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    return load_scheduler_form(document->tree());
}

Result<void> check_scheduler_form(const SchedulerForm& form) {
    if (trim_whitespace(scheduler_field_text(form, SchedulerField::Timezone)).empty()) {
        return fail("Scheduler timezone must not be empty");
    }
    // The grid's shape is fixed by its type: 7 rows of 24 cells.
    for (const auto& [field, name] : {std::pair{SchedulerField::DownloadLimit, "Download limit"},
                                      std::pair{SchedulerField::UploadLimit, "Upload limit"}}) {
        // The name becomes part of the message, as in "Scheduler Download limit must be a whole
        // number"; the download limit is reported first when both are wrong.
        if (Result<std::int64_t> value = limit_value(scheduler_field_text(form, field), name);
            !value.ok()) {
            return fail(value.error());
        }
    }
    return {};
}

Result<void> write_scheduler(const SchedulerForm& form, TomlDocument& document) {
    if (Result<void> checked = check_scheduler_form(form); !checked.ok()) {
        return checked;
    }
    // Both this load and the check above come before the first change, so a returned message
    // leaves the document as it was. An existing `scheduler` entry that does not load stops the
    // save even when the form is valid.
    Result<SchedulerForm> loaded = load_scheduler_form(document.tree());
    if (!loaded.ok()) {
        return fail(loaded.error());
    }
    write_changed_keys(document, "scheduler", table_keys(form), table_keys(*loaded),
                       table_in(document.tree(), "scheduler"));
    return {};
}

}  // namespace quillet
