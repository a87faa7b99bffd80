// The settings document flow: the load and save of the whole document over the sections of
// section_table.hpp, and the unsaved-changes marks of the tabs.
//
// Policy: a load runs every section's loader on one parse of the text and changes nothing unless
// all of them succeed. A save sends the forms as they stood when it started: they are copied,
// and the printing runs on a copy, so that the window may keep taking edits meanwhile; its
// answer marks saved only what it sent. A save starts from the text of the last load or save,
// parsed once, and
// validates and writes only the sections whose edited form differs from its loaded copy; every
// other section keeps its exact text, comments and keys, including keys this client does not
// know, and an odd value in an untouched section cannot block the save. Inside a written section
// only the values the edit changed are written (settings/value_edits.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/result.hpp"
#include "settings/settings_state.hpp"

namespace quillet {

// Reads every section's form from `text` (any thread): the first loader's message, or the forms.
Result<DocumentForms> read_document_forms(std::string_view text);
// Puts forms read from `text` into the state: every form pair, the document, its revision and the
// locked keys are replaced, the list selections and the RSS preview cleared.
void install_document_forms(SettingsState& state, DocumentForms&& forms, std::string text,
                            std::uint64_t revision, std::vector<std::string> env_locked);
// Both in one: at the first failure its message is returned and nothing of the state changes.
Result<void> load_settings_form(SettingsState& state, std::string_view text, std::uint64_t revision,
                                std::vector<std::string> env_locked);

// What printing a save needs, copied out of the state so that it can run on any thread: the
// stored document, the forms to send and which sections were edited.
struct ConfigPrintJob {
    std::string document;
    std::shared_ptr<const DocumentForms> forms;
    std::vector<bool> changed;  // by section, in document_sections() order
};
// Before a save: every edited row added since the last load or save gets its key.
void key_added_rows(SettingsState& state);
// The job for the edited forms as they stand.
ConfigPrintJob config_print_job(const SettingsState& state);
// The document to send: the stored document with every changed section validated and written,
// or the first message. Runs on any thread.
Result<std::string> print_config_document(const ConfigPrintJob& job);
// Both in one, on the edited forms as they stand. Reads the state only.
Result<std::string> build_config_document(const SettingsState& state);

// Whether the tab shows unsaved changes (never for Import and Appearance).
bool section_dirty(const SettingsState& state, SettingsSection section);

// After a successful save of `sent`: every section's loaded copy becomes what was sent, and the
// edits made while the save was on its way stay unsaved.
void mark_sections_saved(SettingsState& state, const DocumentForms& sent);
// The same for a save of the forms as they stand, answered before any further edit.
void mark_sections_saved(SettingsState& state);

// Whether any tab holds edits that a load, or the next opening, would replace: a document
// section or the label editor.
bool has_unsaved_edits(const SettingsState& state);
// While a save is on its way: whether any document section was edited since Save was pressed.
bool edited_since_save(const SettingsState& state);
// The user chose to discard them: every edited form goes back to its loaded copy (while a save is
// on its way: to what it sends, which its answer makes the loaded copy), and the list selections,
// which may point past the restored lists, are cleared.
void discard_edits(SettingsState& state);

}  // namespace quillet
