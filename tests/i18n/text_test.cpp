// UTF-8 validation, lossy display and trimming of white space.
#include <gtest/gtest.h>

#include "quillet/base/utf8.hpp"
#include "quillet/base/white_space.hpp"

namespace quillet {
namespace {

TEST(Utf8, ValidityFollowsTheEncodingRules) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"árvíztűrő tükörfúrógép", true},
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xEF\xBB\xBFtheme", true},  // byte-order mark
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xC3", false},              // truncated
        {"a\xFF"
         "b",
         false},
        {"\x80", false},  // lone continuation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, LossyReplacesEachBadSequenceOnce) {
    EXPECT_EQ(lossy_utf8("/home/\xFF\xFEx/gui.toml"), "/home/\uFFFD\uFFFDx/gui.toml");
    EXPECT_EQ(lossy_utf8("a\xE2\x82"
                         "b"),
              "a\uFFFD"
              "b");  // truncated three-byte form
    EXPECT_EQ(lossy_utf8("tükör"), "tükör");
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_whitespace("  en \n"), "en");
    EXPECT_EQ(trim_whitespace("\u00A0\u3000en-GB\u2029"), "en-GB");
    EXPECT_EQ(trim_whitespace(" a b "), "a b");
    EXPECT_EQ(trim_whitespace(" \t "), "");
    EXPECT_EQ(trim_whitespace("\xFF "), "\xFF");  // an invalid byte is not white space
}

}  // namespace
}  // namespace quillet
