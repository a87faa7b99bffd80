// What the settings page frame shows around a section: the status line and the footer buttons.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/settings_state.hpp"

namespace quillet {

enum class StatusTone : std::uint8_t { Danger, Muted, Warning, Faint };

// The footer's status text: the error, else the notice, else the unsaved-changes line of the
// current section, else nothing. A notice set beside an error (the way out of a refused save)
// is shown too, after it.
struct SettingsStatusLine {
    std::string text;
    StatusTone tone = StatusTone::Faint;
    std::string notice;  // shown muted after the error; empty when there is none
};
SettingsStatusLine settings_status_line(const SettingsState& settings);

// What a footer button asks for; the view sends the matching message.
enum class FooterAction : std::uint8_t { Reload, SaveConfig, SaveLabel, PreviewImport, StartImport };

struct FooterButton {
    std::string label;  // as shown
    FooterAction action = FooterAction::Reload;
    bool enabled = false;
};
// The current section's two footer buttons.
std::array<FooterButton, 2> settings_footer(const SettingsState& settings);

}  // namespace quillet
