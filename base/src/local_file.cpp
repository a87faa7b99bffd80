// Bounded, non-blocking reading of local files: regular files only, with a size cap.
#include "quillet/base/local_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillet {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string larger_than(std::uint64_t cap_bytes) {
    if (cap_bytes >= kMiB && cap_bytes % kMiB == 0) {
        return "larger than " + std::to_string(cap_bytes / kMiB) + " MiB";
    }
    return "larger than " + std::to_string(cap_bytes) + " bytes";
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

Result<std::string> read_opened(const FileDescriptor& file, std::uint64_t cap_bytes) {
    if (file.get() < 0) {
        return fail(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return fail(std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return fail(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail("not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > cap_bytes) {
        return fail(larger_than(cap_bytes));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        // Never more than one byte past the cap: enough to tell that the file grew beyond it.
        const std::uint64_t room = cap_bytes + 1 - bytes.size();
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof buffer));
        const ssize_t n = ::read(file.get(), buffer, want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > cap_bytes) {
            return fail(larger_than(cap_bytes));
        }
    }
    return bytes;
}

}  // namespace

Result<std::string> read_local_file(const std::string& path, std::uint64_t cap_bytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    return read_opened(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)),
                       cap_bytes);
}

Result<std::string> read_local_file_at(int folder, const std::string& name,
                                       std::uint64_t cap_bytes) {
    // O_NOFOLLOW: a link under that name is refused, never followed out of the folder.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    return read_opened(FileDescriptor(::openat(folder, name.c_str(), flags)), cap_bytes);
}

}  // namespace quillet
