// The real platform: system clocks, gui.toml on disk, a private temporary folder, xdg-open, /proc.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/gui_config.hpp"
#include "files/private_files.hpp"
#include "platform/system_platform.hpp"

// Carries out requests to the machine through the operating system and hands ordinary failures
// back as a Result error, false or 0. Opening a folder draws on two helpers: local_folder_url
// checks and encodes the path, child_environment builds the variables, and xdg-open is started
// with both. child_environment undoes only what set_own_environment_variable recorded, so a
// variable changed by a plain setenv reaches child programs as changed. That record and the
// private temporary folder have no lock here, so calls that touch them must not overlap.
extern char** environ;

namespace quillet {

SystemPlatform::SystemPlatform(std::function<void(const std::exception_ptr&)> crash_reporter)
    : crash_reporter_(std::move(crash_reporter)) {}

SteadyTime SystemPlatform::steady_now() {
    return std::chrono::steady_clock::now();
}

WallTime SystemPlatform::wall_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Rounding down keeps the remainder between 0 and 999,999,999 ns even before 1970: -0.25 s
    // becomes -1 s and 750,000,000 ns. A truncating cast would leave a negative remainder, which
    // the unsigned field cannot hold.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    return WallTime{seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())};
}

Result<GuiConfigUpdated> SystemPlatform::update_gui_config(const std::string& path,
                                                           const GuiConfigEdit& edit,
                                                           const GuiConfig& own,
                                                           OldConfigFile old) {
    // The qualified name picks the free function; without it the call would find this member again
    // and recurse without end.
    return quillet::update_gui_config(path, edit, own, old);
}

Result<PrivateFile> SystemPlatform::write_temp_file(std::string_view stem,
                                                    std::string_view extension,
                                                    std::string_view bytes) {
    // A failed attempt leaves the pointer null, so the next write tries to make the folder again.
    if (!private_folder_) {
        // The platform's rule for the temporary directory: TMPDIR when set, else /tmp.
        const char* tmpdir = std::getenv("TMPDIR");
        Result<std::shared_ptr<const PrivateFolder>> folder =
            PrivateFolder::make(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
        if (!folder.ok()) {
            return fail(folder.error());
        }
        private_folder_ = std::move(*folder);
    }
    return private_folder_->write_new(stem, extension, bytes);
}

bool SystemPlatform::folder_exists(const std::string& path) {
    std::error_code error;
    // The error_code overload turns a failed lookup into false instead of an exception. Symbolic
    // links are followed, so a link to a folder counts.
    return !path.empty() && std::filesystem::is_directory(path, error);
}

Result<void> SystemPlatform::open_folder(const std::string& path) {
    // A URL never starts with "-", so xdg-open cannot take it for an option.
    Result<std::string> url = local_folder_url(path);
    if (!url.ok()) {
        return fail(url.error());
    }
    // posix_spawnp takes pointers to mutable char, so the name needs a writable buffer of its own
    // rather than a literal.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), url->data(), nullptr};
    std::vector<std::string> environment = child_environment();
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    // The pointers refer to the strings' own buffers, so environment must stay alive and unchanged
    // until the spawn returns.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno. Success says nothing about
    // whether a folder window opened.
    const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, envp.data());
    if (error != 0) {
        return fail(std::strerror(error));
    }
    // A finished child stays a zombie until its parent waits for it. The detached thread does that
    // waiting so the caller is not held up, and it copies pid because it can outlive this call.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return {};
}

namespace {

// The variables this process set for itself, with the values they had before (none: unset).
std::map<std::string, std::optional<std::string>>& own_variables() {
    static std::map<std::string, std::optional<std::string>> variables;
    return variables;
}

}  // namespace

void set_own_environment_variable(const char* name, const char* value) {
    auto& variables = own_variables();
    // Only the first call for a name records the old value. If a variable goes from "a" to "b" and
    // then "c", the record keeps "a"; replacing it would hand child programs "b".
    if (!variables.contains(name)) {
        const char* before = std::getenv(name);
        // The value is copied because the setenv below may invalidate the pointer getenv returned.
        variables.emplace(name, before ? std::optional<std::string>(before) : std::nullopt);
    }
    setenv(name, value, 1);
}

std::vector<std::string> child_environment() {
    const auto& variables = own_variables();
    std::vector<std::string> entries;
    // Recorded variables are left out here and come back in the second loop only if they had a
    // value before. One that was unset is therefore in neither pass and stays absent for the
    // child.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        if (!variables.contains(name)) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, before] : variables) {
        if (before) {
            entries.push_back(name + "=" + *before);
        }
    }
    return entries;
}

Result<std::string> local_folder_url(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return fail("not an absolute path");
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) {
        return fail(error.message());
    }
    // A plain file and a failed lookup both give false; only the lookup sets error, which decides
    // the message.
    if (!std::filesystem::is_directory(canonical, error)) {
        return fail(error ? error.message() : std::string("not a directory"));
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Bytes are encoded one by one, so a name in any encoding survives: a space gives "%20", and
    // the bytes C3 A9 give "%C3%A9". They must be unsigned, or C3 could be negative and index
    // before kHex.
    for (const unsigned char c : canonical.native()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

std::uint64_t SystemPlatform::resident_memory_kb() {
    std::ifstream in("/proc/self/status", std::ios::binary);
    std::string text;
    if (in) {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return parse_resident_memory_kb(text);
}

void SystemPlatform::report_crash(const std::exception_ptr& error) {
    // Calling an empty std::function would throw, here in the middle of reporting another failure.
    if (crash_reporter_) {
        crash_reporter_(error);
    }
}

std::uint64_t parse_resident_memory_kb(std::string_view status_text) {
    constexpr std::string_view kPrefix = "VmRSS:";
    while (!status_text.empty()) {
        // The last line needs no newline: end is then npos, the line is all that remains, and the
        // emptied text ends the loop.
        const std::size_t end = status_text.find('\n');
        std::string_view line = status_text.substr(0, end);
        status_text =
            end == std::string_view::npos ? std::string_view{} : status_text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.substr(0, kPrefix.size()) != kPrefix) {
            continue;
        }
        std::string_view rest = line.substr(kPrefix.size());
        const auto is_space = [](char c) {
            return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
        };
        std::size_t begin = 0;
        while (begin < rest.size() && is_space(rest[begin])) {
            ++begin;
        }
        std::size_t stop = begin;
        while (stop < rest.size() && !is_space(rest[stop])) {
            ++stop;
        }
        // "VmRSS:\t  5120 kB" gives the piece "5120"; the unit after it is not looked at.
        std::string_view piece = rest.substr(begin, stop - begin);
        // from_chars does not accept a plus sign, so one is dropped first.
        if (!piece.empty() && piece.front() == '+') {
            piece.remove_prefix(1);
        }
        std::uint64_t value = 0;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The whole piece must be a number that fits 64 bits. "12x" stops early and a larger
        // number reports an error, and both give 0 without looking at later lines.
        if (piece.empty() || ec != std::errc{} || ptr != piece.data() + piece.size()) {
            return 0;
        }
        return value;
    }
    return 0;
}

}  // namespace quillet
