// Certificate fingerprints from DER bytes and from the first certificate of a PEM text.
#include "quillet/protocol/fingerprint.hpp"

#include <algorithm>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "pem.hpp"

namespace quillet {

std::string certificate_fingerprint(std::string_view der) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(SHA256_DIGEST_LENGTH * 3 - 1);
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        if (i > 0)
            text.push_back(':');
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

namespace {

// The DER bytes as one PEM CERTIFICATE section, in lines of 64 characters.
std::string certificate_pem(std::string_view der) {
    constexpr std::size_t kLineBytes = 48;  // 64 characters of base64
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    unsigned char line[65];
    for (std::size_t at = 0; at < der.size(); at += kLineBytes) {
        const std::size_t bytes = std::min(kLineBytes, der.size() - at);
        const int written = EVP_EncodeBlock(
            line, reinterpret_cast<const unsigned char*>(der.data() + at), static_cast<int>(bytes));
        text.append(reinterpret_cast<const char*>(line), static_cast<std::size_t>(written));
        text.push_back('\n');
    }
    text += "-----END CERTIFICATE-----\n";
    return text;
}

}  // namespace

Result<PemCertificate> first_pem_certificate(std::string_view pem) {
    pem::Reader reader(pem);
    while (true) {
        auto section = reader.next();
        if (!section.ok())
            return fail(section.error());
        if (!section->has_value())
            return fail(std::string(kNoCertificateInPem));
        if ((*section)->label == "CERTIFICATE") {
            const std::string& der = (*section)->der;
            return PemCertificate{certificate_fingerprint(der), certificate_pem(der)};
        }
    }
}

Result<std::string> pem_fingerprint(std::string_view pem) {
    Result<PemCertificate> first = first_pem_certificate(pem);
    if (!first.ok())
        return fail(first.error());
    return std::move(first->fingerprint);
}

}  // namespace quillet
