// The settings document flow: the load and save of the whole document over the sections of
// section_table.hpp, and the unsaved-changes marks of the tabs.
//
// Policy: a load runs every section's loader on one parse of the text and changes nothing unless
// all of them succeed. A save starts from the text of the last load or save, parsed once, and
// validates and writes only the sections whose edited form differs from its loaded copy; every
// other section keeps its exact text, comments and keys, including keys this client does not
// know, and an odd value in an untouched section cannot block the save. Inside a written section
// only the values the edit changed are written (settings/value_edits.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/result.hpp"
#include "settings/settings_state.hpp"

namespace quillet {

// Loads every section from `text`. At the first failure its message is returned and nothing of
// the state changes; on success every form pair, the document, its revision and the locked keys
// are replaced, the list selections and the RSS preview cleared.
Result<void> load_settings_form(SettingsState& state, std::string_view text, std::uint64_t revision,
                                std::vector<std::string> env_locked);

// The document to send: the stored document with every changed section validated and written,
// or the first message. Reads the state only.
Result<std::string> build_config_document(const SettingsState& state);

// Whether the tab shows unsaved changes (never for Import and Appearance).
bool section_dirty(const SettingsState& state, SettingsSection section);

// After a successful save: every section's loaded copy becomes its edited form.
void mark_sections_saved(SettingsState& state);

// Whether any tab holds edits that a load, or the next opening, would replace: a document
// section or the label editor.
bool has_unsaved_edits(const SettingsState& state);
// The user chose to discard them: every edited form goes back to its loaded copy, and the list
// selections, which may point past the restored lists, are cleared.
void discard_edits(SettingsState& state);

}  // namespace quillet
