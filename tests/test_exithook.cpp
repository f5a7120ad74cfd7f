// The hook that keeps the close path for a process that a library ends with exit().
#include "platform/exithook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace ortavina;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Checks when ExitHook runs its callback, using death tests: each statement ends a child process
// with std::exit, and the parent compares the exit code and the marker that the callback wrote to
// the standard error.
void told(const char* what) {
    std::fputs(what, stderr);
    std::fflush(stderr);
}

} // namespace

TEST(ExitHook, RunsOnceWhenTheProcessEndsThroughExitWhileArmed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit does not unwind the stack, so the hook is still alive and armed. The anchored
    // pattern also proves the count: two runs would give "[closed][closed]" and fail.
    EXPECT_EXIT(
        {
            const ExitHook hook([] { told("[closed]"); });
            std::exit(1);
        },
        ExitedWithCode(1), "^\\[closed\\]$");
}

TEST(ExitHook, ANewHookTakesThePlaceOfTheOneBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                const ExitHook first([] { told("[first]"); });
            }
            const ExitHook second([] { told("[second]"); });
            std::exit(1);
        },
        ExitedWithCode(1), "^\\[second\\]$");
}

TEST(ExitHook, NeverRunsOnceGoneOrDisarmedNorForExitOnAnotherThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner braces destroy the hook before the exit.
    EXPECT_EXIT(
        {
            {
                const ExitHook gone([] { told("[ran]"); });
            }
            std::exit(0);
        },
        ExitedWithCode(0), Not(HasSubstr("[ran]")));
    EXPECT_EXIT(
        {
            ExitHook hook([] { told("[ran]"); });
            hook.disarm();
            std::exit(0);
        },
        ExitedWithCode(0), Not(HasSubstr("[ran]")));
    // Here the hook is alive and armed, and only the calling thread differs; code 3 shows that the
    // exit came from there.
    EXPECT_EXIT(
        {
            const ExitHook hook([] { told("[ran]"); });
            std::thread([] { std::exit(3); }).join();
        },
        ExitedWithCode(3), Not(HasSubstr("[ran]")));
}
