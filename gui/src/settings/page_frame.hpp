// What the settings page frame shows around a section: the status line and the footer buttons.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/settings_state.hpp"

namespace quillet {

enum class StatusTone : std::uint8_t { Danger, Muted, Warning, Faint };

// The footer's status text: the error, else the notice, else the unsaved-changes line of the
// current section, else nothing; while a save is on its way, "Saving…" in place of the last
// two; while "Discard unsaved changes?" waits for an answer, that question. Below an error only
// the notice that came with it shows (the way out of a refused
// save). While the loaded document can no longer be saved (`saveable` false: it was read under
// an earlier connection, or the last load failed) a line says so, whatever the others show, and
// says where it is mended: on the daemon when its document cannot be read here, else by Reload.
struct SettingsStatusLine {
    std::string text;
    StatusTone tone = StatusTone::Faint;
    std::string notice;      // shown muted after the error; empty when there is none
    std::string unsaveable;  // shown in the warning colour; empty while Save may send
};
SettingsStatusLine settings_status_line(const SettingsState& settings, bool saveable = true);

// What a footer button asks for; the view sends the matching message.
enum class FooterAction : std::uint8_t {
    Reload,
    SaveConfig,
    SaveLabel,
    PreviewImport,
    StartImport,
    DiscardEdits,
    KeepEditing,
};

struct FooterButton {
    std::string label;  // as shown
    FooterAction action = FooterAction::Reload;
    bool enabled = false;
    // It would act but for a call of the page on its way: shown busy, it keeps the keyboard.
    bool busy = false;
};
// The current section's two footer buttons; "Discard" and "Keep editing" while the question waits.
std::array<FooterButton, 2> settings_footer(const SettingsState& settings);

}  // namespace quillet
