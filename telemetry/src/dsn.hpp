// The endpoint of the error-tracking service: parsing a DSN and the upload address it names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::telemetry {

// scheme://public_key[:secret]@host[:port][/path]/project_id
struct Dsn {
    std::string scheme;  // "http" or "https"
    std::string public_key;
    std::string host;  // as written; an IPv6 address keeps its brackets
    std::string port;  // empty for the scheme's default
    std::string path;  // prefix before the project id, without a trailing slash
    std::string project_id;

    // Where envelopes are POSTed.
    std::string envelope_url() const;
    // The value of the X-Sentry-Auth header.
    std::string auth_header(std::string_view client_name) const;
};

// Nothing when the text is not a DSN of the form above.
std::optional<Dsn> parse_dsn(std::string_view text);

}  // namespace quillet::telemetry
