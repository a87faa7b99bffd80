// The client's own configuration file, gui.toml: its records, where it lives, loading and saving.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quillet/base/result.hpp"

namespace quillet {

// One saved server. Fields are written in this order.
struct ServerProfile {
    std::string name;    // key of every look-up, compared byte for byte
    std::string server;  // the daemon URL
    std::string ca;      // path of the PEM file trusted for the connection (any bytes)
    std::string token;   // API token, stored as entered; may be empty
    std::optional<std::string> fingerprint;  // pinned SHA-256 fingerprint of the CA's first cert

    bool operator==(const ServerProfile&) const = default;
};

// The client configuration. Fields are written in this order; the default has nothing set.
struct GuiConfig {
    std::vector<ServerProfile> profiles;  // in the user's order; names may repeat after hand edits
    std::optional<std::string> active;    // name of the active profile
    std::optional<std::string> theme;     // exactly "light" selects the light palette
    std::optional<std::string> accent;    // "#rrggbb"
    std::optional<std::string> lang;      // interface language tag ("hu" or "en")

    bool operator==(const GuiConfig&) const = default;
};

// Where gui.toml lives: $XDG_CONFIG_HOME/quillet/gui.toml when that is an absolute path, else
// $HOME/.config/quillet/gui.toml (HOME unset or empty: the account's home directory), and only
// when there is no home at all the relative "quillet-gui.toml".
std::string gui_config_path();

// Reads gui.toml. A path that cannot be reached (no file, no directory) gives the default
// configuration; a file that cannot be read (also one that is not a regular file, is above 1 MiB
// or is not UTF-8) gives "cannot read <path>: <reason>"; a file that is not
// valid TOML or does not fit the records gives "invalid GUI config <path>: <problem at position>".
Result<GuiConfig> load_gui_config(const std::string& path);

// What a save does with a regular file that is already at the path.
enum class OldConfigFile {
    KeepIfUnloadable,  // moved aside only when it does not load now
    Keep,              // moved aside whatever it holds: it did not load when the client started
};

// Writes the whole configuration to path, creating missing parent directories. The text goes
// to a temporary file beside it (mode 0600 from the start), is flushed to disk and renamed over
// the old file, so a failure at any step leaves the previous file as it was. A regular file at
// path that does not load (a hand edit gone wrong), or any regular file there when `old` is
// Keep, is first moved aside to "<path>.invalid", replacing an older one, so a save never
// silently discards what the user wrote.
Result<void> save_gui_config(const GuiConfig& config, const std::string& path,
                             OldConfigFile old = OldConfigFile::KeepIfUnloadable);

// One window's change to the configuration (a server added, edited or deleted by name, a key
// set), applied to what the file holds when it is saved.
using GuiConfigEdit = std::function<void(GuiConfig&)>;

// Which file is at a path, as the system describes it: a save replaces the file, so a new save
// always gives a new stamp, and an unchanged stamp means nobody saved since.
struct GuiConfigStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const GuiConfigStamp&) const = default;
};

// The stamp of the file at path (a link followed), none when there is no file.
std::optional<GuiConfigStamp> gui_config_stamp(const std::string& path);

// What a save left in the file.
struct GuiConfigUpdated {
    GuiConfig config;                     // what the file holds now
    bool kept_aside = false;              // the file that was there is now "<path>.invalid"
    std::optional<GuiConfigStamp> stamp;  // the file as this save left it
};

// Saves one change without undoing what another window or program saved meanwhile: under an
// exclusive lock on "<file>.lock" beside gui.toml (waited for at most 2 s), the file is read
// again, `edit` is applied to what it holds now and the result is written as save_gui_config
// does. When the file is there but does not load, `own` (the caller's whole configuration, the
// change included) is written instead and the file is kept aside as save_gui_config keeps it.
// A failure gives its reason in the system's words without the path, which the caller names
// (kLockHeldTooLong when another program kept the lock).
Result<GuiConfigUpdated> update_gui_config(const std::string& path, const GuiConfigEdit& edit,
                                           const GuiConfig& own,
                                           OldConfigFile old = OldConfigFile::KeepIfUnloadable);

inline constexpr const char* kLockHeldTooLong =
    "another program has held its lock for more than 2 s";

// The serialised form that save_gui_config writes.
Result<std::string> gui_config_to_toml(const GuiConfig& config);

}  // namespace quillet
