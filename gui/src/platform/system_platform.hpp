// SystemPlatform: the real clocks, files and processes of this machine, and the helpers it is built
// on.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.hpp"

namespace quillet {

// The real clocks, files and processes of this machine.
class SystemPlatform final : public Platform {
  public:
    // crash_reporter receives every unexpected failure; none given means they are dropped.
    explicit SystemPlatform(std::function<void(const std::exception_ptr&)> crash_reporter = {});

    SteadyTime steady_now() override;
    WallTime wall_now() override;
    Result<GuiConfigUpdated> update_gui_config(const std::string& path, const GuiConfigEdit& edit,
                                               const GuiConfig& own, OldConfigFile old) override;
    Result<PrivateFile> write_temp_file(std::string_view stem, std::string_view extension,
                                        std::string_view bytes) override;
    bool folder_exists(const std::string& path) override;
    Result<void> open_folder(const std::string& path) override;
    std::uint64_t resident_memory_kb() override;
    void report_crash(const std::exception_ptr& error) override;

  private:
    std::function<void(const std::exception_ptr&)> crash_reporter_;
    std::shared_ptr<const PrivateFolder> private_folder_;  // made on the first write, kept
};

// The file:// URL that xdg-open is given for a local folder: the canonical form of an absolute
// path naming an existing directory, every byte but unreserved ASCII and "/" percent-encoded.
// Any other path (relative, missing, not a directory) is an error.
Result<std::string> local_folder_url(const std::string& path);

// Sets an environment variable for this process alone (QT_NO_GLIB, which only the client's own
// toolkit is meant to read): the programs it starts get the variable as it was before. Called on
// the main thread before any other thread starts.
void set_own_environment_variable(const char* name, const char* value);
// The environment a program the client starts gets, as "NAME=value" entries: this process's,
// with each variable set by set_own_environment_variable back as it was (absent, or its value).
std::vector<std::string> child_environment();

// The VmRSS figure of a /proc/self/status text in kB; 0 without a readable one.
std::uint64_t parse_resident_memory_kb(std::string_view status_text);

}  // namespace quillet
