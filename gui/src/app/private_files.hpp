// Files the client writes for itself in a folder of its own, never through a planted name.
#pragma once

#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

// Makes a new folder "quillet-XXXXXX" (mode 0700) in parent and returns its path. Fails with
// "{parent}/quillet-XXXXXX: {reason}".
Result<std::string> make_private_folder(const std::string& parent);

// Writes bytes as the whole content of a new file (mode 0600) named file_name in folder and
// returns its path. The file is created exclusively and no link is followed, neither the folder
// nor the name: whatever already stands under that name (a file, a link, a folder) stays as it is
// and the write fails. file_name must be one plain component. Fails with "{path}: {reason}"; a
// file left half written is removed.
Result<std::string> write_new_private_file(const std::string& folder, std::string_view file_name,
                                           std::string_view bytes);

}  // namespace quillet
