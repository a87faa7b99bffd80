// Saving the client configuration from the core.
#pragma once

#include "app/app.hpp"
#include "quillet/base/result.hpp"

namespace quillet {

// Saves app.config to app.config_path through the platform. While the file that failed to load
// at start-up has not been kept yet, the first save moves it aside to "<path>.invalid" whatever
// it holds by then, so a file repaired by hand while the client runs is never replaced without
// a copy.
Result<void> save_client_config(App& app);

}  // namespace quillet
