#include "Interrupt.h"

#include "WorkerThread.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace vl
{

namespace
{
std::atomic<int> signalHeard { 0 };
std::atomic<int> wakeRead { -1 }, wakeWrite { -1 };

static_assert (std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

extern "C" void heard (int signal)
{
    // Only what is safe in a handler: the first signal stands, and the wake byte may be dropped when
    // the pipe is full (it is readable then anyway).
    int none = 0;
    signalHeard.compare_exchange_strong (none, signal);
    const int saved = errno;
    if (const int fd = wakeWrite.load(); fd >= 0)
        [[maybe_unused]] auto written = ::write (fd, "!", 1);
    errno = saved;
}
} // namespace

void installInterruptHandlers()
{
    int ends[2];
    if (wakeRead.load() < 0 && ::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        wakeRead.store (ends[0]);
        wakeWrite.store (ends[1]);
    }

    struct sigaction action {};
    action.sa_handler = heard;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGINT, &action, nullptr);
    ::sigaction (SIGTERM, &action, nullptr);

    sigset_t both;
    sigemptyset (&both);
    sigaddset (&both, SIGINT);
    sigaddset (&both, SIGTERM);
    ::pthread_sigmask (SIG_UNBLOCK, &both, nullptr);
}

int interruptSignal() noexcept
{
    return signalHeard.load();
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
