// Saving the client configuration from the core.
#pragma once

#include "app/app.hpp"
#include "config/gui_config.hpp"
#include "quillet/base/result.hpp"

namespace quillet {

// Makes one change to the client configuration and saves it: `edit` is applied to app.config
// at once and, through the platform, to what gui.toml at app.config_path holds now, so that
// what another window or program saved meanwhile stays (a change that failed to save goes along
// with the next one). On success the window's saved servers and active name follow the file,
// and so do the Servers dialog's rows; its theme, accent and language stay the ones in force.
// While the file that failed to load at start-up has not been kept yet, the first save moves it
// aside to "<path>.invalid" whatever it holds by then, so a file repaired by hand while the
// client runs is never replaced without a copy.
Result<void> save_client_config(App& app, const GuiConfigEdit& edit);

}  // namespace quillet
