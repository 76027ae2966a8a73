// Runs a check in a child process of its own, for checks that leave
// process-wide state behind (threads, installed callbacks, devices): the test
// fails when an expectation failed in the child or the child did not finish.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kdtest {

template <class Check>
void ExpectInOwnProcess(Check check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            check();
            std::fprintf(stderr, testing::Test::HasFailure() ? "the check failed\n" : "the check held\n");
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "the check held");
}

}  // namespace kdtest
