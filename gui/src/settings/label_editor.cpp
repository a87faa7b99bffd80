// The label editor's state operations.
#include "settings/label_editor.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/settings_numbers.hpp"

namespace quillet {

namespace {

// Keeps the label editor, its text form and the sorted label list in step with the labels the
// daemon stores. Three forms carry the state: label_form is what is typed now, label_form_loaded
// the last stored version, and work.label_sent the form of a save still on its way. Comparing them
// tells whether typing would be lost. label_from_form turns the texts into a label to send, and
// upsert_label later merges the stored answer back field by field. A draft has creating_label set
// and no selected_label, and the functions here rely on that pairing.
constexpr std::size_t kMaxLabelNameBytes = 64;
constexpr std::uint64_t kMaxRateLimit = std::numeric_limits<std::uint64_t>::max();
// Counts are stored in 32 bits, unlike the 64-bit rates, so label_from_form passes this smaller
// maximum before it narrows them.
constexpr std::uint64_t kMaxCountLimit = std::numeric_limits<std::uint32_t>::max();

// Taken from the array itself, so the bounds check, the caption table and the merge loop in
// upsert_label share one size.
constexpr std::size_t kLabelFieldCount = std::extent_v<decltype(LabelForm::texts)>;

std::size_t field_index(LabelField field) {
    const auto index = static_cast<std::size_t>(field);
    // A value past the last field falls back to Name, which keeps every index into `texts` and the
    // captions in bounds.
    return index < kLabelFieldCount ? index : static_cast<std::size_t>(LabelField::Name);
}

const std::string& text_of(const LabelForm& form, LabelField field) {
    return form.texts[field_index(field)];
}

std::string& text_of(LabelForm& form, LabelField field) {
    return form.texts[field_index(field)];
}

std::string limit_text(std::uint64_t value) {
    return value == 0 ? std::string() : std::to_string(value);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Plain ASCII ranges do not depend on the locale, and a byte of a multi-byte UTF-8 character
// matches none of them.
bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Both forms start equal, so nothing counts as unsaved. label_sent has to go as well:
// label_form_kept prefers it over label_form_loaded, and the new label would otherwise be compared
// with the save of the previous one. Clearing settings.error is left to the caller.
void load_editor(SettingsState& settings, const Label& label) {
    settings.selected_label = label.name;
    settings.creating_label = false;
    settings.label_form = label_form_from_entry(label);
    settings.label_form_loaded = settings.label_form;
    settings.confirm_delete_label = false;
    settings.work.label_sent.reset();
}

// Leaves creating_label and confirm_delete_label alone, because the callers need different values:
// new_label sets creating_label right after this, and replace_labels clears it.
void empty_editor(SettingsState& settings) {
    settings.selected_label.reset();
    settings.label_form = LabelForm{};
    settings.label_form_loaded = LabelForm{};
    settings.work.label_sent.reset();
}

// What the editor's typing is safe in: the save on its way from it, else the stored label.
const LabelForm& label_form_kept(const SettingsState& settings) {
    return settings.work.label_sent ? *settings.work.label_sent : settings.label_form_loaded;
}

}  // namespace

std::string_view label_field_caption(LabelField field) {
    // The order follows LabelField. The size is fixed by the form, so a field added there without
    // a caption here would leave a null pointer in the last place.
    static constexpr const char* kCaptions[kLabelFieldCount] = {
        "Name",
        "Colour",
        "Move on complete",
        "Download limit (B/s)",
        "Upload limit (B/s)",
        "Connections",
        "Upload slots",
        "Match trackers",
        "Match name regex",
    };
    return tr(kCaptions[field_index(field)]);
}

void set_label_field(LabelForm& form, LabelField field, std::string text) {
    text_of(form, field) = std::move(text);
}

bool label_field_is_name(LabelField field) {
    return field_index(field) == static_cast<std::size_t>(LabelField::Name);
}

std::optional<Colour> parse_hex_colour(std::string_view text) {
    // The length is tested first, so text[0] is not read from an empty view. Of a nine-character
    // text such as "#11223380", only "#112233" goes on to the reader.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
        return std::nullopt;
    }
    // The accent reader takes exactly "#" and six digits; white space inside fails it.
    return parse_accent(text.substr(0, 7));
}

LabelForm label_form_from_entry(const Label& label) {
    LabelForm form;
    text_of(form, LabelField::Name) = label.name;
    text_of(form, LabelField::Colour) = label.color;
    text_of(form, LabelField::MoveOnComplete) = label.move_completed_path;
    text_of(form, LabelField::DownloadLimit) = limit_text(label.download_rate_limit);
    text_of(form, LabelField::UploadLimit) = limit_text(label.upload_rate_limit);
    text_of(form, LabelField::Connections) = limit_text(label.connections_limit);
    text_of(form, LabelField::UploadSlots) = limit_text(label.upload_slots_limit);
    std::string trackers;
    for (const std::string& pattern : label.match_trackers) {
        trackers += (trackers.empty() ? "" : ", ") + pattern;
    }
    text_of(form, LabelField::MatchTrackers) = std::move(trackers);
    text_of(form, LabelField::MatchNameRegex) = label.match_name;
    return form;
}

// Checks run from the name through the colour to the four limits and stop at the first failure, so
// the user sees one message at a time. The form itself is not changed; the normalised texts reach
// it through upsert_label once the label is stored.
Result<Label> label_from_form(const LabelForm& form) {
    Label label;
    label.name = std::string(trim_whitespace(text_of(form, LabelField::Name)));
    // Only A to Z are lowered, before the character check: " TV-Shows " becomes "tv-shows". Other
    // bytes stay as they are and are refused below.
    for (char& c : label.name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The size counts bytes, yet the message can speak of characters, since each character the
    // next check allows is a single byte.
    if (label.name.empty() || label.name.size() > kMaxLabelNameBytes) {
        return fail("Label name must be 1\u201364 characters");
    }
    if (!std::all_of(label.name.begin(), label.name.end(), is_name_character)) {
        return fail("Label name may contain letters, digits, '.', '_' and '-'");
    }

    label.color = std::string(trim_whitespace(text_of(form, LabelField::Colour)));
    if (!label.color.empty()) {
        // The size test comes first, so reading color[0] and starting at begin() + 1 stay within
        // the text. An empty colour skips the check and is stored empty.
        const bool hex = (label.color.size() == 7 || label.color.size() == 9) &&
                         label.color[0] == '#' &&
                         std::all_of(label.color.begin() + 1, label.color.end(), is_hex_digit);
        if (!hex) {
            return fail("Colour must be #RRGGBB or #RRGGBBAA");
        }
    }

    label.match_trackers = split_trimmed_items(text_of(form, LabelField::MatchTrackers), ',');
    label.move_completed_path =
        std::string(trim_whitespace(text_of(form, LabelField::MoveOnComplete)));

    Result<std::uint64_t> download = parse_number_field(text_of(form, LabelField::DownloadLimit),
                                                        "Download limit", kMaxRateLimit);
    if (!download.ok()) {
        return fail(download.error());
    }
    Result<std::uint64_t> upload =
        parse_number_field(text_of(form, LabelField::UploadLimit), "Upload limit", kMaxRateLimit);
    if (!upload.ok()) {
        return fail(upload.error());
    }
    Result<std::uint64_t> connections = parse_number_field(text_of(form, LabelField::Connections),
                                                           "Connections limit", kMaxCountLimit);
    if (!connections.ok()) {
        return fail(connections.error());
    }
    Result<std::uint64_t> slots = parse_number_field(text_of(form, LabelField::UploadSlots),
                                                     "Upload slots limit", kMaxCountLimit);
    if (!slots.ok()) {
        return fail(slots.error());
    }
    label.download_rate_limit = *download;
    label.upload_rate_limit = *upload;
    // Both counts were parsed with kMaxCountLimit as their maximum, which is what the narrowing to
    // 32 bits depends on.
    label.connections_limit = static_cast<std::uint32_t>(*connections);
    label.upload_slots_limit = static_cast<std::uint32_t>(*slots);

    label.match_name = std::string(trim_whitespace(text_of(form, LabelField::MatchNameRegex)));
    return label;
}

// Null means either no selection or a selected name that is no longer listed; replace_labels tells
// the two apart by testing selected_label first. The pointer refers into the list, so use it
// before the list changes.
const LabelRow* selected_label_entry(const SettingsState& settings) {
    if (!settings.selected_label) {
        return nullptr;
    }
    for (const LabelRow& row : settings.labels) {
        if (row.label.name == *settings.selected_label) {
            return &row;
        }
    }
    return nullptr;
}

bool label_edits_unsaved(const SettingsState& settings) {
    return !(settings.label_form == label_form_kept(settings));
}

// False when no save is on its way, even if the form has unsaved edits; label_edits_unsaved covers
// that case. If the save sent "b" and the form now holds "c", both are true.
bool label_edited_since_save(const SettingsState& settings) {
    return settings.work.label_sent && !(settings.label_form == *settings.work.label_sent);
}

void select_label(SettingsState& settings, std::string_view name) {
    const auto row = std::find_if(settings.labels.begin(), settings.labels.end(),
                                  [name](const LabelRow& r) { return r.label.name == name; });
    // An unknown name returns before anything is touched, so the current edits and the error
    // message both stay.
    if (row == settings.labels.end()) {
        return;
    }
    load_editor(settings, row->label);
    settings.error.reset();
}

void new_label(SettingsState& settings) {
    empty_editor(settings);
    settings.creating_label = true;
    settings.confirm_delete_label = false;
    settings.error.reset();
}

// label_form is deliberately left alone. With label_form_loaded emptied, each filled field counts
// as unsaved, unless a save is on its way: label_sent stays, and the form is still compared with
// it.
void keep_as_new_label(SettingsState& settings) {
    settings.selected_label.reset();
    settings.creating_label = true;
    settings.label_form_loaded = LabelForm{};
    settings.confirm_delete_label = false;
}

void upsert_label(SettingsState& settings, const Label& label, std::uint32_t torrent_count,
                  const LabelForm* sent) {
    std::vector<LabelRow>& labels = settings.labels.edit();
    auto row = std::find_if(labels.begin(), labels.end(),
                            [&label](const LabelRow& r) { return r.label.name == label.name; });
    if (row != labels.end()) {
        *row = LabelRow{label, torrent_count};
    } else {
        labels.push_back(LabelRow{label, torrent_count});
    }
    // std::string compares bytes as unsigned values: the daemon's byte order of names.
    std::stable_sort(labels.begin(), labels.end(), [](const LabelRow& a, const LabelRow& b) {
        return a.label.name < b.label.name;
    });
    // An empty selected_label equals no name, so a draft can never match here, even when its typed
    // name is the same as this label's.
    const bool editing_it = !settings.creating_label && settings.selected_label == label.name;
    // A draft is matched by its save, not by name, since the stored name may differ from the typed
    // one in case or blanks. Without `sent`, the label came from elsewhere and the draft stays as
    // it is.
    const bool created_here = settings.creating_label && sent != nullptr;
    if (!editing_it && !created_here) {
        return;
    }
    const LabelForm stored = label_form_from_entry(label);
    // `base` is a reference, not a copy, so label_form_loaded must not be overwritten until the
    // loop has finished.
    const LabelForm& base = sent != nullptr ? *sent : settings.label_form_loaded;
    // A field that still equals what was sent takes the stored text; a different one was typed in
    // since. If "100" was sent and stored but the field now reads "200", it keeps "200" and
    // differs from the new label_form_loaded, so it counts as unsaved.
    for (std::size_t i = 0; i < kLabelFieldCount; ++i) {
        if (settings.label_form.texts[i] == base.texts[i]) {
            settings.label_form.texts[i] = stored.texts[i];
        }
    }
    // The name is the label's identity from now on, as stored.
    text_of(settings.label_form, LabelField::Name) = text_of(stored, LabelField::Name);
    settings.label_form_loaded = stored;
    settings.selected_label = label.name;
    settings.creating_label = false;
    settings.confirm_delete_label = false;
    settings.work.label_sent.reset();
}

void forget_label(SettingsState& settings, std::string_view name) {
    std::erase_if(settings.labels.edit(),
                  [name](const LabelRow& row) { return row.label.name == name; });
    // A draft has no selection, so it survives the removal of any label. The delete question is
    // withdrawn below whichever label was removed.
    if (settings.selected_label == name) {
        empty_editor(settings);
    }
    settings.confirm_delete_label = false;
}

void replace_labels(SettingsState& settings, std::vector<LabelRow> labels) {
    // A list the daemon sends again unchanged keeps its version, so no view looks at it again.
    if (!(settings.labels == labels)) {
        settings.labels = std::move(labels);
    }
    // Runs after the new list is in place, because selected_label_entry searches that list. A
    // label still listed keeps its form and its comparison base, so typing is not lost to a
    // refresh, and a draft is skipped as it has no selection.
    if (settings.selected_label && selected_label_entry(settings) == nullptr) {
        empty_editor(settings);
        settings.creating_label = false;
        settings.confirm_delete_label = false;
    }
}

}  // namespace quillet
