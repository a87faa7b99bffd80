// Readers under damaged input: every truncation and many bit flips of valid messages, read by ours
// and by libprotobuf; plus the inputs such runs turned up, kept as fixed cases.
#include <gtest/gtest.h>

#include <google/protobuf/stubs/logging.h>

#include <random>

#include "filled_messages.hpp"
#include "quillet/protocol/codec.hpp"
#include "wire.hpp"

namespace quillet {
namespace {

using testing::ReadAgreement;
using testing::to_hex;

constexpr int kFlipsPerMessage = 400;

// True when the bytes hold a varint of six bytes or more (five continuation bytes in a row).
bool has_long_varint(const std::string& bytes) {
    int run = 0;
    for (unsigned char b : bytes) {
        run = (b & 0x80) ? run + 1 : 0;
        if (run >= 5)
            return true;
    }
    return false;
}

// The two readers follow different rules in a few places. Ours refuses a known field that comes
// with another wire type, which libprotobuf keeps as an unknown field; ours refuses a tenth
// varint byte above 1 and a key above 32 bits, which libprotobuf takes; libprotobuf refuses a
// key written in more than five bytes, which ours reads as the varint it is. Apart from these,
// ours must take exactly what libprotobuf takes and read the same values.
void expect_agreement(const std::string& name, const std::string& bytes,
                      const testing::ReadComparison& outcome) {
    EXPECT_NE(outcome.agreement, ReadAgreement::Differ) << name << ": " << to_hex(bytes);
    if (outcome.agreement == ReadAgreement::OnlyOursRead) {
        EXPECT_TRUE(has_long_varint(bytes)) << name << ": " << to_hex(bytes);
    }
    if (outcome.agreement == ReadAgreement::OnlyOursFailed) {
        const std::string& e = outcome.our_error;
        EXPECT_TRUE(e.find("invalid wire type: ") != std::string::npos ||
                    e.ends_with("invalid varint") ||
                    e.find("invalid key value: ") != std::string::npos)
            << name << ": " << to_hex(bytes) << ": " << e;
    }
}

TEST(DamagedInput, TruncationsAndBitFlips) {
    google::protobuf::SetLogHandler(
        [](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    std::mt19937 random(20240611);
    for (const auto& [name, read] : testing::response_differentials()) {
        const std::string valid = testing::filled_proto(name)->SerializeAsString();
        ASSERT_EQ(read(valid).agreement, ReadAgreement::BothRead) << name;
        for (std::size_t n = 0; n < valid.size(); ++n) {
            const std::string cut = valid.substr(0, n);
            expect_agreement(name, cut, read(cut));
        }
        if (valid.empty())
            continue;
        std::uniform_int_distribution<std::size_t> position(0, valid.size() * 8 - 1);
        for (int i = 0; i < kFlipsPerMessage; ++i) {
            std::string flipped = valid;
            for (int k = 0, flips = 1 + i % 3; k < flips; ++k) {
                const std::size_t bit = position(random);
                flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            }
            expect_agreement(name, flipped, read(flipped));
        }
    }
}

// Inputs that runs of the test above turned up, with what our reader makes of them.
TEST(DamagedInput, FoundCases) {
    const struct {
        const char* bytes;
        const char* error;  // empty: reads
    } cases[] = {
        // A key written in six and seven bytes names an unknown field that is skipped.
        {"88 E9 87 80 80 00 80 80 80 01 10 01", ""},
        {"88 E9 87 90 80 80 00 80 80 01 10 01", ""},
    };
    for (const auto& c : cases) {
        auto result = decode<AddTorrentResponse>(testing::hex(c.bytes));
        EXPECT_EQ(result.ok() ? "" : result.error(), std::string(c.error)) << c.bytes;
    }
    auto read = decode<AddTorrentResponse>(testing::hex("88 E9 87 80 80 00 80 80 80 01 10 01"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->id, 0u);
    EXPECT_TRUE(read->duplicate);
}

}  // namespace
}  // namespace quillet
