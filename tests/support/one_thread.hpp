// in_one_thread: a test's steps that change the environment, run where that is safe.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quillet::testing {

// Runs `steps` in a child process forked from the test, in which only the calling thread runs:
// there the steps may set variables, as the program does at its start before any thread (the
// environment guard ends a process that sets one while threads run, such as those gRPC and Qt
// leave behind in a test program). A failure of the steps fails the test; what they change
// stays in the child.
template <class Steps>
void in_one_thread(Steps steps) {
    EXPECT_EXIT(
        {
            steps();
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace quillet::testing
