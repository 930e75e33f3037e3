#include "app/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vl
{

namespace
{
// Written in main() before any other thread starts.
bool outputClosed = false;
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

bool standardOutputWasClosed() noexcept
{
    return outputClosed;
}

} // namespace vl
