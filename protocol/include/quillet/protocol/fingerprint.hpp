// Certificate fingerprints: the SHA-256 of the DER bytes as lower-case hex pairs joined by ":".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quillet/base/result.hpp"

namespace quillet {

// 95 characters for any input (the bytes are not checked to be a certificate).
std::string certificate_fingerprint(std::string_view der);

// The failure of a PEM text without any CERTIFICATE section.
inline constexpr std::string_view kNoCertificateInPem = "no certificate in PEM";

// The failure of a PEM text whose first CERTIFICATE section holds no certificate (other bytes,
// or none).
inline constexpr std::string_view kFirstCertificateUnreadable =
    "its first CERTIFICATE section is not a certificate";

// The fingerprint of the first CERTIFICATE section of a PEM text (its bytes as they are). Fails
// with kNoCertificateInPem when there is none, or with the reader's description of a section
// before it that cannot be read.
Result<std::string> pem_fingerprint(std::string_view pem);

// The first CERTIFICATE section of a PEM text: its fingerprint and that certificate alone as PEM
// text, what a connection pinned to the fingerprint trusts. Fails as pem_fingerprint does, and
// with kFirstCertificateUnreadable when the section holds no certificate (other bytes, or none).
struct PemCertificate {
    std::string fingerprint;
    std::string pem;
};
Result<PemCertificate> first_pem_certificate(std::string_view pem);

// The certificates of a PEM text as a connection sees them: how many CERTIFICATE sections it
// holds (up to the first that cannot be read), and the subject of the first, the one trusted, as
// one line (RFC 2253; empty when it is not a certificate).
struct PemBundle {
    std::size_t certificates = 0;
    std::string first_subject;
};
PemBundle pem_bundle(std::string_view pem);

}  // namespace quillet
