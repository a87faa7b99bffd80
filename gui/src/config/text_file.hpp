// Reading a whole file as UTF-8 text, with the system's error texts.
#pragma once

#include <string>

#include "quillet/base/result.hpp"

namespace quillet {

// The file's bytes; fails with the system's description of a failed open or read, or with
// "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::string& path);

}  // namespace quillet
