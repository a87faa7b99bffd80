// A home of the program's own for every test and benchmark: HOME and the XDG folders point at a
// fresh temporary folder before anything else runs, so that nothing the program starts (GTK, the
// client, a daemon, and every child process, which inherits them) reads or writes the files of
// the person running it, such as GTK's list of recently used files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnHome {
  public:
    OwnHome() : owner_(::getpid()) {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        std::string pattern = ((error ? "/tmp" : temp) / "quillet-home.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot create a temporary home folder");
        }
        root_ = pattern;
        place("HOME", root_);
        place("XDG_CONFIG_HOME", root_ / ".config");
        place("XDG_DATA_HOME", root_ / ".local" / "share");
        place("XDG_STATE_HOME", root_ / ".local" / "state");
        place("XDG_CACHE_HOME", root_ / ".cache");
        // GLib insists on a runtime folder only its owner can enter.
        place("XDG_RUNTIME_DIR", root_ / "runtime");
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all, error);
    }

    // Only the process that made the folder removes it: a forked child that ends through exit()
    // must not take it from under its parent.
    ~OwnHome() {
        if (::getpid() == owner_) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }

    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;

  private:
    // Running on with the person's own folders is what this object is there to prevent.
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::_Exit(1);
    }

    static void place(const char* name, const std::filesystem::path& folder) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || ::setenv(name, folder.c_str(), 1) != 0) {
            fail("cannot set up the temporary home folder");
        }
    }

    pid_t owner_;
    std::filesystem::path root_;
};

// Made before every other static object of the program, whose constructors might read them.
__attribute__((init_priority(101))) OwnHome own_home;

}  // namespace
