#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vl
{

/** Progress of a long operation: a message and a fraction from 0 to 1. Returning false cancels, and
    the operation then returns "cancelled". May be empty: nothing is reported, nothing cancels. */
using ProgressCallback = std::function<bool (const juce::String& message, float fraction)>;

/** True when the user has cancelled. An empty check never cancels. */
using CancelCheck = std::function<bool()>;

/** Hands on a check that remembers a stop: once the source has said stop, heard () is true, so a
    caller learns of a stop heard inside a step that returns without saying so. The check refers to
    this object, which must outlive it. One thread. */
class HeardCancel
{
public:
    explicit HeardCancel (const CancelCheck& sourceToAsk) : source (sourceToAsk) {}

    /** Asks the source (an empty one never stops) and says stop ever after it once has. */
    CancelCheck check()
    {
        return [this]
        {
            stopHeard = (source && source()) || stopHeard;
            return stopHeard;
        };
    }

    bool heard() const noexcept { return stopHeard; }

private:
    const CancelCheck& source;
    bool stopHeard = false;
};

} // namespace vl
