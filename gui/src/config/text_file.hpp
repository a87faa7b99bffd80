// Reading a whole local file as UTF-8 text through the bounded reader.
#pragma once

#include <cstdint>
#include <string>

#include "quillet/base/result.hpp"

namespace quillet {

// The regular file's bytes, at most cap_bytes of them; fails with read_local_file's reason (the
// system's description, "not a regular file", "larger than N MiB") or with "stream did not
// contain valid UTF-8".
Result<std::string> read_utf8_file(const std::string& path, std::uint64_t cap_bytes);

}  // namespace quillet
