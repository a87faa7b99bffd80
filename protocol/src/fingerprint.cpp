// Certificate fingerprints from DER bytes and from the first certificate of a PEM text.
#include "quillet/protocol/fingerprint.hpp"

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

Result<std::string> pem_fingerprint(std::string_view pem) {
    pem::Reader reader(pem);
    while (true) {
        auto section = reader.next();
        if (!section.ok())
            return fail(section.error());
        if (!section->has_value())
            return fail(std::string(kNoCertificateInPem));
        if ((*section)->label == "CERTIFICATE")
            return certificate_fingerprint((*section)->der);
    }
}

}  // namespace quillet
