// The bearer value, certificate fingerprints from DER and PEM, and the service table.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <set>

#include "quillet/protocol/bearer.hpp"
#include "quillet/protocol/fingerprint.hpp"
#include "quillet/protocol/service.hpp"

namespace quillet {
namespace {

TEST(Bearer, ValueAndCheck) {
    EXPECT_EQ(*authorization_value(""), "Bearer ");
    EXPECT_EQ(*authorization_value("s3cr3t token~"), "Bearer s3cr3t token~");
    EXPECT_EQ(kAuthorizationKey, "authorization");

    // Only the bytes 32 to 126 can travel in a text metadata value.
    const char* refused[] = {"tok\n", "t\tok", "\x01", "tok\x7F", "caf\xC3\xA9", "\xFF", "\r"};
    for (const char* token : refused) {
        auto value = authorization_value(token);
        ASSERT_FALSE(value.ok()) << token;
        EXPECT_EQ(value.error(), "invalid bearer token");
    }
    EXPECT_FALSE(authorization_value(std::string("a\0b", 3)).ok());
    std::string every_printable;
    for (int c = 32; c <= 126; ++c)
        every_printable.push_back(static_cast<char>(c));
    EXPECT_TRUE(authorization_value(every_printable).ok());
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string section(std::string_view label, std::string_view bytes, std::size_t line = 64) {
    const std::string text = base64(bytes);
    std::string out = "-----BEGIN " + std::string(label) + "-----\n";
    for (std::size_t i = 0; i < text.size(); i += line)
        out += text.substr(i, line) + "\n";
    return out + "-----END " + std::string(label) + "-----\n";
}

constexpr const char* kEmptyDigest =
    "e3:b0:c4:42:98:fc:1c:14:9a:fb:f4:c8:99:6f:b9:24:27:ae:41:e4:64:9b:93:4c:a4:95:99:1b:78:"
    "52:b8:55";
constexpr const char* kAbcDigest =
    "ba:78:16:bf:8f:01:cf:ea:41:41:40:de:5d:ae:22:23:b0:03:61:a3:96:17:7a:9c:b4:10:ff:61:f2:"
    "00:15:ad";

TEST(Fingerprint, OfDerBytes) {
    EXPECT_EQ(certificate_fingerprint(""), kEmptyDigest);
    EXPECT_EQ(certificate_fingerprint("abc"), kAbcDigest);
    const std::string long_input(100000, '\xAB');
    const std::string text = certificate_fingerprint(long_input);
    ASSERT_EQ(text.size(), 95u);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % 3 == 2) {
            EXPECT_EQ(text[i], ':');
        } else {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) &&
                        !std::isupper(static_cast<unsigned char>(text[i])));
        }
    }
}

TEST(Fingerprint, FirstCertificateOfPem) {
    const std::string der = std::string("\x30\x82\x01\x0A", 4) + std::string(300, '\x5A');
    const std::string cert = section("CERTIFICATE", der);
    const std::string expected = certificate_fingerprint(der);

    const struct {
        const char* what;
        std::string pem;
        std::string result;  // the fingerprint or the error text
    } cases[] = {
        {"one certificate", cert, expected},
        {"short content", section("CERTIFICATE", "abc"), kAbcDigest},
        {"empty content", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", kEmptyDigest},
        {"key first", section("PRIVATE KEY", "key bytes") + cert, expected},
        {"two certificates", cert + section("CERTIFICATE", "abc"), expected},
        {"text around sections", "Subject: test\n\n" + cert + "trailing words\n", expected},
        {"CRLF line ends",
         [&] {
             std::string crlf;
             for (char c : cert) {
                 if (c == '\n')
                     crlf += '\r';
                 crlf += c;
             }
             return crlf;
         }(),
         expected},
        {"long lines and blanks", "  " + section("CERTIFICATE", der, 76), expected},
        {"request only", section("CERTIFICATE REQUEST", "req"), "no certificate in PEM"},
        {"plain text", "hello\nworld\n", "no certificate in PEM"},
        {"empty text", "", "no certificate in PEM"},
        {"missing end line", "-----BEGIN CERTIFICATE-----\nYWJj\n",
         "missing PEM end line for section CERTIFICATE"},
        {"mismatched end line", "-----BEGIN CERTIFICATE-----\nYWJj\n-----END KEY-----\n",
         "PEM end line does not match the begin line of section CERTIFICATE"},
        {"malformed begin line", "-----BEGIN CERTIFICATE\nYWJj\n-----END CERTIFICATE-----\n",
         "malformed PEM begin line"},
        {"bad base64", "-----BEGIN CERTIFICATE-----\nYW*j\n-----END CERTIFICATE-----\n",
         "invalid base64 in PEM section CERTIFICATE"},
        {"cut base64", "-----BEGIN CERTIFICATE-----\nYWJ\n-----END CERTIFICATE-----\n",
         "invalid base64 in PEM section CERTIFICATE"},
        {"bad key before the certificate",
         "-----BEGIN PRIVATE KEY-----\n!!\n-----END PRIVATE KEY-----\n" + cert,
         "invalid base64 in PEM section PRIVATE KEY"},
    };
    for (const auto& c : cases) {
        auto result = pem_fingerprint(c.pem);
        EXPECT_EQ(result.ok() ? *result : result.error(), c.result) << c.what;
    }
}

TEST(Fingerprint, PaddedBase64) {
    for (std::string_view bytes : {"a", "ab", "abc", "abcd"}) {
        auto result = pem_fingerprint(section("CERTIFICATE", bytes));
        ASSERT_TRUE(result.ok()) << bytes;
        EXPECT_EQ(*result, certificate_fingerprint(bytes));
    }
    EXPECT_FALSE(
        pem_fingerprint("-----BEGIN CERTIFICATE-----\nYQ==YQ==\n-----END CERTIFICATE-----").ok());
    EXPECT_FALSE(
        pem_fingerprint("-----BEGIN CERTIFICATE-----\nY===\n-----END CERTIFICATE-----").ok());
}

TEST(Service, TableOfOperations) {
    ASSERT_EQ(std::size(kOperations), 39u);
    std::set<std::string_view> paths;
    for (const auto& op : kOperations) {
        EXPECT_EQ(op.path, "/quillet.v1.Quillet/" + std::string(op.name));
        EXPECT_EQ(&operation_info(op.operation), &op);
        paths.insert(op.path);
    }
    EXPECT_EQ(paths.size(), 39u);
    EXPECT_EQ(operation_info(Operation::CreateLabel).response_type, "LabelResponse");
    EXPECT_EQ(Rpc<GetHookStatusRequest>::path, "/quillet.v1.Quillet/GetHookStatus");
    static_assert(std::is_same_v<Rpc<PauseTorrentRequest>::Response, EmptyResponse>);
    static_assert(std::is_same_v<Rpc<UpdateLabelRequest>::Response, LabelResponse>);
}

}  // namespace
}  // namespace quillet
