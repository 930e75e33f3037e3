#include "app/StandardDescriptors.h"

#include "app/ScriptText.h"
#include "session/FileState.h"
#include "session/Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{

namespace
{
// Written in main() before any other thread starts.
bool outputClosed = false;
// The error of the first write to standard output that failed, or 0.
int outputError = 0;
bool failureSaid = false;
// Report text given and not yet written, written once it is a block.
std::string held;
constexpr size_t blockSize = 64 * 1024;
} // namespace

void openClosedStandardDescriptors() noexcept
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
    {
        if (::fcntl (descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;

        outputClosed = outputClosed || descriptor == STDOUT_FILENO;

        // Those below it are open by now, so the lowest free number is its own. Without /dev/null
        // (a bare chroot) the root folder holds the number as well.
        int opened = ::open ("/dev/null", O_RDONLY);
        if (opened < 0)
            opened = ::open ("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != descriptor)
        {
            ::dup2 (opened, descriptor);
            ::close (opened);
        }
    }
}

void writeStandardOutput (std::string_view text)
{
    if (outputError != 0 || interrupted())
        return;

    held.append (text);
    if (held.size() >= blockSize)
        flushStandardOutput();
}

void flushStandardOutput()
{
    // A pipe, socket or terminal with room (as poll says) takes this much without blocking, where a
    // larger write could wait on its reader past an interrupt; a file takes all at once.
    struct stat about {};
    const bool file = ::fstat (STDOUT_FILENO, &about) == 0 && (S_ISREG (about.st_mode) || S_ISBLK (about.st_mode));
    std::string_view text (held);
    const size_t piece = file ? text.size() : (size_t) PIPE_BUF;

    while (! text.empty() && outputError == 0)
    {
        const bool waiting = ! interrupted();
        pollfd waits[] { { STDOUT_FILENO, POLLOUT, 0 }, { interruptWakeDescriptor(), POLLIN, 0 } };
        if (::poll (waits, waiting && waits[1].fd >= 0 ? 2 : 1, waiting ? -1 : 0) < 0)
        {
            if (errno != EINTR)
                outputError = errno;
            continue;
        }
        // Any answer but the interrupt's, room or an error (a reader gone from a full pipe), goes on
        // to the write, which takes or names it.
        if (waits[0].revents == 0)
        {
            if (! waiting)
                break;
            continue;
        }

        if (const auto written = ::write (STDOUT_FILENO, text.data(), std::min (text.size(), piece)); written >= 0)
            text.remove_prefix ((size_t) written);
        else if (errno != EINTR && errno != EAGAIN)
            outputError = errno;
    }
    held.clear();
}

juce::String takeStandardOutputFailure()
{
    if (outputError == 0 || failureSaid)
        return {};

    failureSaid = true;
    return "couldn't write standard output"
         + (outputClosed ? juce::String (" (it is closed)") : " (" + whyNotWritten (outputError) + ")");
}

void sayOnStandardError (const juce::String& text)
{
    flushStandardOutput();
    const auto line = "velmora: " + script::utf8 (script::oneLine (text)) + "\n";
    std::fwrite (line.data(), 1, line.size(), stderr);
    std::fflush (stderr);
}

} // namespace vl
