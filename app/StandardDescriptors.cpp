#include "app/StandardDescriptors.h"

#include "session/FileState.h"
#include "session/Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vl
{

namespace
{
// Written in main() before any other thread starts.
bool outputClosed = false;
// The error of the first write to standard output that failed, or 0.
int outputError = 0;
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
    // A pipe with room takes this much without blocking.
    constexpr size_t piece = PIPE_BUF;

    while (! text.empty() && outputError == 0 && ! interrupted())
    {
        pollfd waits[] { { STDOUT_FILENO, POLLOUT, 0 }, { interruptWakeDescriptor(), POLLIN, 0 } };
        if (::poll (waits, waits[1].fd >= 0 ? 2 : 1, -1) < 0)
        {
            if (errno != EINTR)
                outputError = errno;
            continue;
        }
        if (waits[0].revents == 0)
            continue;

        if (const auto written = ::write (STDOUT_FILENO, text.data(), std::min (text.size(), piece)); written >= 0)
            text.remove_prefix ((size_t) written);
        else if (errno != EINTR && errno != EAGAIN)
            outputError = errno;
    }
}

juce::String standardOutputFailure()
{
    if (outputError == 0)
        return {};

    return outputClosed ? juce::String (" (it is closed)") : " (" + whyNotWritten (outputError) + ")";
}

} // namespace vl
