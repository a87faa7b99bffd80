// Platform: the clocks and the few effects on the machine that the core uses, behind one interface.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/gui_config.hpp"
#include "files/private_files.hpp"
#include "quillet/base/result.hpp"
#include "types/records.hpp"

namespace quillet {

// The core reaches time and the user's machine only through this interface, so tests control
// the clocks and never touch the user's files. SystemPlatform (platform/) is the real one; the
// headless runtime's TestPlatform records what the core asked for.
class Platform {
  public:
    virtual ~Platform() = default;

    virtual SteadyTime steady_now() = 0;
    virtual WallTime wall_now() = 0;

    // Saves one change to gui.toml at path as update_gui_config does (applied to what the file
    // holds now; `own` is written when it does not load); `old` says when the file there is
    // kept. Returns what the file holds afterwards.
    virtual Result<GuiConfigUpdated> update_gui_config(const std::string& path,
                                                       const GuiConfigEdit& edit,
                                                       const GuiConfig& own, OldConfigFile old) = 0;
    // Writes bytes into a new file in this run's private folder under the temporary directory,
    // named "{stem}{extension}", or "{stem}-2{extension}" and so on when that name is taken (the
    // stem shortened where the name would be too long), and returns it to be read back through
    // the folder. An existing file is never replaced. Fails with "{path}: {reason}"
    // (PrivateFolder::write_new).
    virtual Result<PrivateFile> write_temp_file(std::string_view stem, std::string_view extension,
                                                std::string_view bytes) = 0;
    // Whether a folder exists at path on this machine.
    virtual bool folder_exists(const std::string& path) = 0;
    // Opens the folder in the desktop's file manager: xdg-open with the folder's file:// URL as
    // its only argument, no shell involved.
    virtual Result<void> open_folder(const std::string& path) = 0;
    // The process's resident set size in kB, 0 when it cannot be read.
    virtual std::uint64_t resident_memory_kb() = 0;
    // Reports an unexpected failure (an exception that reached the update step).
    virtual void report_crash(const std::exception_ptr& error) = 0;
};

}  // namespace quillet
