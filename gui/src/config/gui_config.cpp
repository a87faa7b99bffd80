// Loading and saving gui.toml, and where it lives.
#include "config/gui_config.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "config/text_file.hpp"
#include "quillet/base/utf8.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/tomledit/strings.hpp"

namespace quillet {
namespace {

// Owner read and write only, because gui.toml holds API tokens. The new file, the lock file and a
// file moved aside all get this mode.
constexpr mode_t kConfigFileMode = 0600;
// A hand-written gui.toml is a few kilobytes; anything above this is refused unread.
constexpr std::uint64_t kMaxConfigFileBytes = 1024 * 1024;
constexpr mode_t kDirectoryMode = 0777;  // reduced by the process's umask

// Adds a slash only where one is needed: "/home/u" and "/home/u/" both give "/home/u/.config". An
// empty base returns the component alone, so the result stays relative.
std::string join(std::string base, std::string_view component) {
    if (!base.empty() && base.back() != '/')
        base += '/';
    base += component;
    return base;
}

// Copies the system's text for an errno value. Callers save errno first where a clean-up call such
// as unlink could overwrite it before this runs.
std::string os_error(int code) {
    return std::strerror(code);
}

// The home directory of the account running the process, or empty.
std::string account_home() {
    // sysconf returns -1 when the system states no size, and the buffer then starts at 16384
    // bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles (16384, 32768 and so on) until it
    // does. Any other result ends the loop.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // found stays null both when the account has no entry and when the look-up fails; either way
    // the caller gets an empty string.
    if (found == nullptr || found->pw_dir == nullptr)
        return {};
    // pw_dir points into buffer, so it has to be copied into the returned string before buffer
    // goes away.
    return found->pw_dir;
}

// --- Mapping the TOML document onto the records --------------------------------------------

// A structural problem with the place in the text where it was found.
struct MapError {
    std::string text;
};

std::string at_position(std::string text, const toml::source_region& where) {
    if (where.begin.line == 0)
        return text;
    return text + " at line " + std::to_string(where.begin.line) + ", column " +
           std::to_string(where.begin.column);
}

// Names a node's type for an error message. Integers and booleans are shown with their value,
// strings and the remaining types by type alone.
std::string describe(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return "string";  // the value itself may be a token: never echoed
        case toml::node_type::integer:
            return "integer `" + std::to_string(node.as_integer()->get()) + "`";
        case toml::node_type::floating_point:
            return "floating point";
        case toml::node_type::boolean:
            return node.as_boolean()->get() ? "boolean `true`" : "boolean `false`";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            return "datetime";
        case toml::node_type::table:
            return "map";
        case toml::node_type::array:
            return "sequence";
        case toml::node_type::none:
            break;
    }
    return "value";
}

MapError invalid_type(const toml::node& node, std::string_view expected) {
    return {at_position("invalid type: " + describe(node) + ", expected " + std::string(expected),
                        node.source())};
}

// The string at node, or the error for a node of another type.
bool take_string(const toml::node& node, std::string& out, MapError& error) {
    // Exactly one of out and error is written, so a failed call leaves out as it was.
    if (const auto* value = node.as_string()) {
        out = value->get();
        return true;
    }
    error = invalid_type(node, "a string");
    return false;
}

// Reads a profile written as a [[profiles]] table. Keys it does not know are ignored, and a
// missing fingerprint leaves the optional unset.
bool map_profile_table(const toml::table& table, ServerProfile& profile, MapError& error) {
    // Paired by index with required_keys below: a change to the order or number of one must be
    // made in the other and in both loops.
    std::string* const required[] = {&profile.name, &profile.server, &profile.ca, &profile.token};
    const char* const required_keys[] = {"name", "server", "ca", "token"};
    for (int i = 0; i < 4; ++i) {
        if (const toml::node* node = table.get(required_keys[i])) {
            if (!take_string(*node, *required[i], error))
                return false;
        }
    }
    if (const toml::node* node = table.get("fingerprint")) {
        std::string fingerprint;
        if (!take_string(*node, fingerprint, error))
            return false;
        profile.fingerprint = std::move(fingerprint);
    }
    // Absence is checked only after the types of all present keys, so a table with a numeric token
    // and no name reports the token first.
    for (int i = 0; i < 4; ++i) {
        if (table.get(required_keys[i]) == nullptr) {
            error = {at_position("missing field `" + std::string(required_keys[i]) + "`",
                                 table.source())};
            return false;
        }
    }
    return true;
}

// Reads a profile written as a plain array, where position decides the field: name, server, ca,
// token, then an optional fingerprint.
bool map_profile_array(const toml::array& array, ServerProfile& profile, MapError& error) {
    std::string* const fields[] = {&profile.name, &profile.server, &profile.ca, &profile.token};
    // Elements past the fifth are neither read nor reported. With three elements, used is 3: those
    // three are type-checked first, and only then does the length check below fail.
    const std::size_t used = std::min<std::size_t>(array.size(), 5);
    for (std::size_t i = 0; i < used; ++i) {
        if (i < 4) {
            if (!take_string(array[i], *fields[i], error))
                return false;
        } else {
            std::string fingerprint;
            if (!take_string(array[i], fingerprint, error))
                return false;
            profile.fingerprint = std::move(fingerprint);
        }
    }
    if (array.size() < 4) {
        error = {at_position("invalid length " + std::to_string(array.size()) +
                                 ", expected struct ServerProfile with 5 elements",
                             array.source())};
        return false;
    }
    return true;
}

// Stops at the first problem and may leave config partly filled; load_gui_config returns the error
// alone in that case. Top-level keys not named here are ignored, so a later save does not write
// them back.
bool map_config(const toml::table& root, GuiConfig& config, MapError& error) {
    if (const toml::node* node = root.get("profiles")) {
        const toml::array* profiles = node->as_array();
        if (profiles == nullptr) {
            error = invalid_type(*node, "a sequence");
            return false;
        }
        for (const toml::node& element : *profiles) {
            ServerProfile profile;
            if (const auto* table = element.as_table()) {
                if (!map_profile_table(*table, profile, error))
                    return false;
            } else if (const auto* array = element.as_array()) {
                if (!map_profile_array(*array, profile, error))
                    return false;
            } else {
                error = invalid_type(element, "struct ServerProfile");
                return false;
            }
            // Added in file order with no check for equal names, since the order is the user's and
            // names may repeat.
            config.profiles.push_back(std::move(profile));
        }
    }
    const std::pair<const char*, std::optional<std::string>*> optional_texts[] = {
        {"active", &config.active},
        {"theme", &config.theme},
        {"accent", &config.accent},
        {"lang", &config.lang},
    };
    for (const auto& [key, field] : optional_texts) {
        if (const toml::node* node = root.get(key)) {
            std::string text;
            if (!take_string(*node, text, error))
                return false;
            *field = std::move(text);
        }
    }
    return true;
}

// --- Writing ----------------------------------------------------------------------------

Result<void> append_entry(std::string& out, std::string_view key, std::string_view value) {
    // Checked before anything is appended, so a refused value leaves no half-written line in out.
    // The message names the key and never the value, which may be a token.
    if (!is_valid_utf8(value)) {
        return fail(key == "ca" ? std::string("path contains invalid UTF-8 characters")
                                : std::string(key) + " contains invalid UTF-8 characters");
    }
    out += key;
    out += " = ";
    out += tomledit::render_basic_string(value);
    out += '\n';
    return {};
}

// write may take only part of the text, so the written bytes are dropped from the front and the
// rest is tried again. With 10 bytes of which 6 are taken, the next call gets the last 4.
Result<void> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            // A signal arrived before anything was written; the same text is simply tried again.
            if (errno == EINTR)
                continue;
            return fail(os_error(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// "/a/gui.toml" gives "/a", "/gui.toml" gives "/", and a bare file name gives an empty string,
// which create_directories accepts as nothing to do and replace_file turns into ".".
std::string parent_directory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

Result<void> create_directories(const std::string& directory) {
    if (directory.empty())
        return {};
    // Makes each level from the top down: "/a/b/c" tries "/a", "/a/b" and "/a/b/c". The search
    // starts at index 1 to step over a leading slash, and the last round has end at npos, where
    // substr takes the whole path.
    for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
        const std::string prefix = directory.substr(0, end);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
            return fail(os_error(errno));
        }
        if (end == std::string::npos)
            break;
    }
    // mkdir also answers EEXIST for a plain file of that name, which the loop lets through, so the
    // final path is checked to be a directory here.
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0)
        return fail(os_error(errno));
    if (!S_ISDIR(status.st_mode))
        return fail(os_error(ENOTDIR));
    return {};
}

