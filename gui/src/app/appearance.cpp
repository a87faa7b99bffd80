// The Appearance tab's messages: theme, accent and language, in force at once and saved to
// gui.toml in the same step.
#include "app/client_config.hpp"
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

namespace quillet {

namespace {

// Sets the theme and accent this window shows, in the window and in gui.toml alike.
void apply_palette_and_save(App& app, const std::string& theme,
                            const std::optional<std::string>& accent) {
    const auto edit = [theme, accent](GuiConfig& config) {
        std::optional<std::string_view> shown;
        if (accent) {
            shown = *accent;
        }
        set_theme_and_accent(config, theme, shown);
    };
    const Result<void> saved = save_client_config(app, edit);
    theme::set_palette(palette_for_config(app.config));
    if (!saved.ok()) {
        set_notice(app, "Cannot save appearance: " + saved.error());
    }
}

}  // namespace

void apply_theme(App& app, const std::string& theme) {
    apply_palette_and_save(app, theme, app.config.accent);
}

void apply_accent(App& app, const std::string& accent) {
    apply_palette_and_save(app, app.config.theme.value_or("dark"), accent);
}

void apply_language(App& app, const std::string& tag) {
    set_language(parse_language(tag));
    if (Result<void> saved =
            save_client_config(app, [tag](GuiConfig& config) { config.lang = tag; });
        !saved.ok()) {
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
