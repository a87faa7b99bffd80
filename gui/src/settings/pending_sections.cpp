// Document sections whose tabs arrive with later work. Until then a section loads its default
// form and, never being changed, is never written: its text, comments and keys stay as they are.
// A section leaves this file when its tab's own file defines it.
#include <type_traits>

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

}  // namespace

// One section whose tab is not built yet: its form pair, its document entry and its tab.
#define QUILLET_PENDING_SECTION(function, form, entry, tab)                                   \
    const DocumentSection& function() {                                                       \
        using Form = std::remove_cvref_t<decltype(SettingsState::form)>;                      \
        static constexpr SettingsSection kTabs[] = {SettingsSection::tab};                    \
        static const DocumentSection section =                                                \
            pending<&SettingsState::form, &SettingsState::form##_loaded, Form>(entry, kTabs); \
        return section;                                                                       \
    }

QUILLET_PENDING_SECTION(watch_dirs_document_section, watch_dirs, "autoadd", AutoAdd)
QUILLET_PENDING_SECTION(hooks_document_section, hooks, "hook", Hooks)
QUILLET_PENDING_SECTION(scheduler_document_section, scheduler, "scheduler", Scheduler)

#undef QUILLET_PENDING_SECTION

}  // namespace quillet
