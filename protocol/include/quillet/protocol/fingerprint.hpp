// Certificate fingerprints: the SHA-256 of the DER bytes as lower-case hex pairs joined by ":".
#pragma once

#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

// 95 characters for any input (the bytes are not checked to be a certificate).
std::string certificate_fingerprint(std::string_view der);

// The failure of a PEM text without any CERTIFICATE section.
inline constexpr std::string_view kNoCertificateInPem = "no certificate in PEM";

// The fingerprint of the first CERTIFICATE section of a PEM text. Fails with
// kNoCertificateInPem when there is none, or with the reader's description of a section
// before it that cannot be read.
Result<std::string> pem_fingerprint(std::string_view pem);

// The first CERTIFICATE section of a PEM text: its fingerprint and that certificate alone as PEM
// text, what a connection pinned to the fingerprint trusts. Fails as pem_fingerprint does.
struct PemCertificate {
    std::string fingerprint;
    std::string pem;
};
Result<PemCertificate> first_pem_certificate(std::string_view pem);

}  // namespace quillet
