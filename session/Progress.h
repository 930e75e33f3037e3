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

} // namespace vl
