// The gRPC length-prefixed frame.
#include "quillet/protocol/frame.hpp"

#include <cstdint>
#include <limits>

namespace quillet {

Result<std::string> frame_message(std::string_view message) {
    if (message.size() > std::numeric_limits<std::uint32_t>::max()) {
        return fail("request message of " + std::to_string(message.size()) +
                    " bytes is longer than a gRPC frame can carry");
    }
    const auto length = static_cast<std::uint32_t>(message.size());
    std::string frame;
    frame.reserve(kFrameHeaderBytes + message.size());
    frame.push_back('\0');
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    frame.append(message);
    return frame;
}

Result<std::string_view> unframe_message(std::string_view body, std::string_view response_status) {
    if (body.size() < kFrameHeaderBytes) {
        return fail("protocol error: frame of " + std::to_string(body.size()) +
                    " bytes is shorter than its header");
    }
    const auto flag = static_cast<unsigned char>(body[0]);
    if (flag == 1) {
        return fail(
            "protocol error: received message with compressed-flag but no grpc-encoding was "
            "specified");
    }
    if (flag != 0) {
        return fail("protocol error: received message with invalid compression flag: " +
                    std::to_string(flag) + " (valid flags are 0 and 1) while receiving response " +
                    "with status: " + std::string(response_status));
    }
    std::uint32_t length = 0;
    for (std::size_t i = 1; i < kFrameHeaderBytes; ++i) {
        length = (length << 8) | static_cast<unsigned char>(body[i]);
    }
    const std::string_view message = body.substr(kFrameHeaderBytes);
    if (message.size() != length) {
        return fail("protocol error: frame announces " + std::to_string(length) +
                    " bytes but carries " + std::to_string(message.size()));
    }
    return message;
}

}  // namespace quillet
