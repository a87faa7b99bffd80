// DSN parsing: a strict reading of scheme, key, host, port, path and project id.
#include "dsn.hpp"

#include <algorithm>
#include <cctype>

namespace quillet::telemetry {
namespace {

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters allowed in the key, the host and the path: unreserved URL characters and
// percent escapes, so nothing in the text can change what the request line or headers say.
bool is_plain(std::string_view text, std::string_view extra) {
    return std::all_of(text.begin(), text.end(), [extra](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' ||
               extra.find(c) != std::string_view::npos;
    });
}

}  // namespace

std::optional<Dsn> parse_dsn(std::string_view text) {
    Dsn dsn;
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) {
        return std::nullopt;
    }
    dsn.scheme = std::string(text.substr(0, scheme_end));
    std::transform(dsn.scheme.begin(), dsn.scheme.end(), dsn.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (dsn.scheme != "http" && dsn.scheme != "https") {
        return std::nullopt;
    }
    std::string_view rest = text.substr(scheme_end + 3);

    const auto at = rest.find('@');
    const auto first_slash = rest.find('/');
    if (at == std::string_view::npos ||
        (first_slash != std::string_view::npos && first_slash < at)) {
        return std::nullopt;
    }
    std::string_view user = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (const auto colon = user.find(':'); colon != std::string_view::npos) {
        const std::string_view secret = user.substr(colon + 1);
        if (!is_plain(secret, "")) {
            return std::nullopt;
        }
        user = user.substr(0, colon);
    }
    if (user.empty() || !is_plain(user, "")) {
        return std::nullopt;
    }
    dsn.public_key = std::string(user);

    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);  // starts with '/'

    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || !is_plain(authority.substr(1, close - 1), ":") ||
            close == 1) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
    } else {
        if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
        if (host.empty() || !is_plain(host, "")) {
            return std::nullopt;
        }
    }
    if (!port.empty()) {
        if (port.size() > 5 || !all_digits(port)) {
            return std::nullopt;
        }
        const int number = std::stoi(std::string(port));
        if (number == 0 || number > 65535) {
            return std::nullopt;
        }
    }
    dsn.host = std::string(host);
    dsn.port = std::string(port);

    // The project id is the last path segment; anything before it is a path prefix.
    const auto last_slash = path.rfind('/');
    const std::string_view project = path.substr(last_slash + 1);
    const std::string_view prefix = path.substr(0, last_slash);
    if (project.empty() || !all_digits(project) || !is_plain(prefix, "/") ||
        prefix.find("//") != std::string_view::npos) {
        return std::nullopt;
    }
    dsn.project_id = std::string(project);
    dsn.path = std::string(prefix);
    return dsn;
}

std::string Dsn::envelope_url() const {
    std::string url = scheme + "://" + host;
    if (!port.empty()) {
        url += ":" + port;
    }
    url += path + "/api/" + project_id + "/envelope/";
    return url;
}

std::string Dsn::auth_header(std::string_view client_name) const {
    std::string header = "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=";
    header += client_name;
    header += ", sentry_key=" + public_key;
    return header;
}

}  // namespace quillet::telemetry
