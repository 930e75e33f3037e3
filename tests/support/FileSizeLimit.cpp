#include "FileSizeLimit.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vl::test
{

ScopedFileSizeLimit::ScopedFileSizeLimit (int64_t bytes)
{
    if (::getrlimit (RLIMIT_FSIZE, &old) != 0)
        return;

    oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = (rlim_t) bytes;
    active = ::setrlimit (RLIMIT_FSIZE, &small) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (active)
        ::setrlimit (RLIMIT_FSIZE, &old);

    if (oldHandler != nullptr)
        std::signal (SIGXFSZ, oldHandler);
}

juce::String runWithFileSizeLimit (int64_t bytes, const std::function<juce::String()>& body)
{
    int pipe[2];

    if (::pipe (pipe) != 0)
        return "no pipe";

    const pid_t child = ::fork();

    if (child == 0)
    {
        ::close (pipe[0]);
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { (rlim_t) bytes, (rlim_t) bytes };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        const auto text = body();
        [[maybe_unused]] const auto written = ::write (pipe[1], text.toRawUTF8(), text.getNumBytesAsUTF8());
        ::_exit (0);
    }

    ::close (pipe[1]);
    juce::MemoryOutputStream text;
    char buffer[512];

    for (ssize_t got; (got = ::read (pipe[0], buffer, sizeof (buffer))) > 0;)
        text.write (buffer, (size_t) got);

    ::close (pipe[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? text.toUTF8() : juce::String ("child died");
}

} // namespace vl::test
