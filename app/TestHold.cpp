/*
 * Reads "<work>@<n>" from VELMORA_TEST_HOLD and installs the hold as the worker threads' watcher,
 * removed again by its destructor. Each check of the named work raises a count under the lock. The
 * check that makes it n writes the held line straight to descriptor 2, then blocks its own thread
 * in waitForRelease.
 */
#include "app/TestHold.h"

#include "session/Interrupt.h"
#include "session/TextBytes.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace vl
{

namespace
{
/** Waits until a line or the end arrives on standard input, or the process is interrupted. */
void waitForRelease()
{
    pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { interruptWakeDescriptor(), POLLIN, 0 } };
    for (;;)
    {
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            // A poll failure other than EINTR ends the wait rather than spinning on it.
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;

        char c = 0;
        const auto got = ::read (STDIN_FILENO, &c, 1);
        // End of input or a read error releases the hold; EINTR retries.
        if (got <= 0 && ! (got < 0 && errno == EINTR))
            return;
        if (got == 1 && c == '\n')
            return;
    }
}
} // namespace

std::unique_ptr<TestHold> TestHold::fromEnvironment (juce::String& error)
{
    const auto* value = std::getenv ("VELMORA_TEST_HOLD");
    if (value == nullptr)
        return nullptr;

    // Bytes that are not text would be read past their end.
    if (! isUtf8Text (value))
    {
        error = "VELMORA_TEST_HOLD wants <work>@<check number>, not " + escapedBytes (value);
        return nullptr;
    }

    const auto text = juce::String::fromUTF8 (value);
    const int at = text.lastIndexOfChar ('@');
    const auto count = text.substring (at + 1);
    // With no '@', at is -1, so at <= 0 also refuses an empty work name. Nine digits at most keeps
    // getIntValue within int.
    if (at <= 0 || count.isEmpty() || count.length() > 9 || ! count.containsOnly ("0123456789") || count.getIntValue() < 1)
    {
        error = "VELMORA_TEST_HOLD wants <work>@<check number>, not " + text;
        return nullptr;
    }

    std::unique_ptr<TestHold> hold (new TestHold (text.substring (0, at), count.getIntValue()));
    WorkerThread::setWatcher (hold.get());
    return hold;
}

TestHold::TestHold (juce::String workToHold, int checkToHold) : work (std::move (workToHold)), n (checkToHold) {}

TestHold::~TestHold()
{
    WorkerThread::setWatcher (nullptr);
}

void TestHold::checking (const juce::String& name)
{
    if (name != work)
        return;

    {
        const std::scoped_lock counting (lock);
        // The wait runs outside this scope, so later checks of the same work take the lock, pass n
        // and go on.
        if (++count != n)
            return;
    }

    const auto line = ("velmora: held at " + work + " check " + juce::String (n) + "\n").toStdString();
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line.data(), line.size());
    waitForRelease();
}

} // namespace vl
