#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vl::test
{

/** Writes `bytes` bytes of `from`, taken at `offset`, over `file` at the same offset (as
    `dd conv=notrunc` does), then puts the file's access and modification times back as they were,
    to the nanosecond: its size and times are kept, and only its status-change time tells. Where
    the file system's clock hasn't moved since the file's last status change, the times are put
    back again until it has. False when anything failed. */
bool rewriteInPlace (const juce::File& file, const juce::File& from, int64_t offset, int64_t bytes);

/** Moves the file's modification time by half a second within its second, as a touch that a
    comparison of whole seconds wouldn't see. False when it failed. */
bool touchWithinTheSameSecond (const juce::File& file);

} // namespace vl::test
