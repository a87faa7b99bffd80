// The Appearance tab's messages: theme, accent and language, in force at once and saved to
// gui.toml in the same step.
#include "app/client_config.hpp"
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

namespace quillet {

namespace {

void apply_palette_and_save(App& app) {
    theme::set_palette(palette_for_config(app.config));
    if (Result<void> saved = save_client_config(app); !saved.ok()) {
        set_notice(app, "Cannot save appearance: " + saved.error());
    }
}

}  // namespace

void apply_theme(App& app, const std::string& theme) {
    std::optional<std::string_view> accent;
    if (app.config.accent) {
        accent = *app.config.accent;
    }
    set_theme_and_accent(app.config, theme, accent);
    apply_palette_and_save(app);
}

void apply_accent(App& app, const std::string& accent) {
    const std::string theme = app.config.theme.value_or("dark");
    set_theme_and_accent(app.config, theme, accent);
    apply_palette_and_save(app);
}

void apply_language(App& app, const std::string& tag) {
    app.config.lang = tag;
    set_language(parse_language(tag));
    if (Result<void> saved = save_client_config(app); !saved.ok()) {
        set_notice(app, "Cannot save language: " + saved.error());
    }
}

Task handle(App& app, msg::ThemeChanged&& message) {
    apply_theme(app, message.theme);
    return Task::none();
}

Task handle(App& app, msg::AccentChanged&& message) {
    apply_accent(app, message.accent);
    return Task::none();
}

Task handle(App& app, msg::LanguageChanged&& message) {
    apply_language(app, message.tag);
    return Task::none();
}

}  // namespace quillet
