// The Appearance tab's messages: theme, accent and language, in force at once and saved to
// gui.toml on the pool, in the order made.
#include "app/client_config.hpp"
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

namespace quillet {

namespace {

// Sets the theme and accent this window shows, in the window and in gui.toml alike.
Task apply_palette_and_save(App& app, const std::string& theme,
                            const std::optional<std::string>& accent) {
    const auto edit = [theme, accent](GuiConfig& config) {
        std::optional<std::string_view> shown;
        if (accent) {
            shown = *accent;
        }
        set_theme_and_accent(config, theme, shown);
    };
    Task save = save_client_config_later(app, edit, false);
    theme::set_palette(palette_for_config(app.config));
    return save;
}

}  // namespace

Task apply_theme(App& app, const std::string& theme) {
    return apply_palette_and_save(app, theme, app.config.accent);
}

Task apply_accent(App& app, const std::string& accent) {
    return apply_palette_and_save(app, app.config.theme.value_or("dark"), accent);
}

Task apply_language(App& app, const std::string& tag) {
    set_language(parse_language(tag));
    return save_client_config_later(
        app, [tag](GuiConfig& config) { config.lang = tag; }, true);
}

Task handle(App& app, msg::ThemeChanged&& message) {
    return apply_theme(app, message.theme);
}

Task handle(App& app, msg::AccentChanged&& message) {
    return apply_accent(app, message.accent);
}

Task handle(App& app, msg::LanguageChanged&& message) {
    return apply_language(app, message.tag);
}

Task handle(App& app, msg::GuiConfigSaved&& message) {
    on_client_config_saved(app, std::move(message));
    return Task::none();
}

}  // namespace quillet
