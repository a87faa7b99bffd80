// Saving the client configuration from the core.
#include "app/client_config.hpp"

namespace quillet {

Result<void> save_client_config(App& app) {
    const OldConfigFile old =
        app.config_unloaded_at_start ? OldConfigFile::Keep : OldConfigFile::KeepIfUnloadable;
    Result<void> saved = app.platform().save_gui_config(app.config, app.config_path, old);
    if (saved.ok()) {
        app.config_unloaded_at_start = false;
    }
    return saved;
}

}  // namespace quillet
