#include "Interrupt.h"

#include "WorkerThread.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <unistd.h>

namespace vl
{

namespace
{
constexpr int takenSignals[] = { SIGINT, SIGTERM };

std::atomic<int> signalHeard { 0 };
std::atomic<int> wakeRead { -1 }, wakeWrite { -1 };
std::atomic<bool> ending { false }, said { false };

// Written before the handlers are installed (in main(), before any other thread, for the ignores).
const char* words = "";
size_t wordsLength = 0;
bool ignoredAtStart[std::size (takenSignals)] = {};

static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
               "read and written in a signal handler");

void writeWords() noexcept
{
    const char* p = words;
    size_t left = wordsLength;
    while (left > 0)
    {
        const auto written = ::write (STDERR_FILENO, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        p += written;
        left -= (size_t) written;
    }
}

extern "C" void heard (int signal)
{
    // Only what is safe in a handler: the first signal stands, and the wake byte may be dropped when
    // the pipe is full (it is readable then anyway).
    const int saved = errno;
    int none = 0;
    signalHeard.compare_exchange_strong (none, signal);
    if (const int fd = wakeWrite.load(); fd >= 0)
        [[maybe_unused]] auto written = ::write (fd, "!", 1);

    // After the run's end nothing else would hear it: the words are said here and the process ends.
    if (ending.load() && ! said.exchange (true))
    {
        writeWords();
        ::_exit (128 + signalHeard.load());
    }
    errno = saved;
}

// The start's handler (endAtInterruptUntilTaken), and the actions it stood in for.
extern "C" void endNow (int signal)
{
    writeWords();
    ::_exit (128 + signal);
}

bool endingAtInterrupt = false;
struct sigaction replacedAtStart[std::size (takenSignals)] = {};

// The window's note of a termination, which its message loop acts on.
std::atomic<bool> terminationNoted { false };

extern "C" void noteTermination (int)
{
    terminationNoted.store (true);
}

// A signal heard and let go: the call it interrupted fails instead (the write, with EFBIG for SIGXFSZ,
// EPIPE for SIGPIPE).
extern "C" void letGo (int) {}

sigset_t bothSignals()
{
    sigset_t both;
    sigemptyset (&both);
    for (const int signal : takenSignals)
        sigaddset (&both, signal);
    return both;
}

void unblockBoth()
{
    const auto both = bothSignals();
    ::pthread_sigmask (SIG_UNBLOCK, &both, nullptr);
}

struct sigaction actionOf (void (*handler) (int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return action;
}

// The signal of a write that can't be made is let go, so that the write fails instead: with a
// handler rather than an ignore, which a program started from here would inherit.
void letGoUnlessIgnored (int signal)
{
    struct sigaction current {};
    if (::sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;

    const auto action = actionOf (letGo);
    ::sigaction (signal, &action, nullptr);
}

// The start's end: both are held again in this thread (the only one that took them) and the actions
// the start's handler stood in for are put back, so the hand-over is as if there had been none.
void endTheStart()
{
    if (! endingAtInterrupt)
        return;

    const auto both = bothSignals();
    ::pthread_sigmask (SIG_BLOCK, &both, nullptr);
    for (size_t i = 0; i < std::size (takenSignals); ++i)
        ::sigaction (takenSignals[i], &replacedAtStart[i], nullptr);
    endingAtInterrupt = false;
}
} // namespace

void holdInterruptSignals()
{
    for (size_t i = 0; i < std::size (takenSignals); ++i)
    {
        struct sigaction current {};
        ignoredAtStart[i] = ::sigaction (takenSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }

    const auto both = bothSignals();
    ::pthread_sigmask (SIG_BLOCK, &both, nullptr);
}

void endAtInterruptUntilTaken (const char* wordsToSay)
{
    words = wordsToSay;
    wordsLength = std::strlen (wordsToSay);

    // One signal ends it: a second waits rather than cut the first's words short. An inherited
    // ignore is put back over the framework's handler.
    auto action = actionOf (endNow);
    action.sa_mask = bothSignals();
    const auto ignore = actionOf (SIG_IGN);
    for (size_t i = 0; i < std::size (takenSignals); ++i)
        ::sigaction (takenSignals[i], ignoredAtStart[i] ? &ignore : &action, &replacedAtStart[i]);

    endingAtInterrupt = true;
    unblockBoth();
}

void keepWritingPastFileSizeLimit()
{
    letGoUnlessIgnored (SIGXFSZ);
}

void keepWritingIntoABrokenPipe()
{
    letGoUnlessIgnored (SIGPIPE);
}

void releaseInterruptSignals()
{
    endTheStart();
    const auto ignore = actionOf (SIG_IGN);
    const auto note = actionOf (noteTermination);
    for (size_t i = 0; i < std::size (takenSignals); ++i)
    {
        if (ignoredAtStart[i])
            ::sigaction (takenSignals[i], &ignore, nullptr);
        else if (takenSignals[i] == SIGTERM)
            ::sigaction (SIGTERM, &note, nullptr);
    }

    // A hang-up (the terminal the window was started from closed) would end it where it stands: it
    // is a termination too, unless the process inherited it ignored (nohup).
    struct sigaction hangUp {};
    if (::sigaction (SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        ::sigaction (SIGHUP, &note, nullptr);

    unblockBoth();
}

bool terminationRequested() noexcept
{
    return terminationNoted.load();
}

void installInterruptHandlers (const char* wordsToSay)
{
    endTheStart();
    words = wordsToSay;
    wordsLength = std::strlen (wordsToSay);

    int ends[2];
    if (wakeRead.load() < 0 && ::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        wakeRead.store (ends[0]);
        wakeWrite.store (ends[1]);
    }

    const auto action = actionOf (heard), ignore = actionOf (SIG_IGN);
    for (size_t i = 0; i < std::size (takenSignals); ++i)
        ::sigaction (takenSignals[i], ignoredAtStart[i] ? &ignore : &action, nullptr);

    unblockBoth();
}

int interruptSignal() noexcept
{
    return signalHeard.load();
}

void sayInterrupted()
{
    std::fflush (stdout);
    if (! said.exchange (true))
        writeWords();
}

int statusAtTheEnd (int status)
{
    std::fflush (stdout);
    std::fflush (stderr);

    // Before the end only this thread says them.
    const bool saidAlready = said.load();
    ending.store (true);

    if (const int signal = signalHeard.load(); signal != 0)
    {
        if (! saidAlready)
        {
            // A handler that took them first says them and ends the process.
            if (said.exchange (true))
                for (;;)
                    ::pause();
            writeWords();
        }
        status = 128 + signal;
    }

    WorkerThread::noteCheck ("Velmora end");
    return status;
}

int interruptWakeDescriptor() noexcept
{
    return wakeRead.load();
}

CancelCheck interruptCheck (juce::String work)
{
    return [work = std::move (work)]
    {
        WorkerThread::noteCheck (work);
        return interrupted();
    };
}

ProgressCallback interruptProgress (juce::String work)
{
    return [check = interruptCheck (std::move (work))] (const juce::String&, float) { return ! check(); };
}

} // namespace vl
