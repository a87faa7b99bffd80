// The daemon URL parser: the accepted syntax and the refusal texts of a standard HTTP URI reader.
#include "quillet/client/server_url.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace quillet {
namespace {

// Counted in bytes; a text of exactly this length is still accepted.
constexpr std::size_t kMaxUrlLength = 65534;
constexpr std::size_t kMaxSchemeLength = 64;
constexpr unsigned kMaxAuthorityColons = 8;  // [FEDC:BA98:7654:3210:FEDC:BA98:7654:3210]:80

// Bytes that may stand in a scheme: letters, digits, '+', '-', '.'; ':' ends it.
bool is_scheme_char(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '+' ||
           b == '-' || b == '.';
}

// Bytes that may stand in an authority (plus the delimiters that end it); '%' is handled apart.
constexpr std::array<bool, 256> make_uri_chars() {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("!#$&'()*+,-./:;=?@[]_~")) {
        t[c] = true;
    }
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = true;
    return t;
}
constexpr std::array<bool, 256> kUriChars = make_uri_chars();

// Folds only A to Z, so the outcome does not depend on the locale and bytes above 0x7F must match
// exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

// Length of the scheme when the text starts with "<scheme>://", 0 when it has no scheme.
Result<std::size_t> scheme_length(std::string_view s) {
    // The two common schemes match in any letter case and skip the scan below. The length leaves
    // out "://", so the caller steps over three more bytes to reach the authority.
    if (s.size() >= 7 && ascii_iequals(s.substr(0, 7), "http://")) {
        return std::size_t{4};
    }
    if (s.size() >= 8 && ascii_iequals(s.substr(0, 8), "https://")) {
        return std::size_t{5};
    }
    if (s.size() > 3) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == ':') {
                // A colon without "//" behind it belongs to a port or userinfo. In
                // "localhost:8080" the colon at index 9 is followed by "80", so the result is 0
                // and the text is read as a bare authority.
                if (s.size() < i + 3 || s.substr(i + 1, 2) != "//") {
                    break;
                }
                // Tested only once "://" has been found, so a long text without a scheme is not
                // refused for its scheme. A length of 64 passes and 65 fails.
                if (i > kMaxSchemeLength) {
                    return fail("scheme too long");
                }
                return i;
            }
            if (!is_scheme_char(b)) {
                break;
            }
        }
    }
    return std::size_t{0};
}

// Where the authority at the start of `s` ends (at the first '/', '?' or '#').
Result<std::size_t> authority_end(std::string_view s) {
    // Colons and percent signs are counted since the last '@' or ']', so at the end they describe
    // only what follows it.
    unsigned colons = 0;
    bool open_bracket = false;
    bool close_bracket = false;
    bool has_percent = false;
    std::optional<std::size_t> at_sign;
    std::size_t end = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '/' || b == '?' || b == '#') {
            end = i;
            break;
        }
        if (b == ':') {
            if (colons >= kMaxAuthorityColons) {
                return fail("invalid authority");
            }
            ++colons;
        } else if (b == '[') {
            if (has_percent || open_bracket) {
                return fail("invalid authority");
            }
            open_bracket = true;
        } else if (b == ']') {
            if (!open_bracket || close_bracket) {
                return fail("invalid authority");
            }
            close_bracket = true;
            colons = 0;  // those were part of an IPv6 address
            has_percent = false;
        } else if (b == '@') {
            // A later '@' overwrites an earlier one, so the last one ends the userinfo, matching
            // the rfind in split_authority().
            at_sign = i;
            colons = 0;  // those were part of the userinfo
            has_percent = false;
        } else if (b == '%') {
            has_percent = true;  // allowed in the userinfo only
        } else if (!kUriChars[b]) {
            return fail("invalid uri character");
        }
    }
    // At most one colon may remain, the one before the port: "a:1:2" is refused, while
    // "user:pw@host:80" passes because '@' reset the count.
    if (open_bracket != close_bracket || colons > 1) {
        return fail("invalid authority");
    }
    // An '@' as the last byte leaves no host: in "user@" the end is 5 and the sign is at 4.
    // Testing end > 0 first keeps the subtraction from wrapping.
    if (end > 0 && at_sign == end - 1) {
        return fail("invalid authority");
    }
    // A percent sign still noted here stands after the userinfo, so "a%20b" is refused and
    // "a%20b@host" passes.
    if (has_percent) {
        return fail("invalid authority");
    }
    return end;
}

