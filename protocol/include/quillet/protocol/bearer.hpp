// The bearer token of every call: the value of its `authorization` metadata entry.
#pragma once

#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

inline constexpr std::string_view kAuthorizationKey = "authorization";
inline constexpr std::string_view kInvalidBearerToken = "invalid bearer token";

// True when every byte of the header value is one that gRPC accepts in a text metadata value:
// 32 to 126. A tab, any other control byte, 127 and every non-ASCII byte are refused, since
// the transport would abort the process on them.
bool is_valid_bearer_value(std::string_view value);

// "Bearer " followed by the token, or the error "invalid bearer token". A call whose token
// fails this check ends with status Internal and that message before anything is sent.
Result<std::string> authorization_value(std::string_view token);

}  // namespace quillet
