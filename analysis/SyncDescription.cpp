/*
 * Turns a track's SyncInfo into a short phrase by its method; offsets are shown as whole
 * milliseconds and drift as milliseconds per hour, both rounded half to even, and any unknown
 * method reads as the reference.
 */
#include "SyncDescription.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vl
{

namespace
{
// Halves go to the even neighbour; values that are not numbers read as 0.
int64_t roundHalfEven (double x)
{
    if (!std::isfinite (x))
        return 0;

    // In the default rounding mode halves go to even: 2.5 gives 2, 3.5 gives 4; the clamp keeps
    // the cast within int64.
    return (int64_t) std::nearbyint (std::clamp (x, -9.0e18, 9.0e18));
}

juce::String offsetText (double offsetSeconds)
{
    return juce::String (roundHalfEven (offsetSeconds * 1000.0)) + " ms";
}

juce::String driftText (double driftPpm)
{
    if (driftPpm == 0.0) // a NaN is not 0, and is shown
        return {};

    char text[96];
    // One ppm over an hour is 3.6 ms, so 25 ppm prints "+90 ms/hour"; %+ always shows the sign.
    std::snprintf (text, sizeof (text), ", clock drift %+.0f ms/hour fixed", driftPpm * 3.6);
    return juce::String (text);
}
} // namespace

juce::String describeSync (const SyncInfo& info)
{
    switch (toSyncMethod (info.method))
    {
    case SyncMethod::Leak:
        return "synced from the leak between the mics (" + offsetText (info.offsetSeconds) + driftText (info.driftPpm) +
               ")";

    case SyncMethod::TurnTaking:
    {
        // A confidence of 0.87 shows as 87%.
        const float percent = info.confidence * 100.0f;
        return "synced from the turn-taking (" + offsetText (info.offsetSeconds) + ", " +
               juce::String (roundHalfEven ((double) percent)) + "% sure" + driftText (info.driftPpm) + ")";
    }

    case SyncMethod::SameLength:
        return "same length as the first track: already in sync";

    case SyncMethod::ByHand:
        return "placed by hand (" + offsetText (info.offsetSeconds) + ")";

    case SyncMethod::Reference:
    default:
        return "reference";
    }
}

} // namespace vl
