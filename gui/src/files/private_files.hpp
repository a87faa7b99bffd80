// Files the client writes for itself in a folder of its own, never through a planted name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

class PrivateFolder;

// A file this run wrote into its private folder.
struct PrivateFile {
    std::shared_ptr<const PrivateFolder> folder;  // it is read back through this
    std::string name;                             // its name in the folder, one component
    std::string path;                             // the folder's path and the name, for display
};

// How many names a new file tries: "{stem}{extension}", then "{stem}-2{extension}" up to
// "{stem}-100{extension}".
inline constexpr unsigned kMaxNameTries = 100;

// The name of try `number` (1 is the plain name): the stem, cut on a UTF-8 boundary where the
// name with the longest numbered suffix would be longer than max_bytes, then "-{number}" from 2
// on, then the extension. Empty when not even one character of the stem fits.
std::string numbered_file_name(std::string_view stem, std::string_view extension, unsigned number,
                               std::size_t max_bytes);

// This run's private folder under the temporary directory. It is opened once and held by its
// handle for the whole run: every write and every read goes through that handle (openat), never
// through the folder's path again, so a folder put in its place later is never used. The handle
// is checked to be a folder owned by this user with mode 0700 when it is taken and before each
// write and read, so a folder swapped in before it was taken is refused.
class PrivateFolder : public std::enable_shared_from_this<PrivateFolder> {
    struct Key {};

  public:
    // Makes a new folder "quillet-XXXXXX" (mode 0700) in parent and holds it. Fails with
    // "{parent}/quillet-XXXXXX: {reason}", or as check() does.
    static Result<std::shared_ptr<const PrivateFolder>> make(const std::string& parent);
    // Holds an existing folder, opened without following a link. Fails with "{path}: {reason}",
    // or as check() does.
    static Result<std::shared_ptr<const PrivateFolder>> open(const std::string& path);

    PrivateFolder(Key, std::string path, int descriptor);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return path_; }

    // Whether the folder held is a folder of this user's with mode 0700. Fails with "{path}: not
    // a private folder (owner {uid}, mode {mode}; wanted owner {uid}, mode 0700)".
    Result<void> check() const;

    // Writes bytes as the whole content of a new file (mode 0600) and returns it. The file is
    // created exclusively and no link is followed: whatever already stands under a name (a file,
    // a link, a folder) stays as it is and the next numbered name is tried (numbered_file_name,
    // with the longest name the folder's file system takes). The stem and extension must make one
    // plain component. Fails with "{path}: {reason}", and with "{path}: no free name after 100
    // tries" (the path of the plain name) when every name is taken; a file left half written is
    // removed.
    Result<PrivateFile> write_new(std::string_view stem, std::string_view extension,
                                  std::string_view bytes) const;

    // The whole content of the regular file `file_name` in the folder, opened through the held
    // handle without following a link, at most cap_bytes long. The error is the reason alone,
    // as read_local_file gives it.
    Result<std::string> read(const std::string& file_name, std::uint64_t cap_bytes) const;

  private:
    std::string path_;
    int descriptor_ = -1;
};

}  // namespace quillet