// The file a save replaces: the target of a symbolic link at path (so a linked gui.toml stays
// linked), else path itself.
std::string replaced_file(const std::string& path) {
    // lstat looks at the link itself, where stat would follow it. A link whose target cannot be
    // resolved falls through to path, and the save then replaces the link.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// A regular file at path that does not load (or any, when `old` is Keep) is renamed to
// "<path>.invalid" before it is replaced. Whether it was.
Result<bool> keep_old_file(const std::string& path, OldConfigFile old) {
    // Here a link is followed. Nothing at the path, or something other than a regular file, means
    // there is nothing to keep.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // Loading the file again is the test of whether it is usable. With Keep the test is skipped,
    // so even a file that loads now is moved aside.
    if (old == OldConfigFile::KeepIfUnloadable && load_gui_config(path).ok())
        return false;
    const std::string kept = path + ".invalid";
    // The kept file holds the same API tokens as gui.toml, so it is narrowed as gui.toml is,
    // whatever mode a hand-made file had.
    if (::chmod(path.c_str(), kConfigFileMode) != 0 || ::rename(path.c_str(), kept.c_str()) != 0) {
        return fail("cannot keep the unreadable " + lossy_utf8(path) + " as " + lossy_utf8(kept) +
                    ": " + os_error(errno));
    }
    return true;
}

// Writes text to a new file beside path and renames it over path; the old file is kept as
// "<path>.invalid" first when keep_old_file says so. Whether it was.
Result<bool> replace_file(const std::string& path, std::string_view text, OldConfigFile old) {
    // The temporary file sits in the same directory because rename cannot cross file systems, and
    // within one it swaps the file in a single step. mkstemp fills in the X characters in place,
    // so the string then holds the real name.
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600 from the start
    if (fd < 0)
        return fail(os_error(errno));
    // For failures while fd is still open. The caller builds the error text before the call, so
    // close and unlink cannot change the errno it reports.
    const auto abandon = [&](std::string error) -> Result<bool> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };
    if (Result<void> written = write_all(fd, text); !written)
        return abandon(written.error());
    // Exactly 0600 whatever the umask took away.
    if (::fchmod(fd, kConfigFileMode) != 0)
        return abandon(os_error(errno));
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name pointing at an incomplete file.
    if (::fsync(fd) != 0)
        return abandon(os_error(errno));
    // abandon is not used from here on, because fd must not be closed a second time.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail(os_error(code));
    }
    // Only once the new text is safely on disk is an unloadable old file moved aside.
    Result<bool> kept = keep_old_file(path, old);
    if (!kept) {
        ::unlink(temporary.c_str());
        return kept;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail(os_error(code));
    }
    // Make the rename itself durable; the new file is complete either way.
    std::string directory = parent_directory(path);
    if (directory.empty())
        directory = ".";
    // A failure to open or sync the directory is not reported: the new file is already in place,
    // and only the durability of its name is at stake.
    const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return *kept;
}

