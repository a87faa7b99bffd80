// Certificate fingerprints from DER bytes and from the first certificate of a PEM text.
#include "quillet/protocol/fingerprint.hpp"

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "pem.hpp"

namespace quillet {

// Hashes DER bytes into a printable SHA-256 fingerprint and finds those bytes in PEM text. Two
// entry points share one helper that walks the sections up to the first CERTIFICATE:
// pem_fingerprint hashes whatever that section holds, while first_pem_certificate goes on only if
// it parses as X.509, and also writes it out again alone. pem_bundle makes its own walk, since it
// has to go on past the first certificate to count the rest. No state is kept between calls.
std::string certificate_fingerprint(std::string_view der) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // 32 digest bytes give 64 hex digits and 31 colons: 32 * 3 - 1 = 95.
    text.reserve(SHA256_DIGEST_LENGTH * 3 - 1);
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        if (i > 0)
            text.push_back(':');
        // High half first: the byte 0xA7 becomes "a7".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

namespace {

// The DER bytes as one PEM CERTIFICATE section, in lines of 64 characters.
std::string certificate_pem(std::string_view der) {
    // A multiple of 3, so "=" padding can occur only on the last line: 100 bytes make lines of 64,
    // 64 and 8 characters.
    constexpr std::size_t kLineBytes = 48;  // 64 characters of base64
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    // EVP_EncodeBlock ends its output with a NUL that its result does not count, hence 65.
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

namespace {

// The DER bytes of the first CERTIFICATE section.
Result<std::string> first_certificate_section(std::string_view pem) {
    pem::Reader reader(pem);
    while (true) {
        auto section = reader.next();
        if (!section.ok())
            return fail(section.error());
        if (!section->has_value())
            return fail(std::string(kNoCertificateInPem));
        // Sections with other labels, such as a key placed before the certificate, are passed
        // over.
        if ((*section)->label == "CERTIFICATE")
            return std::move((*section)->der);
    }
}

// Whether the bytes are one X.509 certificate and nothing more.
bool is_certificate(std::string_view der) {
    const auto* begin = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* at = begin;
    X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(der.size()));
    // d2i_X509 moves `at` past what it parsed, so bytes left after the certificate make this
    // false.
    const bool whole = certificate != nullptr && at == begin + der.size();
    X509_free(certificate);
    return whole;
}

}  // namespace

Result<PemCertificate> first_pem_certificate(std::string_view pem) {
    Result<std::string> der = first_certificate_section(pem);
    if (!der.ok())
        return fail(der.error());
    // Only a certificate can be trusted: other bytes would be pinned, then fail every connection.
    if (!is_certificate(*der))
        return fail(std::string(kFirstCertificateUnreadable));
    return PemCertificate{certificate_fingerprint(*der), certificate_pem(*der)};
}

PemBundle pem_bundle(std::string_view pem) {
    PemBundle bundle;
    pem::Reader reader(pem);
    for (;;) {
        auto section = reader.next();
        // A read error ends the walk like the end of the text does; what was counted so far is
        // returned.
        if (!section.ok() || !section->has_value())
            return bundle;
        if ((*section)->label != "CERTIFICATE")
            continue;
        // Counted before parsing: a first section that does not parse still counts, and no later
        // one supplies the subject in its place.
        if (++bundle.certificates > 1)
            continue;
        const std::string& der = (*section)->der;
        const auto* at = reinterpret_cast<const unsigned char*>(der.data());
        X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(der.size()));
        if (certificate == nullptr)
            continue;
        BIO* out = BIO_new(BIO_s_mem());
        // Without ESC_MSB, non-ASCII letters stay as UTF-8 instead of turning into backslash
        // escapes.
        if (out != nullptr && X509_NAME_print_ex(out, X509_get_subject_name(certificate), 0,
                                                 XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) >= 0) {
            char* text = nullptr;
            // `text` points into the BIO's own memory, so it is copied before BIO_free.
            const long length = BIO_get_mem_data(out, &text);
            if (text != nullptr && length > 0)
                bundle.first_subject.assign(text, static_cast<std::size_t>(length));
        }
        BIO_free(out);
        X509_free(certificate);
    }
}

Result<std::string> pem_fingerprint(std::string_view pem) {
    Result<std::string> der = first_certificate_section(pem);
    if (!der.ok())
        return fail(der.error());
    return certificate_fingerprint(*der);
}

}  // namespace quillet
