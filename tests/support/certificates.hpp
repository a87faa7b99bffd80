// Short-lived test certificates made with OpenSSL when a test starts: CAs and server certificates.
#pragma once

#include <string>
#include <vector>

namespace quillet::testing {

// A key pair and a certificate, both as PEM text.
struct Credential {
    std::string certificate_pem;
    std::string key_pem;
};

// A certificate authority that can issue server certificates.
class TestCa {
  public:
    // A new self-signed CA with an EC P-256 key, valid for one day.
    explicit TestCa(const std::string& common_name = "Quillet Test CA");

    const Credential& credential() const { return credential_; }
    const std::string& certificate_pem() const { return credential_.certificate_pem; }

    // A server certificate signed by this CA, with the given subject alternative names, each
    // "DNS:name" or "IP:address" (e.g. {"DNS:localhost", "IP:127.0.0.1"}).
    Credential issue_server(const std::vector<std::string>& alt_names) const;

  private:
    Credential credential_;
};

// The set most tests use: the daemon's CA, its certificate for localhost and 127.0.0.1, a
// certificate from the same CA for another host only, and an unrelated second CA.
struct TestCertificates {
    TestCa ca;
    Credential server;      // DNS:localhost, IP:127.0.0.1, IP:::1
    Credential other_host;  // DNS:other.invalid only
    TestCa unrelated_ca{"Unrelated Test CA"};
    Credential unrelated_server;  // from the unrelated CA, for localhost and 127.0.0.1

    TestCertificates();
};

// Made once per process (key generation costs a few milliseconds) and shared by every test.
const TestCertificates& test_certificates();

}  // namespace quillet::testing
