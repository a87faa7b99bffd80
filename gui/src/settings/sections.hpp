// The settings dialog's tabs: their names and captions.
#pragma once

#include <array>
#include <string_view>

#include "settings/settings_fields.hpp"

namespace quillet {

inline constexpr std::size_t kSettingsSectionCount = 11;

// Every tab, in the order of the tab bar.
inline constexpr std::array<SettingsSection, kSettingsSectionCount> kSettingsSections = {
    SettingsSection::Connection, SettingsSection::Session,    SettingsSection::AutoAdd,
    SettingsSection::Hooks,      SettingsSection::Scheduler,  SettingsSection::Notifications,
    SettingsSection::Storage,    SettingsSection::Import,     SettingsSection::Labels,
    SettingsSection::Rss,        SettingsSection::Appearance,
};

// The tab name in the current language ("RSS" is never translated).
std::string_view section_name(SettingsSection section);
// The one-line caption under the title, in the current language.
std::string_view section_caption(SettingsSection section);

}  // namespace quillet