// How long a save waits for another one to finish with the file before it gives up.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockRetry{5};

// An exclusive lock on "<file>.lock", held while the object lives. The lock file stays: removing
// it would let a third save lock a new file while a second still holds the old one.
class SaveLock {
  public:
    SaveLock() = default;
    // Not copyable, since two objects holding one descriptor would both close it, and the first
    // would release the lock early.
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock() {
        if (fd_ >= 0)
            ::close(fd_);  // closing releases the lock
    }

    // Meant to be called once per object. On failure an opened descriptor stays in fd_ for the
    // destructor to close.
    Result<void> take(const std::string& file) {
        const std::string lock = file + ".lock";
        // A flock lock lasts while any copy of the descriptor is open; O_CLOEXEC keeps a program
        // started meanwhile from holding it on.
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kConfigFileMode);
        if (fd_ < 0)
            return fail(os_error(errno));
        // The steady clock keeps the wait the same length when the system time is changed. The 2 s
        // also stand in the text of kLockHeldTooLong, so both change together.
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        // LOCK_NB returns at once when another holder has the lock, which lets the loop watch its
        // deadline; a blocking flock could wait without end. At 5 ms a try, 2 s allow about 400
        // tries.
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return fail(os_error(errno));
            if (std::chrono::steady_clock::now() >= deadline)
                return fail(kLockHeldTooLong);
            std::this_thread::sleep_for(kLockRetry);
        }
        return {};
    }

  private:
    int fd_ = -1;
};

}  // namespace

std::string gui_config_path() {
    // A relative XDG_CONFIG_HOME is ignored as if unset, so the location does not depend on the
    // working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return join(join(xdg, "quillet"), "gui.toml");
    }
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] != '\0') {
        home = value;
    } else {
        home = account_home();
    }
    if (home.empty())
        return "quillet-gui.toml";
    return join(join(join(home, ".config"), "quillet"), "gui.toml");
}

