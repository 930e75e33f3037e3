#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vl
{

/** What a file was at one moment, to tell later whether it has changed: the file its name led to,
    its size, its modification time and its status, whose change time moves on every write (even
    one whose modification time is set back afterwards), chmod, chown or hard link. A plain value. */
struct FileState
{
    int error = 0;  // the system's error number when the file couldn't be looked at; the rest is then 0
    uint64_t device = 0, inode = 0;  // the file its name leads to
    int64_t size = 0;                // bytes
    int64_t modifiedNs = 0;          // modification time, ns since 1970
    int64_t changedNs = 0;           // status-change time, ns since 1970
    uint32_t mode = 0;               // type and permissions
    uint64_t links = 0;              // hard links
    uint32_t owner = 0, group = 0;

    bool operator== (const FileState&) const = default;
};

/** The state of the file a name leads to now (links followed). Any thread. */
FileState fileStateOf (const juce::File& file);

/** "" when `now` is the file `then` was, unchanged; else how it changed, the first of: "it was
    replaced" (another file at its name, a link to another included), "it got shorter", "it grew",
    "its modification time changed" (the same size: touched, or written to), "its permissions
    changed", "its owner changed", "a hard link to it was made or removed", "its status changed:
    renamed, its permissions or attributes set, or written to in place" (only its status-change time
    moved, which a rename, a chmod to the same mode, times or attributes set, and a write with its
    size and modification time put back all do); "it was moved or deleted" (its folder too); or,
    when the system couldn't look at it (isKnown is false), the system's reason ("input/output
    error"). Any thread. */
juce::String howFileChanged (const FileState& then, const FileState& now);

/** False when the system couldn't say what the name leads to for another reason than there being
    nothing there (an input/output error, no permission to look). */
bool isKnown (const FileState& state) noexcept;

/** The system's text for an error number, starting in lower case ("permission denied"); a write
    past the process's file-size limit (EFBIG) is "it is larger than this process may write". Any
    thread. */
juce::String systemReason (int error);

/** True for the errors of a disk (or the user's quota) that is full: ENOSPC, EDQUOT. */
bool isDiskFull (int error) noexcept;

/** Why a write failed, to stand in brackets after what wasn't written: "disk full?" when the disk is
    full (isDiskFull), else systemReason. Any thread. */
juce::String whyNotWritten (int error);

} // namespace vl
