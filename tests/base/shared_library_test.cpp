// Shared libraries loaded on demand: what is found, and what a missing library or function gives.
#include <gtest/gtest.h>

#include <cstring>

#include "quillet/base/shared_library.hpp"

namespace quillet {
namespace {

TEST(SharedLibrary, FindsFunctionsAndReportsWhatIsMissing) {
    SharedLibrary c_library("libc.so.6");
    decltype(&std::strlen) length = nullptr;
    c_library.find(length, "strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("quillet"), 7u);
    EXPECT_TRUE(c_library.complete());

    // One missing function leaves that pointer null and the set incomplete for good.
    decltype(&std::strlen) missing = length;
    c_library.find(missing, "no_such_function_here");
    EXPECT_EQ(missing, nullptr);
    c_library.find(length, "strlen");
    EXPECT_FALSE(c_library.complete());

    // A library that is not there finds nothing.
    SharedLibrary absent("libquillet-no-such-library.so.0");
    decltype(&std::strlen) none = length;
    absent.find(none, "strlen");
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(absent.complete());
}

}  // namespace
}  // namespace quillet