Result<GuiConfig> load_gui_config(const std::string& path) {
    struct stat status {};
    // Any failure of stat counts as no configuration, so a first start gets the defaults and no
    // error.
    if (::stat(path.c_str(), &status) != 0)
        return GuiConfig{};
    Result<std::string> text = read_utf8_file(path, kMaxConfigFileBytes);
    if (!text)
        return fail("cannot read " + lossy_utf8(path) + ": " + text.error());

    const std::string prefix = "invalid GUI config " + lossy_utf8(path) + ": ";
    toml::table root;
    // toml::parse reports malformed text by throwing; it is turned into a Result here so that
    // callers have one way to see errors.
    try {
        root = toml::parse(*text);
    } catch (const toml::parse_error& error) {
        return fail(prefix + at_position(std::string(error.description()), error.source()));
    }
    GuiConfig config;
    MapError error;
    if (!map_config(root, config, error))
        return fail(prefix + error.text);
    return config;
}

// Order matters in TOML: a key after a [[profiles]] header belongs to that profile, so active,
// theme, accent and lang are written before the first one.
Result<std::string> gui_config_to_toml(const GuiConfig& config) {
    std::string out;
    if (config.profiles.empty())
        out += "profiles = []\n";
    const std::pair<const char*, const std::optional<std::string>*> optional_texts[] = {
        {"active", &config.active},
        {"theme", &config.theme},
        {"accent", &config.accent},
        {"lang", &config.lang},
    };
    for (const auto& [key, field] : optional_texts) {
        // An unset option writes no line at all and therefore loads as unset again.
        if (!field->has_value())
            continue;
        if (Result<void> added = append_entry(out, key, **field); !added) {
            return fail(added.error());
        }
    }
    for (const ServerProfile& profile : config.profiles) {
        // A blank line separates each profile from what precedes it, but the file does not begin
        // with one.
        if (!out.empty())
            out += '\n';
        out += "[[profiles]]\n";
        const std::pair<const char*, const std::string*> fields[] = {
            {"name", &profile.name},
            {"server", &profile.server},
            {"ca", &profile.ca},
            {"token", &profile.token},
        };
        for (const auto& [key, value] : fields) {
            if (Result<void> added = append_entry(out, key, *value); !added) {
                return fail(added.error());
            }
        }
        if (profile.fingerprint) {
            if (Result<void> added = append_entry(out, "fingerprint", *profile.fingerprint);
                !added) {
                return fail(added.error());
            }
        }
    }
    return out;
}

// Writes config as it stands, without the lock and without reading the file again, so a change
// saved meanwhile by another window is overwritten. update_gui_config is the way to merge a single
// change.
Result<void> save_gui_config(const GuiConfig& config, const std::string& path, OldConfigFile old) {
    if (Result<void> made = create_directories(parent_directory(path)); !made)
        return made;
    // Serialised before any file is touched, so a value that is not UTF-8 fails with the old file
    // still in place.
    Result<std::string> text = gui_config_to_toml(config);
    if (!text)
        return fail(text.error());
    Result<bool> replaced = replace_file(replaced_file(path), *text, old);
    if (!replaced)
        return fail(replaced.error());
    return {};
}

std::optional<GuiConfigStamp> gui_config_stamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // Times become single nanosecond counts: 12 s and 5 ns give 12000000005. The seconds are
    // widened to 64 bits before multiplying so that the product fits.
    return GuiConfigStamp{
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

Result<GuiConfigUpdated> update_gui_config(const std::string& path, const GuiConfigEdit& edit,
                                           const GuiConfig& own, OldConfigFile old) {
    // The directory has to exist first, because the lock file is created inside it.
    if (Result<void> made = create_directories(parent_directory(path)); !made)
        return fail(made.error());
    // Resolved once and used for the lock, the read and the replacement, so windows that reach the
    // same file through different links share one lock.
    const std::string file = replaced_file(path);
    // Held until the function returns, which covers the read, the edit, the replacement and the
    // stamp. Releasing it between read and write would let another save slip in and be lost.
    SaveLock lock;
    if (Result<void> locked = lock.take(file); !locked)
        return fail(locked.error());
    // What the file holds now: another window may have saved since this one last did.
    GuiConfig next = own;
    // A missing file loads as the default configuration, so edit is then applied to that. Only a
    // file that fails to load leaves next as own, which already contains the change and must not
    // be edited twice.
    if (Result<GuiConfig> current = load_gui_config(file); current.ok()) {
        next = std::move(*current);
        edit(next);
    }
    Result<std::string> text = gui_config_to_toml(next);
    if (!text)
        return fail(text.error());
    Result<bool> kept = replace_file(file, *text, old);
    if (!kept)
        return fail(kept.error());
    // Taken while the lock is held, so no other save can have replaced the file since.
    return GuiConfigUpdated{std::move(next), *kept, gui_config_stamp(path)};
}

}  // namespace quillet
