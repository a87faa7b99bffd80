// Saving the client configuration from the core.
#pragma once

#include <cstdint>
#include <mutex>

#include "app/app.hpp"
#include "config/gui_config.hpp"
#include "messages/task.hpp"
#include "quillet/base/result.hpp"

namespace quillet {

// The order one window's saves reach gui.toml in, whichever thread runs them: a save runs under
// the mutex and only while no later save of the window has reached the file (a later save
// carries every change of the earlier ones), so the file ends with the last change made.
struct GuiConfigSaveOrder {
    std::mutex mutex;
    std::uint64_t reached = 0;   // the last save that wrote the file
    bool old_file_kept = false;  // a save succeeded: the file that did not load is aside or gone
};

// Makes one change to the client configuration and saves it: `edit` is applied to app.config
// at once and, through the platform, to what gui.toml at app.config_path holds now, so that
// what another window or program saved meanwhile stays (a change not saved yet goes along
// with this one). On success the window's saved servers and active name follow the file,
// and so do the Servers dialog's rows; its theme, accent and language stay the ones in force.
// While the file that failed to load at start-up has not been kept yet, the first save moves it
// aside to "<path>.invalid" whatever it holds by then, so a file repaired by hand while the
// client runs is never replaced without a copy.
Result<void> save_client_config(App& app, const GuiConfigEdit& edit);

// The same save made on the pool: `edit` is in force in app.config at once, and the task ends in
// GuiConfigSaved, which on_client_config_saved applies. Saves reach the file in the order they
// were made; one on its way when the window closes still runs to its end (the runtime waits
// for the pool's work before the process ends).
Task save_client_config_later(App& app, const GuiConfigEdit& edit, bool language);

// The end of a save made on the pool: on success the window's saved servers follow the file (as
// save_client_config does) unless a later save's file is followed already; a failure that no
// later success has made good is told in the notice line.
void on_client_config_saved(App& app, msg::GuiConfigSaved&& result);

}  // namespace quillet
