// The settings document flow: the ordered sections, load, save and the unsaved-changes test.
#include "settings/document_sections.hpp"

#include <algorithm>

#include "settings/core_section.hpp"

namespace quillet {
namespace {

constexpr SettingsSection kCoreTabs[] = {SettingsSection::Connection, SettingsSection::Session};

Result<CoreForm> load_core(const toml::table& document) {
    return load_core_form(document);
}

void clear_list_selections(SettingsState& state) {
    state.selected_watch_dir.reset();
    state.selected_feed.reset();
    state.selected_zone.reset();
    state.selected_webhook.reset();
    state.selected_telegram.reset();
    state.selected_hook.reset();
}

}  // namespace

const DocumentSection& core_document_section() {
    static const DocumentSection section =
        make_document_section<&SettingsState::core, &SettingsState::core_loaded, load_core,
                              static_cast<Result<void> (*)(const CoreForm&, TomlDocument&)>(
                                  write_core_section)>("core", kCoreTabs);
    return section;
}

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

Result<void> load_settings_form(SettingsState& state, std::string_view text, std::uint64_t revision,
                                std::vector<std::string> env_locked) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    std::vector<DocumentSection::Install> installs;
    installs.reserve(document_sections().size());
    for (const DocumentSection& section : document_sections()) {
        Result<DocumentSection::Install> loaded = section.load(document->tree());
        if (!loaded.ok()) {
            return fail(loaded.error());
        }
        installs.push_back(std::move(*loaded));
    }
    for (DocumentSection::Install& install : installs) {
        install(state);
    }
    state.document = std::string(text);
    state.revision = revision;
    state.env_locked = std::move(env_locked);
    clear_list_selections(state);
    // A preview was read for a feed of the document it replaces.
    state.work.rss_preview = {};
    return {};
}

Result<std::string> build_config_document(const SettingsState& state) {
    const auto sections = document_sections();
    if (std::none_of(sections.begin(), sections.end(),
                     [&state](const DocumentSection& s) { return s.dirty(state); })) {
        return state.document;
    }
    Result<TomlDocument> document = TomlDocument::parse(state.document);
    if (!document.ok()) {
        return fail(document.error());
    }
    for (const DocumentSection& section : sections) {
        if (!section.dirty(state)) {
            continue;
        }
        if (Result<void> written = section.write(state, *document); !written.ok()) {
            return fail(written.error());
        }
    }
    return document->to_text();
}

bool section_dirty(const SettingsState& state, SettingsSection section) {
    if (section == SettingsSection::Labels) {
        return !(state.label_form == state.label_form_loaded);
    }
    for (const DocumentSection& document_section : document_sections()) {
        const auto& tabs = document_section.tabs;
        if (std::find(tabs.begin(), tabs.end(), section) != tabs.end()) {
            return document_section.dirty(state);
        }
    }
    return false;
}

void mark_sections_saved(SettingsState& state) {
    for (const DocumentSection& section : document_sections()) {
        section.mark_saved(state);
    }
}

bool has_unsaved_edits(const SettingsState& state) {
    const auto sections = document_sections();
    return !(state.label_form == state.label_form_loaded) ||
           std::any_of(sections.begin(), sections.end(),
                       [&state](const DocumentSection& s) { return s.dirty(state); });
}

void discard_edits(SettingsState& state) {
    for (const DocumentSection& section : document_sections()) {
        section.discard(state);
    }
    state.label_form = state.label_form_loaded;
    clear_list_selections(state);
}

}  // namespace quillet
