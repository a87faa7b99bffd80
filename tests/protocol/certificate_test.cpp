// Fingerprints of real certificates made by OpenSSL, checked against OpenSSL's own PEM reading.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "certificates.hpp"
#include "quillet/protocol/fingerprint.hpp"

namespace quillet {
namespace {

// The DER bytes of the first certificate of a PEM text, as OpenSSL reads them.
std::string der_by_openssl(const std::string& pem) {
    // Reads from the memory of pem without copying it, so pem must stay unchanged until the BIO is
    // freed.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // The certificate does not depend on the BIO, which is freed here before the null check so
    // that both ways out release it.
    BIO_free(bio);
    if (cert == nullptr)
        return {};
    // A null pointer makes i2d_X509 allocate the buffer itself, which is why OPENSSL_free releases
    // it below.
    unsigned char* der = nullptr;
    const int len = i2d_X509(cert, &der);
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
    OPENSSL_free(der);
    X509_free(cert);
    return bytes;
}

TEST(CertificateFingerprint, AgreesWithOpenSsl) {
    const auto& certs = testing::test_certificates();
    const std::string& ca = certs.ca.certificate_pem();
    const std::string expected = certificate_fingerprint(der_by_openssl(ca));
    ASSERT_EQ(expected.size(), 95u);

    // In each text the CA's certificate is the first certificate block, whatever stands around it,
    // so the result must not change.
    const struct {
        const char* what;
        std::string pem;
    } cases[] = {
        {"the CA alone", ca},
        {"its key first", certs.ca.credential().key_pem + ca},
        {"a second certificate after it", ca + certs.server.certificate_pem},
        {"comments around it", "# our CA\n\n" + ca + "\n# end\n"},
    };
    for (const auto& c : cases) {
        auto fingerprint = pem_fingerprint(c.pem);
        ASSERT_TRUE(fingerprint.ok()) << c.what << ": " << fingerprint.error();
        EXPECT_EQ(*fingerprint, expected) << c.what;
    }
    // Another certificate must give another value; a constant result would pass the loop above.
    auto other = pem_fingerprint(certs.unrelated_ca.certificate_pem());
    ASSERT_TRUE(other.ok());
    EXPECT_NE(*other, expected);
    // A key is valid PEM, yet it holds no certificate block.
    EXPECT_EQ(pem_fingerprint(certs.ca.credential().key_pem).error(), "no certificate in PEM");
}

}  // namespace
}  // namespace quillet
