// ConnectionTarget: what one connection attempt to a daemon needs, copied from a saved server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillet {

// CA files above this size are refused unread: a certificate bundle is a few kilobytes.
inline constexpr std::uint64_t kMaxCaFileBytes = 1024 * 1024;

struct ConnectionTarget {
    std::string server;  // the daemon URL
    std::string ca;      // path of the CA certificate file
    std::string token;   // the API token
    // The CA text whose first certificate the pin check fingerprinted. When present, the
    // connection trusts exactly these bytes, so a file replaced after the check (and before an
    // automatic reconnect) never takes effect without a new comparison.
    std::optional<std::string> ca_pem;
};

}  // namespace quillet
