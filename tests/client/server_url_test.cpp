// The daemon URL parser: refused URLs with their texts, accepted URLs with their parts.
#include <gtest/gtest.h>

#include "quillet/client/server_url.hpp"

namespace quillet {
namespace {

// Each URL must fail with exactly the given text, so the table also fixes which check wins. A lone
// percent sign is an authority error, while a lone space is a character error. Port 65536 is one
// above the largest 16-bit value. A host without a scheme may not be followed by a path, though
// the same host and port alone are accepted in the next test.
TEST(ServerUrl, RefusedUrlsGiveTheParserText) {
    const std::string long_scheme(65, 'a');
    const struct {
        std::string url;
        std::string error;
    } cases[] = {
        {"", "empty string"},
        {std::string(65535, 'a'), "uri too long"},
        {long_scheme + "://host", "scheme too long"},
        {"https://local host:7070", "invalid uri character"},
        {" https://localhost", "invalid uri character"},
        {"https://localhost/a b", "invalid uri character"},
        {"https://host\x01name", "invalid uri character"},
        {"https://localhost:70:70", "invalid authority"},
        {"https://[::1", "invalid authority"},
        {"https://::1]", "invalid authority"},
        {"https://user@", "invalid authority"},
        {"https://ho%20st", "invalid authority"},
        {"https://localhost:70x", "invalid port"},
        {"https://localhost:65536", "invalid port"},
        {"https://[::1]x", "invalid authority"},
        {"localhost:7070/path", "invalid format"},
        {"https:///path", "invalid format"},
        {"%", "invalid authority"},
        {" ", "invalid uri character"},
    };
    // The messages show at most 80 characters of the URL, because one case is 65535 characters
    // long.
    for (const auto& c : cases) {
        auto parsed = parse_server_url(c.url);
        ASSERT_FALSE(parsed.ok()) << c.url.substr(0, 80);
        EXPECT_EQ(parsed.error(), c.error) << c.url.substr(0, 80);
    }
}

// The scheme and host keep their case, while user info and the fragment are dropped and the query
// stays with the path. A missing or empty port becomes 443 for https in either case and 80 for the
// other hosts, even without a scheme. With no host at all the port is 0. An IPv6 host loses its
// brackets, and the flag records that it had them.
TEST(ServerUrl, AcceptedUrlsGiveTheirParts) {
    const struct {
        std::string url;
        std::string scheme, host;
        std::uint16_t port;
        bool ipv6;
        std::string path;
    } cases[] = {
        {"https://localhost:7070", "https", "localhost", 7070, false, ""},
        {"https://127.0.0.1", "https", "127.0.0.1", 443, false, ""},
        {"HTTPS://Example.org", "HTTPS", "Example.org", 443, false, ""},
        {"http://daemon.lan", "http", "daemon.lan", 80, false, ""},
        {"grpc://daemon.lan", "grpc", "daemon.lan", 80, false, ""},
        {"https://[::1]:9000/x?y=1#frag", "https", "::1", 9000, true, "/x?y=1"},
        {"https://user:pw@host:1", "https", "host", 1, false, ""},
        {"https://host:", "https", "host", 443, false, ""},
        {"localhost:7070", "", "localhost", 7070, false, ""},  // no scheme: refused on connect
        {"/only/a/path", "", "", 0, false, "/only/a/path"},
        {"a", "", "a", 80, false, ""},
    };
    for (const auto& c : cases) {
        auto parsed = parse_server_url(c.url);
        // Fatal, because the parts below can be read only from a parsed URL; the error text is
        // evaluated only when this check fails.
        ASSERT_TRUE(parsed.ok()) << c.url << ": " << parsed.error();
        EXPECT_EQ(parsed->scheme, c.scheme) << c.url;
        EXPECT_EQ(parsed->host, c.host) << c.url;
        EXPECT_EQ(parsed->port, c.port) << c.url;
        EXPECT_EQ(parsed->host_is_ipv6, c.ipv6) << c.url;
        EXPECT_EQ(parsed->path_and_query, c.path) << c.url;
    }
}

}  // namespace
}  // namespace quillet
