// Saving the client configuration from the core, and following what other windows save.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "app/app.hpp"
#include "config/gui_config.hpp"
#include "messages/task.hpp"

namespace quillet {

// What one window's saves and readings of gui.toml share on the pool. A save runs under the
// mutex and only while no later save of the window has reached the file (a later save carries
// every change of the earlier ones), so the file ends with the last change made; the readings
// and the saves are numbered under it in the order they reach the file.
struct GuiConfigSaveOrder {
    std::mutex mutex;
    std::uint64_t reached = 0;   // the last save that wrote the file
    bool old_file_kept = false;  // a save succeeded: the file that did not load is aside or gone
    std::uint64_t readings = 0;  // the readings and successful saves so far
};

// Notes which file is at app.config_path as the window starts, before it reads it, so that the
// first look at the file reads it again only when it changed since.
void begin_client_config(App& app);

// Makes one change to the client configuration and saves it on the pool: `edit` is in force in
// app.config at once and is applied, through the platform, to what gui.toml holds when the save
// runs, so that what another window or program saved meanwhile stays (a change not saved yet
// goes along with this one). The task ends in GuiConfigSaved. Saves reach the file in the order
// they were made; one on its way when the window closes still runs to its end (the runtime
// waits for the pool's work before the process ends). While the file that failed to load at
// start-up has not been kept yet, the first save moves it aside to "<path>.invalid" whatever it
// holds by then, so a file repaired by hand while the client runs is never replaced without a
// copy.
Task save_client_config(App& app, ConfigChange change, GuiConfigEdit edit);

// The end of a save. On success the window's servers and active server follow the file, with
// the changes made since on top, and each change it carried is told as saved (a server saved by
// "Test & save" may then connect the window: the returned task). On failure the window shows
// the file again without the servers' changes it carried, each told as not saved with the file
// and the reason; an appearance change stays in force and is saved again at the next look at
// the file.
Task on_client_config_saved(App& app, msg::GuiConfigSaved&& result);

// Looks at gui.toml every second from the boot step on: a look costs one stat while the file is
// the one the window read or saved last, and only a changed file is read, on the pool. A file
// another window saved is read, and the window's servers and active server follow it (its theme,
// accent and language stay its own); a file that does not load is told, and the window keeps what
// it knew.
Task watch_client_config();

}  // namespace quillet
