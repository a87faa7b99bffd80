// Parsing of a daemon URL into the parts a connection needs, with the refusal texts users see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

// A URL as the connection understands it. Every part may be empty: "localhost:7070" has no
// scheme, "/path" has neither scheme nor authority. Whether such a URL can be connected to is
// decided when connecting, not here.
struct ServerUrl {
    std::string scheme;     // as written, e.g. "https"; empty when the URL has none
    std::string authority;  // userinfo, host and port as written
    std::string host;       // the host without userinfo, port or IPv6 brackets
    bool host_is_ipv6 = false;
    std::uint16_t port = 0;  // the explicit port, or 443 for https and 80 for anything else
    bool explicit_port = false;
    std::string path_and_query;  // from the first '/' or '?', fragment removed
};

// Parses `text` or fails with exactly one of: "invalid uri character", "invalid scheme",
// "invalid authority", "invalid port", "invalid format", "scheme missing", "authority missing",
// "path missing", "path does not start with slash", "uri too long", "empty string",
// "scheme too long".
Result<ServerUrl> parse_server_url(std::string_view text);

}  // namespace quillet
