// The label editor's state operations: the form and the label, colours, and the label list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/result.hpp"
#include "settings/settings_state.hpp"
#include "theme/palette.hpp"
#include "types/records.hpp"

namespace quillet {

// "#" and six or eight hexadecimal digits (untrimmed): the colour of the first three pairs with
// alpha 1; the fourth pair is not read. Anything else gives none.
std::optional<Colour> parse_hex_colour(std::string_view text);

// The translated caption of a field; a value outside the nine fields reads as Name.
std::string_view label_field_caption(LabelField field);

// Replaces the text of one field, as typed; a value outside the nine fields sets Name.
void set_label_field(LabelForm& form, LabelField field, std::string text);
// Whether the field is the name (a value outside the nine fields is).
bool label_field_is_name(LabelField field);

// The form showing a label: limits of 0 as empty texts, tracker patterns joined with ", ".
LabelForm label_form_from_entry(const Label& label);

// The label the form describes, its name trimmed and in ASCII lower case, or the first check's
// message (names of 1 to 64 letters, digits, ".", "_", "-"; colours "#RRGGBB" or "#RRGGBBAA";
// whole-number limits).
Result<Label> label_from_form(const LabelForm& form);

// The row of the selected label, or null.
const LabelRow* selected_label_entry(const SettingsState& settings);

// Whether the editor holds typing that neither the daemon has nor a label save on its way
// sends: what giving the editor another label would throw away.
bool label_edits_unsaved(const SettingsState& settings);
// While a label save from the editor is on its way: whether the form was edited since Save.
bool label_edited_since_save(const SettingsState& settings);

// Puts the listed label of that name into the editor, dropping unsaved edits; a name not in
// the list changes nothing.
void select_label(SettingsState& settings, std::string_view name);

// Starts a new, empty label in the editor.
void new_label(SettingsState& settings);

// The label in the editor is gone from the daemon: what the editor holds stays, as a new
// label's draft that Save creates.
void keep_as_new_label(SettingsState& settings);

// After the daemon stored `label`: puts it with its count into the list (replacing the row of
// that name) and sorts the list by name. When the editor still holds that label (or the new
// label whose save this answers), the stored label becomes what its fields compare against, the
// fields not typed in since `sent` (the form the save sent; the last stored form when null) show
// the stored values, and what was typed since stays as typed, unsaved; the delete question is
// withdrawn. An editor that moved on to another label is left as it is.
void upsert_label(SettingsState& settings, const Label& label, std::uint32_t torrent_count,
                  const LabelForm* sent = nullptr);

// Removes every row of that name; empties the editor when it held that label.
void forget_label(SettingsState& settings, std::string_view name);

// Takes the daemon's list as it came; empties the editor when its label is not in the list.
void replace_labels(SettingsState& settings, std::vector<LabelRow> labels);

}  // namespace quillet
