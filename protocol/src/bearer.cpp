// The bearer check and the authorization value.
#include "quillet/protocol/bearer.hpp"

namespace quillet {

// Joins "Bearer " and the token, then returns the result only if each byte is printable ASCII, 32
// to 126; an empty value passes the check.
bool is_valid_bearer_value(std::string_view value) {
    for (unsigned char byte : value) {
        if (byte < 32 || byte > 126)
            return false;
    }
    return true;
}

Result<std::string> authorization_value(std::string_view token) {
    std::string value = "Bearer ";
    value.append(token);
    if (!is_valid_bearer_value(value))
        return fail(std::string(kInvalidBearerToken));
    return value;
}

}  // namespace quillet
