#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <sys/resource.h>

namespace vl::test
{

/** Makes this process's files unable to grow past `bytes` while it lives (SIGXFSZ ignored, so
    writes fail with EFBIG as on a full disk, for root as for anyone); the old limit comes back
    afterwards. For tests whose writer runs on threads of this process. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (int64_t bytes);
    ~ScopedFileSizeLimit();

    bool isActive() const noexcept { return active; }

private:
    rlimit old {};
    void (*oldHandler) (int) = nullptr;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};

/** Runs `body` in a forked child whose files may not grow beyond `bytes`. Returns the text the body
    returned, or "child died". */
juce::String runWithFileSizeLimit (int64_t bytes, const std::function<juce::String()>& body);

/** What runOnFullDisk returns, followed by the system's reason, when the child can't have a file
    system of its own (not root, and no user namespace for an ordinary user either). */
inline const juce::String notMountedPrefix = "no file system of its own: ";

/** Runs `body` in a forked child with a mount namespace of its own (for an ordinary user, inside a user
    namespace where it keeps its ids), where folder (which must exist)
    is a new empty file system of `bytes` (tmpfs, rounded up to whole pages): writes past them fail
    with ENOSPC, as on a disk that is full. The system's folder is left as it was. Returns the text
    the body returned, "child died", or notMountedPrefix and why. */
juce::String runOnFullDisk (const juce::File& folder, int64_t bytes, const std::function<juce::String()>& body);

} // namespace vl::test
