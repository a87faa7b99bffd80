// The settings document flow: the ordered sections, load, save and the unsaved-changes test.
#include "settings/document_sections.hpp"

#include <algorithm>

#include "settings/section_table.hpp"

namespace quillet {
namespace {

// Runs each settings operation over one ordered list of sections. Loading parses the text into a
// DocumentForms and installs it in the state only after every section has loaded. Saving gathers
// snapshots and change flags into a print job, then writes the changed sections into a fresh parse
// of the stored text. The label form has no section, so it is compared and restored separately.
// List selections are reset whenever forms are installed or discarded, since the rows they refer
// to may be gone.
void clear_list_selections(SettingsState& state) {
    state.selected_watch_dir.reset();
    state.selected_feed.reset();
    state.selected_zone.reset();
    state.selected_webhook.reset();
    state.selected_telegram.reset();
    state.selected_hook.reset();
}

}  // namespace

// The order is shared by config_print_job and print_config_document, which match change flags to
// sections by index. It also decides whose error is reported first.
std::span<const DocumentSection> document_sections() {
    static const DocumentSection sections[] = {
        core_document_section(),      watch_dirs_document_section(), hooks_document_section(),
        scheduler_document_section(), notify_document_section(),     storage_document_section(),
        rss_document_section(),
    };
    return sections;
}

const DocumentSection* find_document_section(std::string_view name) {
    for (const DocumentSection& section : document_sections()) {
        if (section.name == name) {
            return &section;
        }
    }
    return nullptr;
}

Result<DocumentForms> read_document_forms(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    // The forms stay local until each section has loaded, so a failure halfway leaves the caller's
    // state as it was.
    DocumentForms forms;
    for (const DocumentSection& section : document_sections()) {
        if (Result<void> loaded = section.load(document->tree(), forms); !loaded.ok()) {
            return fail(loaded.error());
        }
    }
    return forms;
}

void install_document_forms(SettingsState& state, DocumentForms&& forms, std::string text,
                            std::uint64_t revision, std::vector<std::string> env_locked) {
    for (const DocumentSection& section : document_sections()) {
        // The same object is offered to each section as an rvalue; std::move itself moves nothing.
        // This works only while an install takes no more than its own section's part.
        section.install(state, std::move(forms));
    }
    state.document = std::move(text);
    state.revision = revision;
    state.env_locked = std::move(env_locked);
    clear_list_selections(state);
    // A preview was read for a feed of the document it replaces.
    state.work.rss_preview = {};
}

Result<void> load_settings_form(SettingsState& state, std::string_view text, std::uint64_t revision,
                                std::vector<std::string> env_locked) {
    Result<DocumentForms> forms = read_document_forms(text);
    if (!forms.ok()) {
        return fail(forms.error());
    }
    install_document_forms(state, std::move(*forms), std::string(text), revision,
                           std::move(env_locked));
    return {};
}

void key_added_rows(SettingsState& state) {
    for (const DocumentSection& section : document_sections()) {
        section.key_rows(state);
    }
}

// Gathers all that printing needs, so print_config_document works from the job without the state.
// One flag is pushed per section, in list order.
ConfigPrintJob config_print_job(const SettingsState& state) {
    ConfigPrintJob job;
    job.document = state.document;
    auto forms = std::make_shared<DocumentForms>();
    for (const DocumentSection& section : document_sections()) {
        job.changed.push_back(section.dirty(state));
        section.snapshot(state, *forms);
    }
    job.forms = std::move(forms);
    return job;
}

Result<std::string> print_config_document(const ConfigPrintJob& job) {
    const auto sections = document_sections();
    // With nothing changed, the stored text is returned without being parsed, so it comes back
    // byte for byte.
    if (std::none_of(job.changed.begin(), job.changed.end(),
                     [](bool changed) { return changed; })) {
        return job.document;
    }
    Result<TomlDocument> document = TomlDocument::parse(job.document);
    if (!document.ok()) {
        return fail(document.error());
    }
    // The second bound covers a job with fewer flags than sections: those without a flag are not
    // written.
    for (std::size_t i = 0; i < sections.size() && i < job.changed.size(); ++i) {
        if (!job.changed[i]) {
            continue;
        }
        // A failed write abandons the local document, so no partly edited text is returned.
        if (Result<void> written = sections[i].write(*job.forms, *document); !written.ok()) {
            return fail(written.error());
        }
    }
    return document->to_text();
}

Result<std::string> build_config_document(const SettingsState& state) {
    return print_config_document(config_print_job(state));
}

bool section_dirty(const SettingsState& state, SettingsSection section) {
    if (section == SettingsSection::Labels) {
        return !(state.label_form == state.label_form_loaded);
    }
    for (const DocumentSection& document_section : document_sections()) {
        const auto& tabs = document_section.tabs;
        // The first section listing the tab decides, and tabs sharing a section report the same
        // answer. A tab without a section counts as unchanged.
        if (std::find(tabs.begin(), tabs.end(), section) != tabs.end()) {
            return document_section.dirty(state);
        }
    }
    return false;
}

// Takes the forms that were sent and not the current ones, because the state may have been edited
// since they were captured.
void mark_sections_saved(SettingsState& state, const DocumentForms& sent) {
    for (const DocumentSection& section : document_sections()) {
        section.mark_saved(state, sent);
    }
}

void mark_sections_saved(SettingsState& state) {
    // Rows are keyed before the snapshot, so the forms passed on as sent include what key_rows did
    // to the state.
    key_added_rows(state);
    const ConfigPrintJob job = config_print_job(state);
    mark_sections_saved(state, *job.forms);
}

bool has_unsaved_edits(const SettingsState& state) {
    const auto sections = document_sections();
    return !(state.label_form == state.label_form_loaded) ||
           std::any_of(sections.begin(), sections.end(),
                       [&state](const DocumentSection& s) { return s.dirty(state); });
}

bool edited_since_save(const SettingsState& state) {
    // Without a save under way, or with one that carries no forms, there is nothing to compare
    // against. The label form plays no part in this test.
    if (!state.saving || !state.saving->forms) {
        return false;
    }
    const DocumentForms& sent = *state.saving->forms;
    const auto sections = document_sections();
    return std::any_of(sections.begin(), sections.end(),
                       [&](const DocumentSection& s) { return s.differs(state, sent); });
}

void discard_edits(SettingsState& state) {
    for (const DocumentSection& section : document_sections()) {
        // During a save the edits go back to the forms being sent, not to the older loaded ones,
        // so the form agrees with the document being saved.
        if (state.saving && state.saving->forms) {
            section.restore(state, *state.saving->forms);
        } else {
            section.discard(state);
        }
    }
    // Follows the same rule for labels: the form already sent if there is one, otherwise the
    // loaded one.
    state.label_form = state.work.label_sent ? *state.work.label_sent : state.label_form_loaded;
    clear_list_selections(state);
}

}  // namespace quillet
