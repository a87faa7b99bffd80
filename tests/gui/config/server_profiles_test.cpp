// Finding and replacing server profiles, connection targets and the certificate pin check.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "certificates.hpp"
#include "config/server_profiles.hpp"
#include "temp_dir.hpp"

namespace quillet {
namespace {

using quillet::testing::TempDir;
using quillet::testing::test_certificates;

// Covers the path from a stored server profile to a checked connection. Profiles are found and
// replaced by name, a profile is turned into a ConnectionTarget, ca_fingerprint reads the target's
// CA file and stores the certificate it used in the target, and compare_pinned_fingerprint sets a
// presented fingerprint against the profile's pin. Expected fingerprints are computed with OpenSSL
// directly, so the code under test is not checked against itself.
ServerProfile named(std::string name, std::string server = "https://s") {
    return ServerProfile{std::move(name), std::move(server), "/ca.pem", "token", std::nullopt};
}

// Joins name and server, as in "a@1", so one comparison shows both the order and which of two
// equal names was changed.
std::vector<std::string> servers(const GuiConfig& config) {
    std::vector<std::string> out;
    for (const ServerProfile& p : config.profiles)
        out.push_back(p.name + "@" + p.server);
    return out;
}

// The fingerprint of a PEM certificate computed with OpenSSL alone.
std::string openssl_fingerprint(const std::string& pem) {
    // The BIO reads the string in place without copying it, so pem must stay alive until the
    // certificate is parsed. Only the first certificate in the text is read.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(cert, EVP_sha256(), digest, &length);
    X509_free(cert);
    std::string out;
    char pair[3];
    // SHA-256 gives 32 bytes, so the result is 64 hex digits and 31 colons, 95 characters. Each
    // byte takes two lower-case digits, 10 becoming "0a", and pair has room for them and the
    // terminating null.
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(pair, sizeof pair, "%02x", digest[i]);
        if (i > 0)
            out += ':';
        out += pair;
    }
    return out;
}

TEST(Profiles, FindAndUpsertMatchNamesByteForByte) {
    GuiConfig config;
    EXPECT_EQ(find_profile(config, "a"), nullptr);
    config.profiles = {named("a", "1"), named("b", "2")};

    // A known name is replaced where it stands and an unknown one goes to the end; in both cases
    // that profile becomes the active one.
    upsert_profile(config, named("b", "3"));
    EXPECT_EQ(servers(config), (std::vector<std::string>{"a@1", "b@3"}));
    EXPECT_EQ(config.active, "b");

    upsert_profile(config, named("c", "4"));
    EXPECT_EQ(servers(config), (std::vector<std::string>{"a@1", "b@3", "c@4"}));
    EXPECT_EQ(config.active, "c");

    for (const char* other : {"A", " a", "a ", ""})
        EXPECT_EQ(find_profile(config, other), nullptr);
    // "A" is not "a", so this adds a fourth profile and leaves the first alone.
    upsert_profile(config, named("A", "5"));
    EXPECT_EQ(servers(config), (std::vector<std::string>{"a@1", "b@3", "c@4", "A@5"}));
}

TEST(Profiles, DuplicateNamesResolveToTheFirst) {
    GuiConfig config;
    config.profiles = {named("x", "1"), named("x", "2")};
    // A profile is replaced whole. If the old pin were carried over, it would be compared with the
    // certificate of a different server.
    config.profiles[0].fingerprint = "old pin";
    ASSERT_NE(find_profile(config, "x"), nullptr);
    EXPECT_EQ(find_profile(config, "x")->server, "1");

    upsert_profile(config, named("x", "3"));
    // Only the first match is replaced; the second "x" keeps its place and its server.
    EXPECT_EQ(servers(config), (std::vector<std::string>{"x@3", "x@2"}));
    EXPECT_EQ(config.profiles[0].fingerprint, std::nullopt);  // the replaced pin is gone
}

TEST(Profiles, ConnectionTargetCopiesWithoutChecking) {
    const ServerProfile profile{"n", "not a url", "", "", "pin"};
    const ConnectionTarget target = connection_target(profile);
    EXPECT_EQ(target.server, "not a url");
    EXPECT_EQ(target.ca, "");
    EXPECT_EQ(target.token, "");
    // The certificate text stays absent until ca_fingerprint has read the file.
    EXPECT_EQ(target.ca_pem, std::nullopt);
}

TEST(PinCheck, ComparesThePinExactly) {
    const std::string presented = "ab:cd:ef";
    struct Case {
        std::optional<std::string> pin;
        PinCheck expected;
    };
    // An empty pin is still a pin, so it reports a change and does not count as unpinned. Case and
    // colons matter as well: "AB:CD:EF" and "abcdef" both differ from "ab:cd:ef". Changed carries
    // the stored pin.
    const Case cases[] = {
        {std::nullopt, PinCheck{PinCheck::Unpinned{}}},
        {"ab:cd:ef", PinCheck{PinCheck::Matches{}}},
        {"", PinCheck{PinCheck::Changed{""}}},
        {"AB:CD:EF", PinCheck{PinCheck::Changed{"AB:CD:EF"}}},
        {"abcdef", PinCheck{PinCheck::Changed{"abcdef"}}},
    };
    for (const Case& c : cases) {
        ServerProfile profile = named("p");
        profile.fingerprint = c.pin;
        EXPECT_EQ(compare_pinned_fingerprint(profile, presented), c.expected)
            << c.pin.value_or("(none)");
    }
    // Without a pin there is nothing to compare, so even an empty presented fingerprint gives
    // unpinned.
    EXPECT_TRUE(compare_pinned_fingerprint(named("p"), "").unpinned());
}

TEST(CaFingerprint, FingerprintsTheFirstCertificateAndKeepsItAlone) {
    TempDir dir;
    const auto& certs = test_certificates();
    // The file starts with a comment and a private key and ends with a second CA. The first
    // certificate has to be found behind the other content, and what follows it ignored.
    const std::string pem = "# our CA\n" + certs.ca.credential().key_pem +
                            certs.ca.certificate_pem() + certs.unrelated_ca.certificate_pem();
    ConnectionTarget target = connection_target(named("p"));
    target.ca = dir.write("ca.pem", pem);

    Result<std::string> fingerprint = ca_fingerprint(target);
    ASSERT_TRUE(fingerprint.ok()) << fingerprint.error();
    EXPECT_EQ(*fingerprint, openssl_fingerprint(certs.ca.certificate_pem()));
    // The connection is to trust the pinned certificate and nothing else the file holds.
    EXPECT_EQ(target.ca_pem, certs.ca.certificate_pem());
}

TEST(CaFingerprint, ReportsUnreadableAndCertificateFreeFiles) {
    TempDir dir;
    const std::string base = dir.path().string();
    struct Case {
        std::string path;
        std::string expected;
    };
    // "cannot read CA" covers files that give no usable text, "invalid CA" those whose text holds
    // no certificate, such as a lone key. /dev/zero never ends, so its type has to be checked
    // before it is read. The huge file begins with a good certificate, but the newlines alone fill
    // the limit, so it is refused for its size.
    const Case cases[] = {
        {base + "/missing.pem",
         "cannot read CA " + base + "/missing.pem: No such file or directory"},
        {base, "cannot read CA " + base + ": Is a directory"},
        {dir.write("der.pem", "0\x82\x01\xFF"),
         "cannot read CA " + base + "/der.pem: stream did not contain valid UTF-8"},
        {dir.write("empty.pem", ""), "invalid CA " + base + "/empty.pem: no certificate in PEM"},
        {dir.write("key.pem", test_certificates().ca.credential().key_pem),
         "invalid CA " + base + "/key.pem: no certificate in PEM"},
        {dir.write("bad\xFF.pem", "plain text\n"),
         "invalid CA " + base + "/bad\uFFFD.pem: no certificate in PEM"},
        {"/dev/zero", "cannot read CA /dev/zero: not a regular file"},
        {dir.write("huge.pem",
                   test_certificates().ca.certificate_pem() + std::string(kMaxCaFileBytes, '\n')),
         "cannot read CA " + base + "/huge.pem: larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        ConnectionTarget target = connection_target(named("p"));
        target.ca = c.path;
        Result<std::string> fingerprint = ca_fingerprint(target);
        ASSERT_FALSE(fingerprint.ok()) << c.path;
        EXPECT_EQ(fingerprint.error(), c.expected);
        // After a failure the target holds no certificate text, so a caller cannot mistake it for
        // one that has been checked.
        EXPECT_EQ(target.ca_pem, std::nullopt);
    }
}

}  // namespace
}  // namespace quillet
