// Profile look-up and replacement, connection targets and the certificate pin check.
#include "config/server_profiles.hpp"

#include <utility>

#include "config/text_file.hpp"
#include "quillet/base/utf8.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/protocol/fingerprint.hpp"

namespace quillet {

// Looks up and replaces saved profiles by name, and prepares a profile's server for a connection.
// connection_target takes over the profile's settings without touching the disk.
// read_ca_fingerprint then reads the CA file, fills target.ca_pem and returns the fingerprint that
// compare_pinned_fingerprint holds against the saved pin. ca_fingerprint is the same read with the
// failure turned into text.
const ServerProfile* find_profile(const GuiConfig& config, std::string_view name) {
    for (const ServerProfile& profile : config.profiles) {
        if (profile.name == name)
            return &profile;
    }
    return nullptr;
}

ServerProfile* find_profile(GuiConfig& config, std::string_view name) {
    // as_const picks the const overload; without it this function would call itself without end.
    // The cast only gives back the write access the caller's config already had.
    return const_cast<ServerProfile*>(find_profile(std::as_const(config), name));
}

void upsert_profile(GuiConfig& config, ServerProfile profile) {
    // Copied before profile is moved from below, as its name cannot be relied on after that.
    config.active = profile.name;
    if (ServerProfile* existing = find_profile(config, profile.name)) {
        *existing = std::move(profile);
    } else {
        config.profiles.push_back(std::move(profile));
    }
}

ConnectionTarget connection_target(const ServerProfile& profile) {
    return ConnectionTarget{profile.server, profile.ca, profile.token, std::nullopt};
}

std::string CaFileFailure::text() const {
    switch (kind) {
        case Kind::Unreadable:
            return "cannot read CA " + path + ": " + reason;
        case Kind::NoCertificate:
            return "invalid CA " + path + ": " + std::string(kNoCertificateInPem);
        case Kind::NotCertificate:
            return "invalid CA " + path + ": " + std::string(kFirstCertificateUnreadable);
        case Kind::NotPem:
            break;
    }
    return "invalid CA " + path + ": " + reason;
}

// target.ca_pem is written only on success; both failure returns leave it as it was.
std::variant<std::string, CaFileFailure> read_ca_fingerprint(ConnectionTarget& target) {
    using Kind = CaFileFailure::Kind;
    Result<std::string> pem = read_utf8_file(target.ca, kMaxCaFileBytes);
    if (!pem)
        return CaFileFailure{Kind::Unreadable, lossy_utf8(target.ca), pem.error()};
    Result<PemCertificate> first = first_pem_certificate(*pem);
    if (!first) {
        // The kind is found by comparing the error's text with the two shared constants, so any
        // other wording ends up as NotPem.
        const Kind kind = first.error() == kNoCertificateInPem           ? Kind::NoCertificate
                          : first.error() == kFirstCertificateUnreadable ? Kind::NotCertificate
                                                                         : Kind::NotPem;
        return CaFileFailure{kind, lossy_utf8(target.ca), first.error()};
    }
    // The connection trusts the pinned certificate alone: one appended to the file after it was
    // pinned would otherwise let its daemon take the connection and the token unseen.
    target.ca_pem = std::move(first->pem);
    return std::move(first->fingerprint);
}

Result<std::string> ca_fingerprint(ConnectionTarget& target) {
    auto read = read_ca_fingerprint(target);
    if (auto* failure = std::get_if<CaFileFailure>(&read))
        return fail(failure->text());
    // The failure has returned above, so the variant holds the string here and get cannot throw.
    return std::get<std::string>(std::move(read));
}

PemBundle read_ca_bundle(const std::string& path) {
    Result<std::string> pem = read_utf8_file(path, kMaxCaFileBytes);
    return pem ? pem_bundle(*pem) : PemBundle{};
}

PinCheck compare_pinned_fingerprint(const ServerProfile& profile, std::string_view fingerprint) {
    if (!profile.fingerprint)
        return PinCheck{PinCheck::Unpinned{}};
    // A comparison of bytes: the same digits in another letter case count as Changed.
    if (*profile.fingerprint == fingerprint)
        return PinCheck{PinCheck::Matches{}};
    return PinCheck{PinCheck::Changed{*profile.fingerprint}};
}

}  // namespace quillet
