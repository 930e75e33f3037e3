/*
 * Picks a ruler tick step from a fixed table, for either seconds or 4/4 beats, and formats each
 * tick's label. The step chosen also decides how much detail the label shows.
 */
#include "RulerMarks.h"

#include <cmath>
#include <cstdio>

namespace vl
{

double rulerSecondsStep (double secondsPerPixel)
{
    static constexpr double steps[] = { 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600 };
    // The first step at least 90 px wide wins. At 0.02 seconds per pixel, 1 s is only 50 px but 2
    // s is 100 px, so the step is 2.
    for (double step : steps)
        if (step / secondsPerPixel >= 90.0)
            return step;
    return steps[std::size (steps) - 1];
}

double rulerBeatsStep (double pixelsPerBeat)
{
    static constexpr double steps[] = { 0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024 };
    for (double step : steps)
        if (step * pixelsPerBeat >= 64.0)
            return step;
    return steps[std::size (steps) - 1];
}

juce::String rulerSecondsLabel (double seconds, double step)
{
    seconds = seconds > 0.0 ? seconds : 0.0;
    char text[48];
    if (step < 1.0)
    {
        // Rounding to hundredths before splitting carries into the minutes: 59.996 s becomes 6000
        // hundredths and reads "1:00.00".
        const auto hundredths = (long long) std::llround (seconds * 100.0);
        std::snprintf (text, sizeof (text), "%lld:%05.2f", hundredths / 6000, (double) (hundredths % 6000) / 100.0);
    }
    else
    {
        const auto whole = (long long) std::llround (seconds);
        std::snprintf (text, sizeof (text), "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

juce::String rulerBeatsLabel (double beats, double step)
{
    // Ticks lie on quarter beats; counting whole quarters keeps a tick a hair before a bar line from
    // reading as beat 5 of the bar before.
    const auto quarters = (long long) std::llround (beats * 4.0);
    // Floor division, so negative quarters fall into earlier bars. Quarters of -1 give bar -1 and
    // within 15, which reads "0.4.4" below a 1-beat step.
    const long long bar = quarters >= 0 ? quarters / 16 : -((-quarters + 15) / 16);
    const long long within = quarters - bar * 16;

    auto text = juce::String (bar + 1);
    if (step < 4.0)
        text << "." << (within / 4 + 1);
    if (step < 1.0)
        text << "." << (within % 4 + 1);
    return text;
}

} // namespace vl
