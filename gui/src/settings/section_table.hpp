// The table of document sections: each tab's section with its loader, writer and unsaved-changes
// test, in the fixed order the document flow (document_sections.hpp) loads and writes them.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/settings_state.hpp"
#include "settings/value_edits.hpp"

namespace quillet {

// One document section. A tab's file defines its section with make_document_section and
// document_sections() lists it at its place.
struct DocumentSection {
    // Puts a loaded form into the state as both the edited and the loaded copy.
    using Install = std::function<void(SettingsState&)>;

    std::string_view name;                  // the document entry it owns, as "core" or "rss"
    std::span<const SettingsSection> tabs;  // the tabs whose unsaved-changes mark it sets
    Result<Install> (*load)(const toml::table& document);
    bool (*dirty)(const SettingsState& state);  // edited form differs from its loaded copy
    // Validates the edited form and writes it; nothing is written when a message is returned.
    Result<void> (*write)(const SettingsState& state, TomlDocument& document);
    // Loaded copy := edited form, whose rows now stand at their own index in the document.
    void (*mark_saved)(SettingsState& state);
    void (*discard)(SettingsState& state);  // edited form := loaded copy
};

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

// A section over the form pair state.*Edited / state.*Loaded, with
//   Result<Form> Loader(const toml::table&)  and  Result<void> Writer(const Form&, TomlDocument&).
template <auto Edited, auto Loaded, auto Loader, auto Writer>
constexpr DocumentSection make_document_section(std::string_view name,
                                                std::span<const SettingsSection> tabs) {
    return DocumentSection{
        name,
        tabs,
        [](const toml::table& document) -> Result<DocumentSection::Install> {
            auto form = Loader(document);
            if (!form.ok()) {
                return fail(form.error());
            }
            return DocumentSection::Install(
                [form = std::move(*form)](SettingsState& state) mutable {
                    state.*Loaded = form;
                    state.*Edited = std::move(form);
                });
        },
        [](const SettingsState& state) { return !(state.*Edited == state.*Loaded); },
        [](const SettingsState& state, TomlDocument& document) {
            return Writer(state.*Edited, document);
        },
        [](SettingsState& state) {
            number_form_rows(state.*Edited);
            state.*Loaded = state.*Edited;
        },
        [](SettingsState& state) { state.*Edited = state.*Loaded; },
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

}  // namespace quillet
