// A test program for tests/run-tests.sh: each test misbehaves in its own way when the environment
// asks it to, so the runner's handling of it can be checked.
#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace
{
bool asked (const char* what)
{
    const char* wanted = std::getenv ("VELMORA_RUNNER_CHECK");
    return wanted != nullptr && std::string (wanted).find (what) != std::string::npos;
}
} // namespace

TEST (RunnerCheck, first) {}

TEST (RunnerCheck, crashes)
{
    if (asked ("crash"))
        std::abort();
}

TEST (RunnerCheck, fails)
{
    EXPECT_FALSE (asked ("fail")) << "failed as asked";
}

TEST (RunnerCheck, hangs)
{
    while (asked ("hang"))
        ::pause();
}

TEST (RunnerCheck, exits)
{
    if (asked ("exit"))
        std::_Exit (0);
}

TEST (RunnerCheck, skips)
{
    if (asked ("skip"))
        GTEST_SKIP() << "skipped as asked,\nover two lines";
}

TEST (RunnerCheck, last) {}
