// The one reader of local files named by the user or a setting (CA files, gui.toml, .torrent
// files).
#pragma once

#include <cstdint>
#include <string>

#include "quillet/base/result.hpp"

namespace quillet {

// The whole content of the regular file at path, at most cap_bytes long. The file is opened
// without blocking and checked after the open, so a FIFO, a device or a directory named here
// is refused at once instead of waiting for a writer or reading without end; a file above the
// cap (also one that grows while it is read) is refused without keeping more than cap_bytes + 1
// bytes. The error is the reason alone, for the caller to put after the path it names: the
// system's description of a failed open or read, "not a regular file", or "larger than N MiB"
// (N bytes when the cap is not a whole number of MiB).
Result<std::string> read_local_file(const std::string& path, std::uint64_t cap_bytes);

// The same for the file `name` in the folder open as the descriptor `folder` (openat); a link
// under that name is refused, not followed.
Result<std::string> read_local_file_at(int folder, const std::string& name,
                                       std::uint64_t cap_bytes);

}  // namespace quillet
