// The framework's child processes as the tests start the real program and the reference tools: a
// child ended by a signal (a crash, a sanitizer's abort) must not read as a success.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (ChildProcessExit, RegressionAChildEndedByASignalIsNoSuccess)
{
    const struct
    {
        const char* script;
        juce::uint32 code;
    } cases[] = {
        { "exit 3", 3 },
        { "kill -SEGV $$", 128 + 11 },
        { "kill -ABRT $$", 128 + 6 },
        { "kill -TERM $$", 128 + 15 },
    };

    for (const auto& c : cases)
        for (const bool waited : { true, false })
        {
            juce::ChildProcess child;
            ASSERT_TRUE (child.start (juce::StringArray { "/bin/sh", "-c", juce::String ("sleep 0.1; ") + c.script }, 0));

            // Waited for (the wait reaps the child), or asked until the question reaps it: asked
            // while the child runs, the code is 0 and not kept as the child's.
            auto code = 0u;
            if (waited)
            {
                ASSERT_TRUE (child.waitForProcessToFinish (60'000)) << c.script;
                code = child.getExitCode();
            }
            else
            {
                for (int i = 0; i < 6000 && code == 0; ++i, juce::Thread::sleep (10))
                    code = child.getExitCode();
            }
            EXPECT_EQ (code, c.code) << c.script << (waited ? ", waited for" : ", asked");
        }
}
