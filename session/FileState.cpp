#include "FileState.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace vl
{

FileState fileStateOf (const juce::File& file)
{
    FileState state;
    struct stat info = {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        state.error = errno != 0 ? errno : EIO;
        return state;
    }

    state.device = (uint64_t) info.st_dev;
    state.inode = (uint64_t) info.st_ino;
    state.size = (int64_t) info.st_size;
    state.modifiedNs = (int64_t) info.st_mtim.tv_sec * 1000000000 + (int64_t) info.st_mtim.tv_nsec;
    state.changedNs = (int64_t) info.st_ctim.tv_sec * 1000000000 + (int64_t) info.st_ctim.tv_nsec;
    state.mode = (uint32_t) info.st_mode;
    state.links = (uint64_t) info.st_nlink;
    state.owner = (uint32_t) info.st_uid;
    state.group = (uint32_t) info.st_gid;
    return state;
}

bool isKnown (const FileState& state) noexcept
{
    return state.error == 0 || state.error == ENOENT || state.error == ENOTDIR;
}

juce::String howFileChanged (const FileState& then, const FileState& now)
{
    if (! isKnown (now))
        return systemReason (now.error);
    if (now.error != 0)
        return "it was moved or deleted";
    if (now.device != then.device || now.inode != then.inode)
        return "it was replaced";
    if (now.size < then.size)
        return "it got shorter";
    if (now.size > then.size)
        return "it grew";
    if (now.modifiedNs != then.modifiedNs)
        return "its modification time changed";
    if (now.mode != then.mode)
        return "its permissions changed";
    if (now.owner != then.owner || now.group != then.group)
        return "its owner changed";
    if (now.links != then.links)
        return "a hard link to it was made or removed";
    // Nothing tells these apart: a write with its size and modification time put back, a rename
    // away and back, a chmod to the same mode, an attribute, times set to what they were.
    if (now.changedNs != then.changedNs)
        return "its status changed: renamed, its permissions or attributes set, or written to in place";
    return {};
}

namespace
{
juce::String startingInLowerCase (const juce::String& text)
{
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
} // namespace

juce::String systemReason (int error)
{
    // The system's "File too large" blames the file, when it is this process's limit (ulimit -f).
    if (error == EFBIG)
        return "it is larger than this process may write";

    char buffer[256] = {};
    const char* text = strerror_r (error, buffer, sizeof (buffer));
    return startingInLowerCase (juce::String::fromUTF8 (text != nullptr ? text : "not allowed"));
}

bool isDiskFull (int error) noexcept
{
    return error == ENOSPC || error == EDQUOT;
}

juce::String whyNotWritten (int error)
{
    return isDiskFull (error) ? juce::String ("disk full?") : systemReason (error);
}

} // namespace vl
