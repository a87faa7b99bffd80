// Document sections whose tabs arrive with later work. Until then a section loads its default
// form and, never being changed, is never written: its text, comments and keys stay as they are.
// A section leaves this file when its tab's own file defines it.
#include "settings/document_sections.hpp"

namespace quillet {
namespace {

template <class Form>
Result<Form> untouched(const toml::table&) {
    return Form{};
}

template <class Form>
Result<void> not_written(const Form&, TomlDocument&) {
    return {};
}

template <auto Edited, auto Loaded, class Form>
DocumentSection pending(std::string_view name, std::span<const SettingsSection> tabs) {
    return make_document_section<Edited, Loaded, untouched<Form>, not_written<Form>>(name, tabs);
}

using WatchDirs = std::vector<WatchDirRow>;
using Hooks = std::vector<HookRow>;
constexpr SettingsSection kAutoAddTabs[] = {SettingsSection::AutoAdd};
constexpr SettingsSection kHookTabs[] = {SettingsSection::Hooks};
constexpr SettingsSection kSchedulerTabs[] = {SettingsSection::Scheduler};
constexpr SettingsSection kNotifyTabs[] = {SettingsSection::Notifications};
constexpr SettingsSection kStorageTabs[] = {SettingsSection::Storage};
constexpr SettingsSection kRssTabs[] = {SettingsSection::Rss};

}  // namespace

const DocumentSection& watch_dirs_document_section() {
    static const DocumentSection section =
        pending<&SettingsState::watch_dirs, &SettingsState::watch_dirs_loaded, WatchDirs>(
            "autoadd", kAutoAddTabs);
    return section;
}

const DocumentSection& hooks_document_section() {
    static const DocumentSection section =
        pending<&SettingsState::hooks, &SettingsState::hooks_loaded, Hooks>("hook", kHookTabs);
    return section;
}

const DocumentSection& scheduler_document_section() {
    static const DocumentSection section =
        pending<&SettingsState::scheduler, &SettingsState::scheduler_loaded, SchedulerForm>(
            "scheduler", kSchedulerTabs);
    return section;
}

const DocumentSection& notify_document_section() {
    static const DocumentSection section =
        pending<&SettingsState::notify, &SettingsState::notify_loaded, NotifyForm>("notify",
                                                                                   kNotifyTabs);
    return section;
}

const DocumentSection& storage_document_section() {
    static const DocumentSection section =
        pending<&SettingsState::storage, &SettingsState::storage_loaded, StorageForm>(
            "diskguard", kStorageTabs);
    return section;
}

const DocumentSection& rss_document_section() {
    static const DocumentSection section =
        pending<&SettingsState::rss, &SettingsState::rss_loaded, RssForm>("rss", kRssTabs);
    return section;
}

}  // namespace quillet
