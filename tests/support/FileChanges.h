#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vl::test
{

/** Writes `bytes` bytes of `from`, taken at `offset`, over `file` at the same offset (as
    `dd conv=notrunc` does), then puts the file's access and modification times back as they were,
    to the nanosecond: its size and times are kept, and only its status-change time tells. Where
    the file system's clock hasn't moved since the file's last status change, the times are put
    back again until it has. False when anything failed. */
bool rewriteInPlace (const juce::File& file, const juce::File& from, int64_t offset, int64_t bytes);

/** Makes `change`, which moves only the file's status-change time (a chmod to the same mode, a
    rename away and back, its times set to what they are, an attribute written), again until that
    time has moved: the file system's clock steps in ticks of a few milliseconds. False when the
    change failed or the time never moved. */
bool changeStatus (const juce::File& file, const std::function<bool()>& change);

/** Moves the file's modification time by half a second within its second, as a touch that a
    comparison of whole seconds wouldn't see. False when it failed. */
bool touchWithinTheSameSecond (const juce::File& file);

} // namespace vl::test
