// Ctrl+C and a termination in the program's start, before the application takes them: each ends the
// process at once, one inherited as ignored stays ignored, and the hand-over leaves the framework's
// handler and the application's as they would be without the start's. Each case runs in a child
// process of its own, whose signal handling it changes.
#include "session/Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t frameworkHeard = 0;

extern "C" void frameworkHandler (int)
{
    frameworkHeard = 1;
}

/** How a child ended (its exit code, or 128 + the signal that ended it) that started with SIGINT
    ignored or not, held both signals as main() does, took SIGINT as the framework's start does, and
    then ran `rest`, whose result is its exit code. */
int runChild (bool ignoringInterrupts, const std::function<int()>& rest)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::signal (SIGINT, ignoringInterrupts ? SIG_IGN : SIG_DFL);
        ::signal (SIGTERM, SIG_DFL);
        vl::holdInterruptSignals();

        struct sigaction framework {};
        framework.sa_handler = frameworkHandler;
        sigemptyset (&framework.sa_mask);
        ::sigaction (SIGINT, &framework, nullptr);
        ::_exit (rest());
    }

    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

int signalInTheStart (int signal)
{
    vl::endAtInterruptUntilTaken ("");
    ::raise (signal);
    return 0;
}

bool isIgnored (int signal)
{
    struct sigaction now {};
    return ::sigaction (signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}
} // namespace

// The start held both signals until the application took them, so a start that never ended (a font
// scan of looping folders, a display that never answers) could be ended only by SIGKILL.
TEST (InterruptStart, RegressionASignalInTheStartEndsItAndTheHandOverIsUnchanged)
{
    const struct
    {
        const char* what;
        bool ignoringInterrupts;
        std::function<int()> rest;
        int status;
    } cases[] = {
        { "Ctrl+C in the start", false, [] { return signalInTheStart (SIGINT); }, 130 },
        { "a termination in the start", false, [] { return signalInTheStart (SIGTERM); }, 143 },
        { "Ctrl+C while the framework starts, heard as the start begins", false,
          [] { ::raise (SIGINT); vl::endAtInterruptUntilTaken (""); return 0; }, 130 },
        // Ignored in the start, where the framework has taken it, and in the window after it.
        { "Ctrl+C inherited as ignored", true,
          []
          {
              vl::endAtInterruptUntilTaken ("");
              ::raise (SIGINT);
              vl::releaseInterruptSignals();
              ::raise (SIGINT);
              return frameworkHeard == 0 && isIgnored (SIGINT) ? 0 : 1;
          },
          0 },
        // The window's: Ctrl+C goes to the framework, a termination is noted for the shutdown.
        { "the window's hand-over", false,
          []
          {
              vl::endAtInterruptUntilTaken ("");
              vl::releaseInterruptSignals();
              ::raise (SIGINT);
              ::raise (SIGTERM);
              return frameworkHeard == 1 && vl::terminationRequested() ? 0 : 1;
          },
          0 },
        // The headless mode's: heard, for the run's next step.
        { "the headless hand-over", false,
          []
          {
              vl::endAtInterruptUntilTaken ("");
              vl::installInterruptHandlers ("");
              ::raise (SIGTERM);
              return frameworkHeard == 0 && vl::interruptSignal() == SIGTERM ? 0 : 1;
          },
          0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runChild (c.ignoringInterrupts, c.rest), c.status) << c.what;
}
