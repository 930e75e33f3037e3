#pragma once

#include "session/Session.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vl
{

// The texts the timeline and the overview paint.

/** How a track's header line is coloured. */
enum class HeaderLineKind
{
    plain,    // secondary text
    warning,  // asks the user to act
    bleed     // in the colour of the speaker heard in the bleed
};

struct HeaderLine
{
    juce::String text;
    HeaderLineKind kind = HeaderLineKind::plain;
};

/** Where a track sits: "reference" for the first recording, else its offset ("+1.25 s") and how it
    was found ("  from leak", "  78% sure", "  by hand"); a track made for recording names its input. */
juce::String trackSyncText (const Session& session, int track);

/** The lines under a track's name in its header, in order: the sync, a sync to check, the speaker's
    own longest pause, the clock drift fixed, and the bleed note. */
std::vector<HeaderLine> trackHeaderLines (const Session& session, int track);

/** A header volume slider's value: "off" at -59.9 dB and below, else "+1.5 dB", "0.0 dB", "-3.0 dB". */
juce::String trackGainText (float gainDb);

/** A header pan slider's value: "C", or the side with 50 at the edge ("50L", "12R"). */
juce::String panText (float pan);

/** A clip's gain on its top bar: "+1.5 dB", "-0.0 dB". */
juce::String clipGainText (float gainDb);

inline const juce::String checkSyncText = "check sync: right-click for the best";
inline const juce::String bleedShownText = "bleed shown in their colour";
inline const juce::String movedText = "MOVED";
inline const juce::String retakeText = "RETAKE?";
inline const juce::String countInText = "COUNT-IN?";
inline const juce::String crossfadeText = "XFADE";

inline const juce::String overviewHelpText =
    "The whole session: the box is what you're viewing. Drag it to move, drag its ends to zoom, double-click to "
    "fit. Drag the bottom edge to make this taller.";

} // namespace vl
