// The gRPC length-prefixed frame: a flag byte, a big-endian 32-bit length, the message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

inline constexpr std::size_t kFrameHeaderBytes = 5;

// The frame of an uncompressed message; fails when the message is longer than 4,294,967,295
// bytes, which the length field cannot carry.
Result<std::string> frame_message(std::string_view message);

// The message of one uncompressed frame that makes up the whole body. The error is the text
// of the fault; response_status is named in the text of an unknown flag byte.
Result<std::string_view> unframe_message(std::string_view body,
                                         std::string_view response_status = "OK");

}  // namespace quillet
