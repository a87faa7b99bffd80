// Operations on saved servers around a connection: look-up, replacement, targets and pin checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/gui_config.hpp"
#include "quillet/base/result.hpp"
#include "quillet/client/connection_target.hpp"
#include "quillet/protocol/fingerprint.hpp"

namespace quillet {

// The result of comparing a profile's pin with the fingerprint the CA file has now.
struct PinCheck {
    struct Unpinned {
        bool operator==(const Unpinned&) const = default;
    };
    struct Matches {
        bool operator==(const Matches&) const = default;
    };
    struct Changed {
        std::string pinned;  // the old pin, shown to the user
        bool operator==(const Changed&) const = default;
    };
    std::variant<Unpinned, Matches, Changed> value;

    bool operator==(const PinCheck&) const = default;
    bool unpinned() const { return std::holds_alternative<Unpinned>(value); }
    bool matches() const { return std::holds_alternative<Matches>(value); }
    // The old pin when the check found a change, else null.
    const Changed* changed() const { return std::get_if<Changed>(&value); }
};

// The first profile whose name has exactly these bytes, or null. The pointer is into config.
const ServerProfile* find_profile(const GuiConfig& config, std::string_view name);
ServerProfile* find_profile(GuiConfig& config, std::string_view name);

// Replaces the first profile with the same name in place (or appends it) and makes it active.
void upsert_profile(GuiConfig& config, ServerProfile profile);

// Server URL, CA path and token of the profile; the CA bytes are not read yet.
ConnectionTarget connection_target(const ServerProfile& profile);

// Why a CA file gave no fingerprint, told apart so that the Servers dialog can say it in the
// user's language.
struct CaFileFailure {
    enum class Kind : std::uint8_t {
        Unreadable,      // the file could not be read: `reason` is the system's description
        NoCertificate,   // it holds no certificate block
        NotPem,          // a PEM block could not be read: `reason` is the PEM reader's
        NotCertificate,  // its first certificate block holds no certificate
    };
    Kind kind = Kind::Unreadable;
    std::string path;  // as text, bytes that are not UTF-8 shown as the replacement character
    std::string reason;

    // "cannot read CA <path>: <reason>" or "invalid CA <path>: <reason>".
    std::string text() const;
};

// As ca_fingerprint, with the failure as a value of its own.
std::variant<std::string, CaFileFailure> read_ca_fingerprint(ConnectionTarget& target);

// Reads the CA file of the target and returns the fingerprint of its first certificate. On
// success that certificate alone is kept in target.ca_pem, so the connection trusts exactly the
// certificate the pin names and nothing else the file holds. Errors: "cannot read CA <path>:
// <reason>" and "invalid CA <path>: <reason>" ("no certificate in PEM" when the file holds none).
Result<std::string> ca_fingerprint(ConnectionTarget& target);

// The certificates of the CA file as the connection takes them (none when it cannot be read).
PemBundle read_ca_bundle(const std::string& path);

// Unpinned without a pin, Matches when the pin has the same bytes, else Changed with the pin.
PinCheck compare_pinned_fingerprint(const ServerProfile& profile, std::string_view fingerprint);

}  // namespace quillet
