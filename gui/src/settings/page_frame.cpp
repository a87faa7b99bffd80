// What the settings page frame shows around a section: the status line and the footer buttons.
#include "settings/page_frame.hpp"

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/import_page.hpp"
#include "settings/label_editor.hpp"

namespace quillet {

// Turns the settings state into what surrounds a section, a status line and a pair of footer
// buttons, without changing that state. The unsaveable line is settled first and on its own. One
// chain then picks the text, where an earlier branch hides the later ones: an open question, an
// error, connection and loading, saving, a notice, progress, and last the unsaved edits. The
// footer tests the same discard question first, so its buttons answer what the line asks;
// otherwise the current section decides them.
SettingsStatusLine settings_status_line(const SettingsState& settings, bool saveable) {
    SettingsStatusLine line;
    // Only once a document was loaded can it stop being saveable; a load on its way decides anew.
    const bool loaded_once = !settings.document.empty() || settings.revision != 0;
    // Does not ask for loaded_once, so a first load that ended in an unreadable document is
    // explained too. It comes before the other two cases because both of them point to Reload.
    if (!saveable && !settings.work.busy && settings.document_unreadable) {
        // Reload would read the same document again.
        line.unsaveable = tr("Not saveable: the daemon's document must be fixed on the daemon");
    } else if (!saveable && loaded_once && settings.another_daemon) {
        // Stays up while a call is running; the cases before and after it wait until the page is
        // idle.
        line.unsaveable =
            tr("Not saveable: another daemon answers at this server; Reload loads its "
               "configuration, asking before it discards edits");
    } else if (!saveable && loaded_once && !settings.work.busy) {
        line.unsaveable = tr("Not saveable any more: Reload reads the server's current document");
    }
    if (settings.error && settings.error_cause == SettingsErrorCause::UnsentWrite) {
        line.unsaveable.clear();
    }
    if (settings.discard_prompt && settings.discard_prompt->saving) {
        line.text = tr("A save is on its way; go on without its answer?");
        line.tone = StatusTone::Warning;
    } else if (settings.discard_prompt) {
        line.text = tr("Discard unsaved changes?");
        line.tone = StatusTone::Warning;
    } else if (settings.error) {
        line.text = *settings.error;
        line.tone = StatusTone::Danger;
        line.notice = settings.notice;
    } else if (settings.not_connected) {
        line.text = tr("Not connected");
        line.tone = StatusTone::Danger;
    } else if (settings.loading) {
        line.text = tr("Loading…");
        line.tone = StatusTone::Muted;
    } else if ((settings.saving && edited_since_save(settings)) ||
               label_edited_since_save(settings)) {
        // Has to be tested before the plain "Saving…" branch, which would otherwise hide the
        // warning while the save is in flight.
        line.text = tr("Saving; edits made since Save was pressed are not in this save");
        line.tone = StatusTone::Warning;
    } else if (settings.work.save_in_flight) {
        line.text = tr("Saving…");
        line.tone = StatusTone::Muted;
    } else if (!settings.notice.empty()) {
        line.text = settings.notice;
        line.tone = StatusTone::Muted;
        // A save's outcome does not hide the edits it did not take.
        if (section_dirty(settings, settings.section)) {
            line.notice = tr("Unsaved changes; Reload asks before discarding them");
        }
    } else if (!settings.work.progress.empty()) {
        line.text = settings.work.progress;
        line.tone = StatusTone::Muted;
    } else if (section_dirty(settings, settings.section)) {
        line.text = tr("Unsaved changes; Reload asks before discarding them");
        line.tone = StatusTone::Warning;
    }
    return line;
}

std::array<FooterButton, 2> settings_footer(const SettingsState& settings) {
    const bool idle = !settings.work.busy;
    // A button that could act once the call on its way is over.
    const auto waiting = [](std::string label, FooterAction action, bool can_act, bool free) {
        // At most one of enabled and busy is set. With can_act true and free false the button is
        // disabled but busy; with can_act false it is neither, whatever free says.
        return FooterButton{std::move(label), action, can_act && free, can_act && !free};
    };
    if (settings.discard_prompt && settings.discard_prompt->saving) {
        // Both answers stay enabled during the save, since they do not go through waiting(). "Go
        // on" sends the same action as "Discard"; only the label differs.
        return {FooterButton{std::string(tr("Go on")), FooterAction::DiscardEdits, true},
                FooterButton{std::string(tr("Keep editing")), FooterAction::KeepEditing, true}};
    }
    if (settings.discard_prompt) {
        return {FooterButton{std::string(tr("Discard")), FooterAction::DiscardEdits, true},
                FooterButton{std::string(tr("Keep editing")), FooterAction::KeepEditing, true}};
    }
    switch (settings.section) {
        case SettingsSection::Import:
            // Preview is held back only by another preview, while the import needs the whole page
            // idle. A directory of nothing but spaces counts as empty and leaves Preview disabled.
            return {
                waiting(std::string(tr("Preview")), FooterAction::PreviewImport,
                        !trim_whitespace(settings.import_state_dir).empty(),
                        !settings.work.import_previewing),
                waiting(std::string(tr("Import paused")), FooterAction::StartImport,
                        import_matches_preview(settings), idle && !settings.work.import_running)};
        case SettingsSection::Labels:
            return {waiting("Reload", FooterAction::Reload, true, idle),
                    waiting("Save", FooterAction::SaveLabel,
                            settings.selected_label.has_value() || settings.creating_label, idle)};
        case SettingsSection::Appearance:
            // Save keeps its place here but is neither enabled nor busy.
            return {waiting("Reload", FooterAction::Reload, true, idle),
                    FooterButton{"Save", FooterAction::SaveConfig, false}};
        default:
            // Save is offered without asking whether the section has edits.
            return {waiting("Reload", FooterAction::Reload, true, idle),
                    waiting("Save", FooterAction::SaveConfig, true, idle)};
    }
}

}  // namespace quillet
