/*
 * Changes a file so that only its status-change time moves. changeStatus repeats a caller's change
 * until st_ctim differs from its value before the first try. rewriteInPlace builds on it by
 * overwriting a byte range and restoring the access and modification times on each try, then
 * checks that size and modification time survived. touchWithinTheSameSecond shifts only the
 * nanoseconds of the modification time.
 */
#include "FileChanges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace vl::test
{

namespace
{
bool sameTime (const timespec& a, const timespec& b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool copyRange (const juce::File& file, const juce::File& from, int64_t offset, int64_t bytes)
{
    // The whole range is buffered in memory. Neither open uses O_CREAT or O_TRUNC, so the target
    // must exist and keeps its length.
    std::vector<char> data ((size_t) bytes);
    const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    const int out = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    // A short read or write counts as failure. The range is moved by one pread and one pwrite at
    // the same offset.
    const bool copied = in >= 0 && out >= 0 && ::pread (in, data.data(), data.size(), (off_t) offset) == (ssize_t) bytes
                        && ::pwrite (out, data.data(), data.size(), (off_t) offset) == (ssize_t) bytes;

    if (in >= 0)
        ::close (in);

    // A failing close of the output also counts as failure, even when the write itself succeeded.
    return out >= 0 && ::close (out) == 0 && copied;
}
} // namespace

bool changeStatus (const juce::File& file, const std::function<bool()>& change)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat before, after;

    if (::stat (path, &before) != 0)
        return false;

    // At most 10000 tries with a 1 ms sleep between them, so at least about ten seconds before
    // giving up.
    for (int attempt = 0; attempt < 10000; ++attempt)
    {
        if (! change() || ::stat (path, &after) != 0)
            return false;

        // Only a nanosecond-exact difference ends the loop, so a change landing in the same clock
        // tick is tried again.
        if (! sameTime (after.st_ctim, before.st_ctim))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

bool rewriteInPlace (const juce::File& file, const juce::File& from, int64_t offset, int64_t bytes)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat before, after;

    // The range must lie wholly inside the current file. For example, offset 100 with 50 bytes
    // needs a file of at least 150 bytes.
    if (::stat (path, &before) != 0 || offset < 0 || bytes <= 0 || offset + bytes > (int64_t) before.st_size)
        return false;

    // The times put back move the status-change time to the file system's clock: a write within the
    // tick of the last change would leave it as it was.
    const timespec times[2] = { before.st_atim, before.st_mtim };
    // After the change, it confirms that ctime moved while the size and mtime still equal their
    // earlier values.
    return changeStatus (file, [&] { return copyRange (file, from, offset, bytes) && ::utimensat (AT_FDCWD, path, times, 0) == 0; })
           && ::stat (path, &after) == 0 && ! sameTime (after.st_ctim, before.st_ctim) && after.st_size == before.st_size
           && sameTime (after.st_mtim, before.st_mtim);
}

bool touchWithinTheSameSecond (const juce::File& file)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat info;

    if (::stat (path, &info) != 0)
        return false;

    // UTIME_OMIT leaves the access time alone. Adding 500000000 nanoseconds modulo one second
    // turns .2 s into .7 s and .8 s into .3 s, always within the same second.
    const timespec times[2] = { { 0, UTIME_OMIT },
                                { info.st_mtim.tv_sec, (info.st_mtim.tv_nsec + 500000000) % 1000000000 } };
    return ::utimensat (AT_FDCWD, path, times, 0) == 0;
}

} // namespace vl::test
