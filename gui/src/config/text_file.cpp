// Reading a whole local file as UTF-8 text.
#include "config/text_file.hpp"

#include "quillet/base/local_file.hpp"
#include "quillet/base/utf8.hpp"

namespace quillet {

Result<std::string> read_utf8_file(const std::string& path, std::uint64_t cap_bytes) {
    Result<std::string> text = read_local_file(path, cap_bytes);
    if (text.ok() && !is_valid_utf8(*text))
        return fail("stream did not contain valid UTF-8");
    return text;
}

}  // namespace quillet
