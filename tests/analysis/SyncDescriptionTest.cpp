/*
 * Checks the phrase describeSync builds from a SyncInfo's method, offset, confidence and drift,
 * and that an offset that is not finite reads as 0 ms.
 */
#include "analysis/SyncDescription.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

TEST (SyncDescription, everyPhrase)
{
    // Plain int32_t values, so the table can also hold method numbers outside SyncMethod, such as
    // 7 and -3, which read as "reference".
    enum M : int32_t
    {
        reference = (int32_t) SyncMethod::Reference,
        leak = (int32_t) SyncMethod::Leak,
        turnTaking = (int32_t) SyncMethod::TurnTaking,
        sameLength = (int32_t) SyncMethod::SameLength,
        byHand = (int32_t) SyncMethod::ByHand
    };

    struct Case
    {
        int32_t method;
        double offsetSeconds;
        float confidence;
        double driftPpm;
        const char* text;
    };

    // Drift is shown per hour: 50 ppm × 3600 s = 0.18 s, so "+180 ms/hour", and -12.5 ppm gives
    // "-45". A drift of zero is left out. Confidence appears only for turn-taking, as a whole
    // percent.
    const Case cases[] = {
        {leak, 2.48, 0.0f, 50.0, "synced from the leak between the mics (2480 ms, clock drift +180 ms/hour fixed)"},
        {leak, -0.0031, 1.0f, 0.0, "synced from the leak between the mics (-3 ms)"},
        {turnTaking, -0.75, 0.87f, 0.0, "synced from the turn-taking (-750 ms, 87% sure)"},
        {turnTaking, 7.3, 1.0f, -12.5,
         "synced from the turn-taking (7300 ms, 100% sure, clock drift -45 ms/hour fixed)"},
        {turnTaking, 0.0, 0.125f, 0.0, "synced from the turn-taking (0 ms, 12% sure)"},
        {turnTaking, 0.0, 0.135f, 0.0, "synced from the turn-taking (0 ms, 14% sure)"},
        {byHand, 0.0125, 0.0f, 40.0, "placed by hand (12 ms)"},
        {byHand, 0.0135, 0.0f, 0.0, "placed by hand (14 ms)"},
        {sameLength, 3.0, 1.0f, 20.0, "same length as the first track: already in sync"},
        {reference, 1.0, 1.0f, 20.0, "reference"},
        {7, 1.0, 1.0f, 20.0, "reference"},
        {-3, 1.0, 1.0f, 20.0, "reference"},
        {leak, 0.5, 0.0f, std::nan (""),
         "synced from the leak between the mics (500 ms, clock drift +nan ms/hour fixed)"},
    };

    for (auto& c : cases)
    {
        SyncInfo info;
        info.method = c.method;
        info.offsetSeconds = c.offsetSeconds;
        info.confidence = c.confidence;
        info.driftPpm = c.driftPpm;
        // Alternatives are set on every case, yet none of the expected phrases shows them.
        info.alternatives = {1.0, 2.0};
        EXPECT_EQ (describeSync (info), juce::String (c.text)) << c.text;
    }
}

// An offset that is not a number used to be converted to an integer, which is undefined.
TEST (SyncDescription, regressionOffsetThatIsNotANumberReadsAsZero)
{
    SyncInfo info;
    info.method = (int32_t) SyncMethod::ByHand;
    // Both NaN and infinity must give 0 ms.
    info.offsetSeconds = std::nan ("");
    EXPECT_EQ (describeSync (info), "placed by hand (0 ms)");
    info.offsetSeconds = INFINITY;
    EXPECT_EQ (describeSync (info), "placed by hand (0 ms)");
}
