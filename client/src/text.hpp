// Small text helpers of the connection layer.
#pragma once

#include <string>
#include <string_view>

namespace quillet::client_detail {

// `bytes` with every sequence that is not valid UTF-8 replaced by U+FFFD, for paths in messages.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quillet::client_detail
