#include "main/TransportMath.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST (TransportMath, ReachingATimeAcrossTheCounterWrap)
{
    struct Case
    {
        uint32_t now, time;
        bool reached;
    };
    const Case cases[] = {
        { 1000, 1000, true },  { 999, 1000, false },         { 5000, 1000, true },
        { 10, 0xfffffff0u, true }, { 0xfffffff0u, 10, false }, // 26 ms apart across the wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ (vl::hasReached (c.now, c.time), c.reached) << c.now << " " << c.time;
}

// Used to go wrong: (now - lastTick) / 1000 on whole milliseconds was integer division, so a 16 ms
// tick added nothing and editing time never grew; a wrapped counter added a huge or negative time.
TEST (TransportMath, RegressionEditingTimeCountsEveryTickInFractionsOfASecond)
{
    struct Case
    {
        uint32_t now, previous;
        double seconds;
    };
    const Case cases[] = {
        { 10016, 10000, 0.016 },             // an ordinary tick
        { 10500, 10000, 0.5 },
        { 70000, 10000, 1.0 },               // a stall counts at most 1 s
        { 10000, 0, 0.0 },                   // the first tick
        { 0, 10000, 0.0 },                   // a zero stamp reads as none
        { 5, 0xfffffff0u, 0.0 },             // wrapped between the ticks
        { 10000, 10000, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (vl::editingSecondsForTick (c.now, c.previous), c.seconds) << c.now << " " << c.previous;
}

TEST (TransportMath, ActivityCountsForThirtySeconds)
{
    EXPECT_TRUE (vl::isRecentActivity (40000, 10001));
    EXPECT_FALSE (vl::isRecentActivity (40000, 10000));
    EXPECT_TRUE (vl::isRecentActivity (40000, 40000));
    EXPECT_FALSE (vl::isRecentActivity (20000, 0)) << "no activity yet";
    EXPECT_FALSE (vl::isRecentActivity (20, 0xffffff00u)) << "a stamp after now";
}

TEST (TransportMath, MeterLevelFallsAndThePeakHoldsThenFalls)
{
    float level = 0.0f, peak = 0.0f;
    uint32_t hold = 0;
    uint32_t now = 100000;

    vl::stepMeter (level, peak, hold, 0.5f, now);
    EXPECT_FLOAT_EQ (level, 0.5f);
    EXPECT_FLOAT_EQ (peak, 0.5f);
    EXPECT_EQ (hold, now + 1500);

    // Silence: the level falls by 0.89 a tick; the peak holds for 1500 ms.
    std::vector<float> levels;
    for (int tick = 1; tick <= 93; ++tick)
    {
        vl::stepMeter (level, peak, hold, 0.0f, now + 16u * (uint32_t) tick);
        levels.push_back (level);
    }
    EXPECT_FLOAT_EQ (levels[0], 0.5f * 0.89f);
    EXPECT_FLOAT_EQ (levels[1], 0.5f * 0.89f * 0.89f);
    EXPECT_EQ (levels.back(), 0.0f) << "floored below 0.001";
    EXPECT_FLOAT_EQ (peak, 0.5f) << "still held at 1488 ms";

    // Past the hold it falls by 0.96 a tick, to 0 below 0.001.
    vl::stepMeter (level, peak, hold, 0.0f, now + 1501);
    EXPECT_FLOAT_EQ (peak, 0.5f * 0.96f);
    for (int tick = 0; tick < 200; ++tick)
        vl::stepMeter (level, peak, hold, 0.0f, now + 1600 + 16u * (uint32_t) tick);
    EXPECT_EQ (peak, 0.0f);

    // A louder block restarts the hold; a quieter one raises the level but not the peak.
    vl::stepMeter (level, peak, hold, 0.3f, now + 5000);
    vl::stepMeter (level, peak, hold, 0.2f, now + 5016);
    EXPECT_FLOAT_EQ (level, 0.3f * 0.89f);
    EXPECT_FLOAT_EQ (peak, 0.3f);
    EXPECT_EQ (hold, now + 6500);
}

TEST (TransportMath, SeeksStayInsideTheContent)
{
    struct Case
    {
        int64_t position, length, expected;
    };
    const Case cases[] = { { 500, 1000, 500 }, { -5, 1000, 0 }, { 2000, 1000, 1000 }, { 1000, 1000, 1000 },
                           { 300, 0, 0 },      { 300, -1, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (vl::clampToContent (c.position, c.length), c.expected) << c.position << " in " << c.length;
}

TEST (TransportMath, OutputDelayAtTheSessionRate)
{
    EXPECT_DOUBLE_EQ (vl::outputDelaySamples (512, 256, 48000.0, 48000.0), 768.0);
    EXPECT_DOUBLE_EQ (vl::outputDelaySamples (441, 0, 44100.0, 96000.0), 960.0);
    EXPECT_DOUBLE_EQ (vl::outputDelaySamples (512, 256, 0.0, 48000.0), 0.0) << "no device rate";
    EXPECT_DOUBLE_EQ (vl::outputDelaySamples (-1, -1, 48000.0, 48000.0), 0.0);
}

TEST (TransportMath, PlayheadRunsOnTheClockPulledTowardsTheHeardPosition)
{
    double base = -1.0, baseTime = 0.0, last = -1.0;
    const vl::PlayheadClock clock { base, baseTime, last };
    constexpr double rate = 48000.0;

    // A restart shows the target itself.
    EXPECT_DOUBLE_EQ (vl::nextPlayheadFrame (clock, 10000.0, 1000.0, rate), 10000.0);
    EXPECT_DOUBLE_EQ (base, 10000.0);

    // 10 ms later the clock says 10480; the heard position lags by 100 samples: the estimate is shown
    // and the base moves 4 % of the error towards the target.
    EXPECT_DOUBLE_EQ (vl::nextPlayheadFrame (clock, 10380.0, 1010.0, rate), 10480.0);
    EXPECT_DOUBLE_EQ (base, 10000.0 - 4.0);

    // A target behind what was shown never moves the playhead back.
    const double shown = vl::nextPlayheadFrame (clock, 10000.0, 1010.0, rate);
    EXPECT_DOUBLE_EQ (shown, 10480.0);

    // More than 0.06 s off (a seek): it jumps to the target and starts again from there.
    EXPECT_DOUBLE_EQ (vl::nextPlayheadFrame (clock, 200000.0, 1026.0, rate), 200000.0);
    EXPECT_DOUBLE_EQ (baseTime, 1026.0);
    EXPECT_DOUBLE_EQ (vl::nextPlayheadFrame (clock, 50.0, 1042.0, rate), 50.0) << "a jump back restarts too";
}

} // namespace