// Path and query bytes: what may stand there unescaped.
bool is_path_byte(unsigned char b) {
    // Bytes from 0x7F up are let through, so raw UTF-8 in a path is kept as it is. Compared with
    // the query set, this one takes '"' but refuses '?' and the backtick.
    return b == 0x21 || (b >= 0x24 && b <= 0x3B) || b == 0x3D || (b >= 0x40 && b <= 0x5F) ||
           (b >= 0x61 && b <= 0x7A) || b == 0x7C || b == 0x7E || b == '"' || b == '{' || b == '}' ||
           b >= 0x7F;
}
bool is_query_byte(unsigned char b) {
    return b == 0x21 || (b >= 0x24 && b <= 0x3B) || b == 0x3D || (b >= 0x3F && b <= 0x7E) ||
           b >= 0x7F;
}

// Checks the bytes and drops the fragment: "/a?b#c" gives "/a?b", and nothing after '#' is
// examined. The first '?' switches to the query set, where further ones are ordinary bytes. Empty
// input gives an empty string, not "/".
Result<std::string> path_and_query(std::string_view s) {
    bool in_query = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '#') {
            return std::string(s.substr(0, i));
        }
        if (!in_query && b == '?') {
            in_query = true;
            continue;
        }
        if (!(in_query ? is_query_byte(b) : is_path_byte(b))) {
            return fail("invalid uri character");
        }
    }
    return std::string(s);
}

// Splits an authority into host and port; the authority's syntax is already checked.
Result<void> split_authority(ServerUrl& url) {
    // This view points into url.authority, so that string must stay unchanged until host and port
    // are read.
    std::string_view rest = url.authority;
    if (auto at = rest.rfind('@'); at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        // The closing bracket is sure to be found, as authority_end() accepted the brackets only
        // as a pair in order. For "[::1]:80" it is at index 4, giving the host "::1" without
        // brackets and leaving ":80".
        const auto close = rest.find(']');
        url.host = std::string(rest.substr(1, close - 1));
        url.host_is_ipv6 = true;
        rest = rest.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return fail("invalid authority");
            }
            port = rest.substr(1);
        }
    } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        url.host = std::string(rest.substr(0, colon));
        port = rest.substr(colon + 1);
    } else {
        url.host = std::string(rest);
    }
    // The default is set before the port is read, so "host:" keeps it and explicit_port stays
    // untouched. Without a scheme the default is 80.
    url.port = ascii_iequals(url.scheme, "https") ? 443 : 80;
    if (port.empty()) {
        return {};
    }
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') {
            return fail("invalid port");
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so the value cannot overflow however long the port is: "65536"
        // is refused at its last digit, while "0080" reads as 80.
        if (value > 65535) {
            return fail("invalid port");
        }
    }
    url.port = static_cast<std::uint16_t>(value);
    url.explicit_port = true;
    return {};
}

Result<ServerUrl> with_host(ServerUrl url) {
    if (auto split = split_authority(url); !split.ok()) {
        return fail(split.error());
    }
    return url;
}

}  // namespace

// Tries the forms from narrow to general: a lone "/" or "*", a path, a single byte, then a text
// with or without a scheme. The path forms return before with_host(), so their host and port keep
// the defaults of ServerUrl.
Result<ServerUrl> parse_server_url(std::string_view s) {
    if (s.size() > kMaxUrlLength) {
        return fail("uri too long");
    }
    if (s.empty()) {
        return fail("empty string");
    }
    ServerUrl url;
    if (s.size() == 1 && (s[0] == '/' || s[0] == '*')) {
        url.path_and_query = std::string(s);
        return url;
    }
    if (s[0] == '/') {
        auto path = path_and_query(s);
        if (!path.ok()) {
            return fail(path.error());
        }
        url.path_and_query = std::move(*path);
        return url;
    }
    // One byte cannot hold a scheme, so it must be an authority. A lone "?" ends the authority at
    // 0 and is refused here as a bad character, not as a bad format.
    if (s.size() == 1) {
        auto end = authority_end(s);
        if (!end.ok()) {
            return fail(end.error());
        }
        if (*end != s.size()) {
            return fail("invalid uri character");
        }
        url.authority = std::string(s);
        return with_host(std::move(url));
    }

    auto scheme = scheme_length(s);
    if (!scheme.ok()) {
        return fail(scheme.error());
    }
    std::string_view rest = s;
    if (*scheme > 0) {
        url.scheme = std::string(s.substr(0, *scheme));
        rest = s.substr(*scheme + 3);
    }
    auto end = authority_end(rest);
    if (!end.ok()) {
        return fail(end.error());
    }
    // Without a scheme the authority must be the whole text: "localhost:8080" is accepted,
    // "localhost:8080/x" is not.
    if (url.scheme.empty()) {
        if (*end != rest.size()) {
            return fail("invalid format");
        }
        url.authority = std::string(rest);
        return with_host(std::move(url));
    }
    if (*end == 0) {
        return fail("invalid format");
    }
    url.authority = std::string(rest.substr(0, *end));
    auto path = path_and_query(rest.substr(*end));
    if (!path.ok()) {
        return fail(path.error());
    }
    url.path_and_query = std::move(*path);
    return with_host(std::move(url));
}

}  // namespace quillet
