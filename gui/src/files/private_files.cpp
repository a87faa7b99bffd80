// This run's private folder, held open by its handle, and exclusive, link-refusing writes into it.
#include "files/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quillet/base/local_file.hpp"
#include "quillet/base/utf8.hpp"

namespace quillet {

namespace {

// The longest file name when the file system does not say.
constexpr long kDefaultNameMaxBytes = 255;

// Closes the descriptor when the scope ends, unless it was released.
struct Descriptor {
    // -1 stands for holding nothing. Pass this struct by reference: a copy would close the same
    // number a second time.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // The caller must close the descriptor from here on; the destructor sees -1 and leaves it
    // alone.
    int release() {
        const int taken = fd;
        fd = -1;
        return taken;
    }
};

std::string joined(const std::string& folder, std::string_view name) {
    // "/tmp/" and "/tmp" both give "/tmp/a" for the name "a".
    if (!folder.empty() && folder.back() == '/') {
        return folder + std::string(name);
    }
    return folder + "/" + std::string(name);
}

std::string failure_text(const std::string& path, int error) {
    return lossy_utf8(path) + ": " + std::strerror(error);
}

// A slash would let openat leave the held folder, and a NUL would cut the name short at c_str().
bool is_plain_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string octal_mode(mode_t mode) {
    // Four octal digits and the closing NUL fit: mode 0755 gives "0755".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Holds the folder at path once it is open as `descriptor`, if it passes the check.
Result<std::shared_ptr<const PrivateFolder>> hold(std::string path, Descriptor& descriptor,
                                                  auto key) {
    if (descriptor.fd < 0) {
        return fail(failure_text(path, errno));
    }
    // The object owns the handle before the check runs, so a refused folder is closed by its
    // destructor on return.
    std::shared_ptr<const PrivateFolder> folder =
        std::make_shared<PrivateFolder>(key, std::move(path), descriptor.release());
    if (Result<void> checked = folder->check(); !checked.ok()) {
        return fail(checked.error());
    }
    return folder;
}

// O_NOFOLLOW refuses a link in the last component of the path only; links in earlier components
// are still followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

std::string numbered_file_name(std::string_view stem, std::string_view extension, unsigned number,
                               std::size_t max_bytes) {
    // Room for "-100", 4 bytes, is kept for every number, so the stem is cut at the same place in
    // each try with the same max_bytes.
    const std::size_t longest_suffix = 1 + std::to_string(kMaxNameTries).size();
    if (max_bytes <= extension.size() + longest_suffix) {
        return {};
    }
    // The check above keeps this subtraction from wrapping. With max_bytes 255 and an 8-byte
    // extension, at most 255 - 8 - 4 = 243 bytes of the stem stay.
    std::size_t cut = std::min(stem.size(), max_bytes - extension.size() - longest_suffix);
    // Never inside a character: back off over continuation bytes.
    while (cut > 0 && cut < stem.size() && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    // Backing off reached the start, so the first character alone is too long. An empty stem is no
    // failure and gives the extension alone.
    if (cut == 0 && !stem.empty()) {
        return {};
    }
    std::string name(stem.substr(0, cut));
    if (number >= 2) {
        name += "-" + std::to_string(number);
    }
    name += extension;
    return name;
}

PrivateFolder::PrivateFolder(Key, std::string path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

PrivateFolder::~PrivateFolder() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

Result<std::shared_ptr<const PrivateFolder>> PrivateFolder::make(const std::string& parent) {
    const std::string pattern = joined(parent, "quillet-XXXXXX");
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in NUL;
    // pattern stays intact for the error text.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {  // mode 0700
        return fail(failure_text(pattern, errno));
    }
    // Another user may have put a folder of their own in its place since: the check refuses it.
    Descriptor descriptor{::open(name.data(), kFolderFlags)};
    return hold(std::string(name.data()), descriptor, Key{});
}

Result<std::shared_ptr<const PrivateFolder>> PrivateFolder::open(const std::string& path) {
    Descriptor descriptor{::open(path.c_str(), kFolderFlags)};
    return hold(path, descriptor, Key{});
}

// Asks the held handle and not the path, so the answer is about the very folder that openat will
// use.
Result<void> PrivateFolder::check() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        return fail(failure_text(path_, errno));
    }
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is refused just as 0755 is.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
        return fail(lossy_utf8(path_) + ": not a private folder (owner " +
                    std::to_string(info.st_uid) + ", mode " + octal_mode(info.st_mode) +
                    "; wanted owner " + std::to_string(::geteuid()) + ", mode 0700)");
    }
    return {};
}

Result<PrivateFile> PrivateFolder::write_new(std::string_view stem, std::string_view extension,
                                             std::string_view bytes) const {
    if (Result<void> checked = check(); !checked.ok()) {
        return fail(checked.error());
    }
    // fpathconf gives -1 both on an error and when there is no limit; the default serves for both.
    const long name_max = ::fpathconf(descriptor_, _PC_NAME_MAX);
    std::size_t max_bytes =
        static_cast<std::size_t>(name_max > 0 ? name_max : kDefaultNameMaxBytes);
    // number grows only when a name is taken, tries on every pass, so passes that shorten the stem
    // use up tries as well.
    unsigned number = 1;
    for (unsigned tries = 0; tries < kMaxNameTries; ++tries) {
        const std::string name = numbered_file_name(stem, extension, number, max_bytes);
        const std::string path = joined(path_, name);
        if (name.empty() && !stem.empty()) {
            return fail(failure_text(joined(path_, std::string(stem) + std::string(extension)),
                                     ENAMETOOLONG));
        }
        // An empty stem with an empty extension ends here too.
        if (!is_plain_component(name)) {
            return fail(failure_text(path, EINVAL));
        }
        // O_EXCL makes the test for an existing name and the creation one step, so nothing can
        // slip in between.
        Descriptor file{::openat(descriptor_, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.fd < 0) {
            const int error = errno;
            if (error == EEXIST) {
                ++number;
                continue;
            }
            if (error == ENAMETOOLONG && name.size() > 1) {
                // The file system takes shorter names than it said: try a shorter stem.
                max_bytes = name.size() * 3 / 4;
                // number stays the same. A refused name of 200 bytes sets the limit to 150, and
                // the limit shrinks on each such pass.
                continue;
            }
            return fail(failure_text(path, error));
        }
        const auto discard = [&](int error) -> Result<PrivateFile> {
            ::unlinkat(descriptor_, name.c_str(), 0);
            // error was passed by value, so whatever unlinkat does to errno cannot change the
            // reason reported.
            return fail(failure_text(path, error));
        };
        // The umask may have taken bits away, never added any; the mode is exactly 0600 either
        // way.
        if (::fchmod(file.fd, 0600) != 0) {
            return discard(errno);
        }
        std::string_view left = bytes;
        while (!left.empty()) {
            // write may take fewer bytes than asked; the loop goes on with the rest.
            const ssize_t written = ::write(file.fd, left.data(), left.size());
            if (written < 0) {
                if (errno == EINTR) {
                    // Interrupted before any byte was written, so the same range is tried again.
                    continue;
                }
                return discard(errno);
            }
            left.remove_prefix(static_cast<std::size_t>(written));
        }
        // Closed by hand because the destructor would drop the error, and some file systems report
        // a failed write only here. release() comes first so that the descriptor is not closed
        // twice.
        if (::close(file.release()) != 0) {
            return discard(errno);
        }
        // The shared pointer keeps the folder's handle open as long as the PrivateFile lives. It
        // needs an owning shared_ptr, which make and open provide through hold.
        return PrivateFile{shared_from_this(), name, path};
    }
    return fail(lossy_utf8(joined(path_, numbered_file_name(stem, extension, 1, max_bytes))) +
                ": no free name after " + std::to_string(kMaxNameTries) + " tries");
}

Result<std::string> PrivateFolder::read(const std::string& file_name,
                                        std::uint64_t cap_bytes) const {
    if (Result<void> checked = check(); !checked.ok()) {
        return fail(checked.error());
    }
    if (!is_plain_component(file_name)) {
        return fail(std::strerror(EINVAL));
    }
    return read_local_file_at(descriptor_, file_name, cap_bytes);
}

}  // namespace quillet
