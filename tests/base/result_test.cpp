// Results carry either a value or the final error text, never both.
#include <gtest/gtest.h>

#include <memory>

#include "quillet/base/result.hpp"

namespace quillet {
namespace {

// Exercises Result through a one-digit parser that returns either an int or a fail() text, then
// with void and a move-only pointer.
Result<int> parse_digit(char c) {
    if (c < '0' || c > '9')
        return fail(std::string("not a digit: ") + c);
    return c - '0';
}

TEST(Result, HoldsValueOrErrorText) {
    auto good = parse_digit('7');
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a digit: x");

    Result<void> done;
    EXPECT_TRUE(done.ok());
    Result<void> failed = fail("boom");
    EXPECT_EQ(failed.error(), "boom");
}

TEST(Result, MovesOutMoveOnlyValues) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(3);
    // The value has to be moved out of r: unique_ptr has no copy, so a copying value() would not
    // compile here.
    std::unique_ptr<int> p = std::move(r).value();
    EXPECT_EQ(*p, 3);
}

}  // namespace
}  // namespace quillet
