// The settings document flow: the document sections in their fixed order, each with its loader,
// its writer and its unsaved-changes test, and the load and save of the whole document.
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

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/settings_state.hpp"
#include "settings/value_edits.hpp"

namespace quillet {

// One document section. A tab's file defines its section with make_document_section and
// document_sections() lists it at its place.
struct DocumentSection {
    std::string_view name;                  // the document entry it owns, as "core" or "rss"
    std::span<const SettingsSection> tabs;  // the tabs whose unsaved-changes mark it sets
    // Reads the section's form from the document into `forms`.
    Result<void> (*load)(const toml::table& document, DocumentForms& forms);
    // Puts the read form into the state as both the edited and the loaded copy.
    void (*install)(SettingsState& state, DocumentForms&& forms);
    bool (*dirty)(const SettingsState& state);  // edited form differs from its loaded copy
    // The edited form differs from the form in `forms` (what a save on its way sends).
    bool (*differs)(const SettingsState& state, const DocumentForms& forms);
    // Gives the edited rows added since the last load or save a key of their own
    // (added_row_keys), by which a save's answer finds them again.
    void (*key_rows)(SettingsState& state);
    // Copies the edited form into `forms` (what a save sends).
    void (*snapshot)(const SettingsState& state, DocumentForms& forms);
    // Validates the form that is sent and writes it; nothing is written when a message is
    // returned.
    Result<void> (*write)(const DocumentForms& sent, TomlDocument& document);
    // After the daemon took `sent`: the loaded copy becomes `sent`, whose rows now stand at their
    // own index in the document, and every edited row that was sent follows its row there; the
    // edits made since the save started stay unsaved.
    void (*mark_saved)(SettingsState& state, const DocumentForms& sent);
    void (*discard)(SettingsState& state);  // edited form := loaded copy
    // edited form := the form in `forms` (what a save on its way sends)
    void (*restore)(SettingsState& state, const DocumentForms& forms);
};

// The origin a save gives a row that has no document row yet: past every row a document holds,
// so the writer adds it as a new row.
inline constexpr std::size_t kAddedRowOrigin = std::size_t{1} << (sizeof(std::size_t) * 8 - 2);

// After a save every row of a form is the document row at its own index.
template <class Row>
void number_form_rows(std::vector<Row>& rows) {
    number_rows(rows);
}
inline void number_form_rows(CoreForm&) {}
inline void number_form_rows(SchedulerForm&) {}
inline void number_form_rows(NotifyForm& form) {
    number_rows(form.webhooks);
    number_rows(form.telegram);
}
inline void number_form_rows(StorageForm& form) {
    number_rows(form.zones);
}
inline void number_form_rows(RssForm& form) {
    number_rows(form.feeds);
}

// Gives every row without a document row a key of its own (kAddedRowOrigin on), from `next`.
template <class Row>
void key_added_rows(std::vector<Row>& rows, std::size_t& next) {
    for (Row& row : rows) {
        if (!row.origin) {
            row.origin = kAddedRowOrigin + next++;
        }
    }
}
inline void key_added_rows(CoreForm&, std::size_t&) {}
inline void key_added_rows(SchedulerForm&, std::size_t&) {}
inline void key_added_rows(NotifyForm& form, std::size_t& next) {
    key_added_rows(form.webhooks, next);
    key_added_rows(form.telegram, next);
}
inline void key_added_rows(StorageForm& form, std::size_t& next) {
    key_added_rows(form.zones, next);
}
inline void key_added_rows(RssForm& form, std::size_t& next) {
    key_added_rows(form.feeds, next);
}

// The rows of `edited` that were sent as `sent` (same origin) take the index of that row, which
// is where the document holds it now; rows added since the save started keep having none.
template <class Row>
void follow_saved_rows(std::vector<Row>& edited, const std::vector<Row>& sent) {
    std::vector<std::pair<std::size_t, std::size_t>> at;  // origin sent, index in the document
    at.reserve(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].origin) {
            at.emplace_back(*sent[i].origin, i);
        }
    }
    std::stable_sort(at.begin(), at.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (Row& row : edited) {
        if (!row.origin) {
            continue;
        }
        const auto found =
            std::lower_bound(at.begin(), at.end(), *row.origin,
                             [](const auto& entry, std::size_t origin) { return entry.first < origin; });
        if (found != at.end() && found->first == *row.origin) {
            row.origin = found->second;
        } else {
            row.origin.reset();  // a row of the old document that the save removed
        }
    }
}
inline void follow_saved_rows(CoreForm&, const CoreForm&) {}
inline void follow_saved_rows(SchedulerForm&, const SchedulerForm&) {}
inline void follow_saved_rows(NotifyForm& edited, const NotifyForm& sent) {
    follow_saved_rows(edited.webhooks, sent.webhooks);
    follow_saved_rows(edited.telegram, sent.telegram);
}
inline void follow_saved_rows(StorageForm& edited, const StorageForm& sent) {
    follow_saved_rows(edited.zones, sent.zones);
}
inline void follow_saved_rows(RssForm& edited, const RssForm& sent) {
    follow_saved_rows(edited.feeds, sent.feeds);
}

// A section over the form pair state.*Edited / state.*Loaded, with
//   Result<Form> Loader(const toml::table&)  and  Result<void> Writer(const Form&, TomlDocument&).
template <auto Edited, auto Loaded, auto Loader, auto Writer>
constexpr DocumentSection make_document_section(std::string_view name,
                                                std::span<const SettingsSection> tabs) {
    using Form = std::remove_cvref_t<decltype(std::declval<SettingsState&>().*Edited)>;
    return DocumentSection{
        name,
        tabs,
        [](const toml::table& document, DocumentForms& forms) -> Result<void> {
            auto form = Loader(document);
            if (!form.ok()) {
                return fail(form.error());
            }
            form_in<Form>(forms) = std::move(*form);
            return {};
        },
        [](SettingsState& state, DocumentForms&& forms) {
            state.*Loaded = form_in<Form>(forms);
            state.*Edited = std::move(form_in<Form>(forms));
        },
        [](const SettingsState& state) { return !(state.*Edited == state.*Loaded); },
        [](const SettingsState& state, const DocumentForms& forms) {
            return !(state.*Edited == form_in<Form>(forms));
        },
        [](SettingsState& state) { key_added_rows(state.*Edited, state.added_row_keys); },
        [](const SettingsState& state, DocumentForms& forms) {
            form_in<Form>(forms) = state.*Edited;
        },
        [](const DocumentForms& sent, TomlDocument& document) {
            return Writer(form_in<Form>(sent), document);
        },
        [](SettingsState& state, const DocumentForms& sent) {
            Form saved = form_in<Form>(sent);
            follow_saved_rows(state.*Edited, saved);
            number_form_rows(saved);
            state.*Loaded = std::move(saved);
        },
        [](SettingsState& state) { state.*Edited = state.*Loaded; },
        [](SettingsState& state, const DocumentForms& forms) {
            state.*Edited = form_in<Form>(forms);
        },
    };
}

// The seven document sections in load and write order: core, autoadd, hook, scheduler, notify,
// diskguard, rss.
std::span<const DocumentSection> document_sections();
// The section by its name; null when there is none.
const DocumentSection* find_document_section(std::string_view name);

// Each tab's section (defined in the tab's own file).
const DocumentSection& core_document_section();
const DocumentSection& watch_dirs_document_section();
const DocumentSection& hooks_document_section();
const DocumentSection& scheduler_document_section();
const DocumentSection& notify_document_section();
const DocumentSection& storage_document_section();
const DocumentSection& rss_document_section();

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
