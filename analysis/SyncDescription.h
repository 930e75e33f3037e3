#pragma once

#include "session/Session.h"

#include <juce_core/juce_core.h>

namespace vl
{

/** The short phrase that says how a track was lined up, without a final full stop: "reference",
    "placed by hand (12 ms)", "synced from the turn-taking (-750 ms, 87% sure)", ... */
juce::String describeSync (const SyncInfo& info);

} // namespace vl
