// The settings dialog's tabs: their names and captions.
#include "settings/sections.hpp"

#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Supplies the settings tabs' names and captions from one constant table indexed by the numeric
// value of SettingsSection. Both lookups go through texts_of and translate on each call, so the
// table itself holds the untranslated texts.
struct SectionTexts {
    std::string_view name;
    std::string_view caption;
};

// The rows must follow the numeric order of SettingsSection. An extra row does not compile, but a
// missing one would leave empty texts at the end.
constexpr SectionTexts kTexts[kSettingsSectionCount] = {
    {"Connection", "Daemon paths and bind address; changes apply on restart."},
    {"Session", "Engine limits; changes apply as soon as they are saved."},
    {"AutoAdd", "Watch directories; a 1 s scan picks up new .torrent and .magnet files."},
    {"Hooks", "Programs run on added, finished, removed and error events."},
    {"Scheduler",
     "A 24\u00d77 weekly grid: green = session defaults, yellow = limits, red = pause."},
    {"Notifications",
     "Webhook channels fed by the event journal, with retry and a dead-letter box."},
    {"Storage", "Filesystem zones: each label's library folder and the staging folder per disk."},
    {"Import", "Copy torrents from another client; the preview only reads the source."},
    {"Labels", "Definitions, limits and auto-assignment rules."},
    {"RSS", "Feeds the daemon polls; add them like servers."},
    {"Appearance", "Dark or light, with an accent colour; saved to gui.toml."},
};

const SectionTexts& texts_of(SettingsSection section) {
    const auto index = static_cast<std::size_t>(section);
    // A value outside the enum, such as 11, gets the Connection texts instead of reading past the
    // table.
    return kTexts[index < kSettingsSectionCount ? index : 0];
}

}  // namespace

std::string_view section_name(SettingsSection section) {
    if (section == SettingsSection::Rss) {
        return texts_of(section).name;
    }
    return tr(texts_of(section).name);
}

std::string_view section_caption(SettingsSection section) {
    return tr(texts_of(section).caption);
}

}  // namespace quillet
