// Generation of the test CAs and server certificates with OpenSSL.
#include "certificates.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace quillet::testing {
namespace {

template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

KeyPtr new_key() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(len));
}

std::string key_pem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM");
    return bio_text(bio.get());
}

std::string cert_pem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
    return bio_text(bio.get());
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr new_certificate(EVP_PKEY* key, const std::string& common_name) {
    static std::atomic<long> serial{1};
    CertPtr cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    return cert;
}

}  // namespace

TestCa::TestCa(const std::string& common_name) {
    KeyPtr key = new_key();
    CertPtr cert = new_certificate(key.get(), common_name);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "CA signature");
    credential_ = {cert_pem(cert.get()), key_pem(key.get())};
}

Credential TestCa::issue_server(const std::vector<std::string>& alt_names) const {
    BioPtr ca_bio(BIO_new_mem_buf(credential_.certificate_pem.data(),
                                  static_cast<int>(credential_.certificate_pem.size())));
    CertPtr ca_cert(PEM_read_bio_X509(ca_bio.get(), nullptr, nullptr, nullptr));
    BioPtr key_bio(
        BIO_new_mem_buf(credential_.key_pem.data(), static_cast<int>(credential_.key_pem.size())));
    KeyPtr ca_key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    check(ca_cert && ca_key, "reading the CA");

    KeyPtr key = new_key();
    std::string common_name =
        alt_names.empty() ? "server" : alt_names.front().substr(alt_names.front().find(':') + 1);
    CertPtr cert = new_certificate(key.get(), common_name);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_cert.get()));
    std::string sans;
    for (const auto& n : alt_names) {
        sans += (sans.empty() ? "" : ",") + n;
    }
    if (!sans.empty()) {
        add_extension(cert.get(), ca_cert.get(), NID_subject_alt_name, sans);
    }
    add_extension(cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
    check(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "server signature");
    return {cert_pem(cert.get()), key_pem(key.get())};
}

TestCertificates::TestCertificates()
    : server(ca.issue_server({"DNS:localhost", "IP:127.0.0.1", "IP:::1"})),
      other_host(ca.issue_server({"DNS:other.invalid"})),
      unrelated_server(unrelated_ca.issue_server({"DNS:localhost", "IP:127.0.0.1"})) {}

const TestCertificates& test_certificates() {
    static const TestCertificates certificates;
    return certificates;
}

}  // namespace quillet::testing
