// What the settings page frame shows around a section: the status line and the footer buttons.
#include "settings/page_frame.hpp"

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/import_page.hpp"

namespace quillet {

SettingsStatusLine settings_status_line(const SettingsState& settings) {
    if (settings.error) {
        return {*settings.error, StatusTone::Danger, settings.notice};
    }
    if (!settings.notice.empty()) {
        return {settings.notice, StatusTone::Muted, {}};
    }
    if (section_dirty(settings, settings.section)) {
        return {std::string(tr("Unsaved changes; Reload discards them")), StatusTone::Warning,
                {}};
    }
    return {};
}

std::array<FooterButton, 2> settings_footer(const SettingsState& settings) {
    const bool idle = !settings.busy;
    switch (settings.section) {
        case SettingsSection::Import:
            return {FooterButton{std::string(tr("Preview")), FooterAction::PreviewImport,
                                 !settings.import_previewing &&
                                     !trim_whitespace(settings.import_state_dir).empty()},
                    FooterButton{
                        std::string(tr("Import paused")), FooterAction::StartImport,
                        idle && import_matches_preview(settings) && !settings.import_running}};
        case SettingsSection::Labels:
            return {FooterButton{"Reload", FooterAction::Reload, idle},
                    FooterButton{
                        "Save", FooterAction::SaveLabel,
                        idle && (settings.selected_label.has_value() || settings.creating_label)}};
        case SettingsSection::Appearance:
            return {FooterButton{"Reload", FooterAction::Reload, idle},
                    FooterButton{"Save", FooterAction::SaveConfig, false}};
        default:
            return {FooterButton{"Reload", FooterAction::Reload, idle},
                    FooterButton{"Save", FooterAction::SaveConfig, idle}};
    }
}

}  // namespace quillet
