#include "FileSizeLimit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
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

namespace
{
/** Runs body in a forked child after prepare, which returns "" or why the child can't go on; the
    text either returned, or "child died". */
juce::String runInChild (const std::function<juce::String()>& prepare, const std::function<juce::String()>& body)
{
    int pipe[2];

    if (::pipe (pipe) != 0)
        return "no pipe";

    const pid_t child = ::fork();

    if (child == 0)
    {
        ::close (pipe[0]);
        auto text = prepare();

        if (text.isEmpty())
            text = body();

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

bool writeProcFile (const char* path, const std::string& text)
{
    const int fd = ::open (path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    const bool written = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    ::close (fd);
    return written;
}

/** Gives this process (a forked child, so single-threaded) a mount namespace of its own: directly as
    root, else inside a user namespace where it keeps its user and group ids, which an ordinary user
    may make where the system allows it. False, with errno set, when neither can be had. */
bool unshareMounts()
{
    if (::unshare (CLONE_NEWNS) == 0)
        return true;

    // Read before: inside the new namespace they are unmapped until its maps are written.
    const auto user = std::to_string (::getuid());
    const auto group = std::to_string (::getgid());

    if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;

    return writeProcFile ("/proc/self/setgroups", "deny")
        && writeProcFile ("/proc/self/uid_map", user + " " + user + " 1")
        && writeProcFile ("/proc/self/gid_map", group + " " + group + " 1");
}
} // namespace

juce::String runWithFileSizeLimit (int64_t bytes, const std::function<juce::String()>& body)
{
    return runInChild ([bytes]
                       {
                           std::signal (SIGXFSZ, SIG_IGN);
                           const rlimit limit { (rlim_t) bytes, (rlim_t) bytes };
                           ::setrlimit (RLIMIT_FSIZE, &limit);
                           return juce::String();
                       },
                       body);
}

juce::String runOnFullDisk (const juce::File& folder, int64_t bytes, const std::function<juce::String()>& body)
{
    return runInChild ([&folder, bytes]
                       {
                           // Mounts made private first, so nothing of the child's reaches the system's.
                           const auto options = "size=" + std::to_string (bytes);

                           const auto path = folder.getFullPathName();

                           if (! unshareMounts()
                               || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                               || ::mount ("tmpfs", path.toRawUTF8(), "tmpfs", 0, options.c_str()) != 0)
                               return notMountedPrefix + juce::String (std::strerror (errno));

                           return juce::String();
                       },
                       body);
}

} // namespace vl::test
