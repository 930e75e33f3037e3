// The report's numbers and the script's argument reading: plain UTF-8, never the locale.

#include "app/ScriptText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vl::script
{
namespace
{

TEST (ScriptText, FixedDecimalsLikePrintfWithoutTheLocale)
{
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        { 1.005, 2, "1.00" },  // the double just below 1.005, rounded correctly
        { 2.5, 0, "2" },       // ties to even, as printf
        { -1.0 / 48000.0, 2, "-0.00" },
        { 1234567.891, 3, "1234567.891" },
        { -23.04, 1, "-23.0" },
        { std::numeric_limits<double>::quiet_NaN(), 1, "nan" },
        { -std::numeric_limits<double>::infinity(), 2, "-inf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fixed (c.value, c.decimals), c.text) << c.value;
}

TEST (ScriptText, NumbersAreReadFromTheirLeadingCharacters)
{
    const struct
    {
        const char* text;
        int whole;
        double decimal;
    } cases[] = {
        { "12abc", 12, 12.0 },       { "-3.75", -3, -3.75 },        { "+2.5", 2, 2.5 },
        { "-.5", 0, -0.5 },          { "", 0, 0.0 },                { "abc", 0, 0.0 },
        { "1,5", 1, 1.0 },           { " 7", 0, 0.0 },              { "1e3", 1, 1000.0 },
        { "nan", 0, 0.0 },           { "inf", 0, 0.0 },             { "1e999", 1, 0.0 },
        { "99999999999", std::numeric_limits<int>::max(), 99999999999.0 },
        { "-99999999999", std::numeric_limits<int>::min(), -99999999999.0 },
        { "--4", 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (readInt (c.text), c.whole) << c.text;
        EXPECT_DOUBLE_EQ (readDouble (c.text), c.decimal) << c.text;
    }
}

TEST (ScriptText, HugeTimesStayInsideTheSampleRange)
{
    EXPECT_EQ (secondsToSamples (1.5, 48000.0), 72000);
    EXPECT_EQ (secondsToSamples (-0.5, 44100.0), -22050);
    EXPECT_GT (secondsToSamples (1.0e300, 48000.0), 0);
    EXPECT_LT (secondsToSamples (-1.0e300, 48000.0), 0);
}

// The framework's printf-style formatting on Linux gave an empty text for a non-ASCII argument, so a
// token or a name with an accent vanished from its report line.
TEST (ScriptText, RegressionNonAsciiTextKeepsItsBytesAndPadsByCharacter)
{
    const auto name = juce::String::fromUTF8 ("Zoë");
    EXPECT_EQ (utf8 (name), "Zo\xc3\xab");
    EXPECT_EQ (padRight (name, 8), "Zo\xc3\xab     ");  // three characters and five blanks
    EXPECT_EQ (padRight ("a-long-token", 8), "a-long-token");
}

} // namespace
} // namespace vl::script
