#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** The ruler's tick step in seconds: the first of 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120,
    300, 600, 900, 1800, 3600 that is at least 90 px wide; 3600 when none is. */
double rulerSecondsStep (double secondsPerPixel);

/** The ruler's tick step in beats: the first of 0.25, 0.5, 1, 2, ... 1024 that is at least 64 px
    wide; 1024 when none is. */
double rulerBeatsStep (double pixelsPerBeat);

/** A tick's time as minutes and seconds: "1:05.25" below a 1 s step, else "1:05". Rounded before
    it is split, so a tick a hair under a minute reads "1:00", never "0:60". Negative times read 0. */
juce::String rulerSecondsLabel (double seconds, double step);

/** A tick's place in 4/4 bars, beats counted from bar 1's start: the bar ("3"), with the beat below
    a 4-beat step ("3.2"), and with the quarter beat below a 1-beat step ("3.2.4"). Bars before bar 1
    number 0, -1 and so on. */
juce::String rulerBeatsLabel (double beats, double step);

} // namespace vl
