#include "timeline/RulerMarks.h"

#include <gtest/gtest.h>

using namespace vl;

TEST (RulerMarks, steps)
{
    const std::pair<double, double> seconds[] = {
        { 1000.0 / 48000, 2 },    // 1 s would be 48 px
        { 50.0 / 48000, 0.1 },
        { 0.0001, 0.05 },
        { 1.0, 120 },
        { 10.0, 900 },
        { 100.0, 3600 },          // nothing is 90 px wide: the largest
    };
    for (auto [secondsPerPixel, step] : seconds)
        EXPECT_EQ (rulerSecondsStep (secondsPerPixel), step) << secondsPerPixel;

    // 120 BPM at 48000 Hz: 24000 samples a beat.
    const std::pair<double, double> beats[] = { { 24000.0 / 80, 0.25 }, { 24000.0 / 100, 0.5 }, { 64.0, 1 },
                                                { 63.9, 2 }, { 0.01, 1024 } };
    for (auto [pixelsPerBeat, step] : beats)
        EXPECT_EQ (rulerBeatsStep (pixelsPerBeat), step) << pixelsPerBeat;
}

TEST (RulerMarks, secondsLabels)
{
    const std::tuple<double, double, const char*> cases[] = {
        { 0, 2, "0:00" }, { 2, 2, "0:02" }, { 90, 30, "1:30" }, { 3600, 600, "60:00" },
        { 0, 0.1, "0:00.00" }, { 0.1, 0.1, "0:00.10" }, { 65.25, 0.25, "1:05.25" }, { -1, 1, "0:00" },
    };
    for (auto [seconds, step, text] : cases)
        EXPECT_EQ (rulerSecondsLabel (seconds, step), text) << seconds << " at " << step;
}

TEST (RulerMarks, aTickJustUnderAMinuteReadsAsTheNextMinute)
{
    // Used to read "0:60" and "1:60.00": the seconds were rounded after the minutes were split off.
    EXPECT_EQ (rulerSecondsLabel (59.9999999, 1), "1:00");
    EXPECT_EQ (rulerSecondsLabel (119.6, 2), "2:00");
    EXPECT_EQ (rulerSecondsLabel (119.999999, 0.05), "2:00.00");
    EXPECT_EQ (rulerSecondsLabel (59.994, 0.05), "0:59.99");

    // The same with beats: a tick a hair before bar 2 is bar 2, not a fifth beat of bar 1.
    EXPECT_EQ (rulerBeatsLabel (3.9999999, 0.25), "2.1.1");
    EXPECT_EQ (rulerBeatsLabel (3.9999999, 1), "2.1");
}

TEST (RulerMarks, beatLabels)
{
    const std::tuple<double, double, const char*> cases[] = {
        { 0, 0.25, "1.1.1" }, { 0.25, 0.25, "1.1.2" }, { 0.75, 0.25, "1.1.4" }, { 1, 0.25, "1.2.1" },
        { 0.5, 0.5, "1.1.3" }, { 6, 2, "2.3" }, { 8, 4, "3" }, { 64, 16, "17" },
        { -4, 4, "0" }, { -0.25, 0.25, "0.4.4" }, { -5, 1, "-1.4" },
    };
    for (auto [beats, step, text] : cases)
        EXPECT_EQ (rulerBeatsLabel (beats, step), text) << beats << " at " << step;
}
