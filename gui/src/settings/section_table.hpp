// The table of document sections: each tab's section with its loader, its writer and its
// unsaved-changes test, in the fixed order the document flow (document_sections.hpp) loads and
// writes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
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
void number_form_rows(SharedRows<Row>& rows) {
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
void key_added_rows(SharedRows<Row>& rows, std::size_t& next) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].origin) {
            rows.edit(i).origin = kAddedRowOrigin + next++;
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
// Only the rows whose place changed are edited, so rows the save left where they were stay shared
// with the sent and the loaded copy.
template <class Row>
void follow_saved_rows(SharedRows<Row>& edited, const SharedRows<Row>& sent) {
    std::vector<std::pair<std::size_t, std::size_t>> at;  // origin sent, index in the document
    at.reserve(sent.size());
    bool in_order = true;  // every sent row went out from its own index
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].origin) {
            in_order = in_order && *sent[i].origin == i;
            at.emplace_back(*sent[i].origin, i);
        } else {
            in_order = false;
        }
    }
    if (!in_order) {
        std::stable_sort(at.begin(), at.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (std::size_t i = 0; i < edited.size(); ++i) {
        const std::optional<std::size_t>& origin = edited[i].origin;
        if (!origin) {
            continue;
        }
        std::optional<std::size_t> now;  // none: a row of the old document the save removed
        const auto found =
            std::lower_bound(at.begin(), at.end(), *origin,
                             [](const auto& entry, std::size_t o) { return entry.first < o; });
        if (found != at.end() && found->first == *origin) {
            now = found->second;
        }
        if (now != origin) {
            edited.edit(i).origin = now;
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

}  // namespace quillet
