// A private folder per run and exclusive, link-refusing writes of new files into it.
#include "app/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quillet/base/utf8.hpp"

namespace quillet {

namespace {

// Closes the descriptor when the scope ends.
struct Descriptor {
    int fd = -1;
    // A negative fd means there is nothing to close, which covers both a failed open and a
    // descriptor that write_new_private_file has already closed itself.
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

std::string joined(const std::string& folder, std::string_view name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + std::string(name);
    }
    return folder + "/" + std::string(name);
}

Result<std::string> failure(const std::string& path, int error) {
    return fail(lossy_utf8(path) + ": " + std::strerror(error));
}

}  // namespace

Result<std::string> make_private_folder(const std::string& parent) {
    const std::string pattern = joined(parent, "quillet-XXXXXX");
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in NUL,
    // not the constant pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {  // mode 0700
        return failure(pattern, errno);
    }
    return std::string(name.data());
}

Result<std::string> write_new_private_file(const std::string& folder, std::string_view file_name,
                                           std::string_view bytes) {
    const std::string path = joined(folder, file_name);
    // Checked before anything is opened: a slash would let the name lead out of the folder, and a
    // NUL would cut it short at c_str().
    if (file_name.empty() || file_name == "." || file_name == ".." ||
        file_name.find('/') != std::string_view::npos ||
        file_name.find('\0') != std::string_view::npos) {
        return failure(path, EINVAL);
    }
    // The folder is held open, so creating the file and removing it after a failure act on the
    // same folder even if its path is renamed meanwhile.
    Descriptor directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (directory.fd < 0) {
        return failure(folder, errno);
    }
    const std::string name(file_name);
    Descriptor file{::openat(directory.fd, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) {
        return failure(path, errno);
    }
    // Callers pass errno by value, so the reason reported is that of the failed step and not one
    // left by unlinkat.
    const auto discard = [&](int error) {
        ::unlinkat(directory.fd, name.c_str(), 0);
        return failure(path, error);
    };
    // The umask may have taken bits away, never added any; the mode is exactly 0600 either way.
    if (::fchmod(file.fd, 0600) != 0) {
        return discard(errno);
    }
    // write may take only part of the bytes: if 4 of 10 are taken, the next round starts at the
    // fifth. Empty input skips the loop and leaves an empty file.
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return discard(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // Taken out of the Descriptor first, so its destructor cannot close the same number a second
    // time. The explicit close is there for its result, since some write errors are reported only
    // then.
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) {
        return discard(errno);
    }
    return path;
}

}  // namespace quillet
