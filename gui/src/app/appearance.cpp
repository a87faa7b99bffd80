// The Appearance tab's messages: theme, accent and language, in force at once and saved to
// gui.toml on the pool, in the order made. Each click saves only what it changed, so another
// window's choice of the others stays in the file.
#include "app/client_config.hpp"
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

namespace quillet {

Task apply_theme(App& app, const std::string& theme) {
    Task save = save_client_config(app, ConfigChange{ConfigChange::Kind::Theme, {}, false},
                                   [theme](GuiConfig& config) { config.theme = theme; });
    theme::set_palette(palette_for_config(app.config));
    return save;
}

Task apply_accent(App& app, const std::string& accent) {
    Task save = save_client_config(app, ConfigChange{ConfigChange::Kind::Accent, {}, false},
                                   [accent](GuiConfig& config) { config.accent = accent; });
    theme::set_palette(palette_for_config(app.config));
    return save;
}

Task apply_language(App& app, const std::string& tag) {
    set_language(parse_language(tag));
    return save_client_config(app, ConfigChange{ConfigChange::Kind::Language, {}, false},
                              [tag](GuiConfig& config) { config.lang = tag; });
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

}  // namespace quillet
