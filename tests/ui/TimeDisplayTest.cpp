#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "tests/support/ui/SyntheticMouse.h"
#include "ui/Palette.h"
#include "ui/TimeDisplay.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace palette = vl::ui::palette;
namespace mouse = vl::test::mouse;
using vl::ui::TimeDisplay;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST (ClockText, Formats)
{
    const struct
    {
        int64_t hundredths;
        const char* text;
    } cases[] = {
        { 0, "0:00.00" },         { 6150, "1:01.50" },        { 5999, "0:59.99" },    { 6000, "1:00.00" },
        { 59999, "9:59.99" },     { 60000, "10:00.00" },      { 359999, "59:59.99" }, { 360000, "1:00:00.00" },
        { 372525, "1:02:05.25" }, { 3600000, "10:00:00.00" }, { -250, "0:00.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vl::ui::formatClock (c.hundredths), c.text) << c.hundredths;
}

// Seconds become hundredths by truncation, so the readout never rounds up to a 60th second; a
// time whose hundredths are whole in decimal reads as written.
TEST (ClockText, SecondsToHundredths)
{
    const struct
    {
        double seconds;
        int64_t hundredths;
    } cases[] = {
        { 59.999, 5999 }, { 59.9999999, 5999 }, { 60.0, 6000 }, { 1.15, 115 }, { 0.29, 29 }, { 4.35, 435 },
        { 0.004, 0 },     { -3.0, 0 },          { nan, 0 },     { inf, 0 },    { -inf, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vl::ui::clockHundredths (c.seconds), c.hundredths) << c.seconds;
    EXPECT_EQ (vl::ui::formatClock (vl::ui::clockHundredths (59.999)), "0:59.99");
}

// Used to read 0:01.14: 1.15 x 100 is 114.99999... in binary, and the floor took it.
TEST (ClockText, RegressionDecimalSecondsDoNotLoseAHundredth)
{
    TimeDisplay display;
    display.setTime (1.15, 10.0, false);
    EXPECT_EQ (display.positionHundredths, 115);
}

TEST (ClockText, Parts)
{
    using vl::ui::ClockText;
    EXPECT_EQ (vl::ui::clockText (6150, -1, false), (ClockText{ "-:--", ".--" }));
    EXPECT_EQ (vl::ui::clockText (6150, -1, true), (ClockText{ "-:--", ".--" }));
    EXPECT_EQ (vl::ui::clockText (6150, 30000, false), (ClockText{ "1:01", ".50" }));
    EXPECT_EQ (vl::ui::clockText (6150, 30000, true), (ClockText{ "-3:58", ".50" }));
    EXPECT_EQ (vl::ui::clockText (372525, 720000, false), (ClockText{ "1:02:05", ".25" }));
    EXPECT_EQ (vl::ui::clockText (59999, 720000, false), (ClockText{ "9:59", ".99" }));
    // Beyond the end the time left stays at zero, still with its minus.
    EXPECT_EQ (vl::ui::clockText (40000, 30000, true), (ClockText{ "-0:00", ".00" }));
}

class TimeDisplays : public ::testing::Test
{
protected:
    TimeDisplays()
    {
        display.setSize (116, 28);
        display.setVisible (true);
    }

    juce::Image paint() { return vl::test::paintComponent (display, palette::bg); }

    vl::test::ScopedGui gui;
    TimeDisplay display;
};

// Negative, NaN and infinite times reach the readout as 0 and "no length", never as garbage.
TEST_F (TimeDisplays, InsaneTimesReadAsSaneTexts)
{
    const struct
    {
        double position, length;
        int64_t positionHundredths, lengthHundredths;
    } cases[] = {
        { -5.0, 10.0, 0, 1000 }, { nan, 10.0, 0, 1000 }, { inf, 10.0, 0, 1000 }, { 3.0, nan, 300, -1 },
        { 3.0, inf, 300, -1 },   { 3.0, -inf, 300, -1 }, { 3.0, -0.5, 300, -1 }, { 3.0, 0.0, 300, 0 },
    };
    for (const auto& c : cases)
    {
        display.setTime (c.position, c.length, false);
        EXPECT_EQ (display.positionHundredths, c.positionHundredths) << c.position << " " << c.length;
        EXPECT_EQ (display.lengthHundredths, c.lengthHundredths) << c.position << " " << c.length;
    }
}

TEST_F (TimeDisplays, ClickSwitchesToTheTimeLeftAndBack)
{
    std::vector<bool> modes;
    display.onModeChanged = [&] (bool timeLeft) { modes.push_back (timeLeft); };
    const auto positionTip = display.getTooltip();

    // Without a length a click does nothing.
    display.setTime (0.0, -1.0, false);
    mouse::click (display);
    EXPECT_FALSE (display.showTimeLeft);
    EXPECT_TRUE (modes.empty());

    display.setTime (61.5, 300.0, false);
    mouse::click (display);
    EXPECT_TRUE (display.showTimeLeft);
    EXPECT_EQ (display.getTooltip(), vl::ui::timeDisplayTooltip (true));
    EXPECT_NE (display.getTooltip(), positionTip);

    // The mode outlives the length going away and coming back.
    display.setTime (0.0, -1.0, false);
    display.setTime (70.0, 300.0, true);
    EXPECT_TRUE (display.showTimeLeft);

    mouse::click (display);
    EXPECT_FALSE (display.showTimeLeft);
    EXPECT_EQ (display.getTooltip(), positionTip);
    EXPECT_EQ (modes, (std::vector<bool>{ true, false }));
}

// Position in the text colour, stopped; accent while playing; the empty readout in the stopped
// colours whatever the flag says. The face lightens under the mouse only with a length.
TEST_F (TimeDisplays, Colours)
{
    const auto count = [this] (juce::Colour c) { return vl::test::countPixels (paint(), c); };

    display.setTime (61.5, 300.0, false);
    EXPECT_GT (count (palette::text), 0);
    EXPECT_EQ (count (palette::accent), 0);

    display.setTime (61.5, 300.0, true);
    EXPECT_GT (count (palette::accent), 0);
    EXPECT_EQ (count (palette::text), 0);

    display.setTime (61.5, -1.0, true);
    EXPECT_EQ (count (palette::accent), 0);
    EXPECT_GT (count (palette::text), 0);

    mouse::enter (display);
    EXPECT_EQ (count (palette::faceOver), 0);
    display.setTime (61.5, 300.0, false);
    EXPECT_GT (count (palette::faceOver), 0);
    mouse::exit (display);
    EXPECT_EQ (count (palette::faceOver), 0);
}

// Every digit sits in a cell of its own width, so a change of one digit changes the pixels of that
// cell only; the part setTime repaints holds them.
TEST_F (TimeDisplays, DigitsKeepTheirPlaces)
{
    const float cell = vl::ui::FixedDigits (juce::Font (21.0f)).cellWidth ('0');
    EXPECT_FLOAT_EQ (vl::ui::fixedDigitsWidth (juce::Font (21.0f), "1:11"),
                     vl::ui::fixedDigitsWidth (juce::Font (21.0f), "0:00"));

    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> r;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
        return r;
    };

    for (const double later : { 60.0, 10.0, 1.0 })
    {
        SCOPED_TRACE (later);
        display.setTime (0.0, 300.0, false);
        const auto before = paint();
        const auto repainted = display.areaChangedBy (vl::ui::clockHundredths (later), 30000, false);
        display.setTime (later, 300.0, false);
        const auto changed = differing (before, paint());

        ASSERT_FALSE (changed.isEmpty());
        EXPECT_LE (changed.getWidth(), (int) std::ceil (cell));
        EXPECT_TRUE (repainted.contains (changed));
        EXPECT_LT (repainted.getWidth(), display.getWidth() / 2);
    }
}

TEST_F (TimeDisplays, RepaintsOnlyWhatChanged)
{
    display.setTime (61.5, 300.0, false);
    const auto whole = display.getLocalBounds();

    EXPECT_TRUE (display.areaChangedBy (6150, 30000, false).isEmpty());
    // A longer length changes nothing that is shown until the time left is.
    EXPECT_TRUE (display.areaChangedBy (6150, 40000, false).isEmpty());
    EXPECT_EQ (display.areaChangedBy (6150, 30000, true), whole);
    EXPECT_EQ (display.areaChangedBy (6150, -1, false), whole);

    const auto hundredths = display.areaChangedBy (6151, 30000, false);
    EXPECT_FALSE (hundredths.isEmpty());
    EXPECT_GT (hundredths.getX(), whole.getCentreX());

    // 9:59.99 to 10:00.00 adds a digit: the text moves.
    display.setTime (599.99, 3000.0, false);
    EXPECT_EQ (display.areaChangedBy (60000, 300000, false), whole);

    display.setTime (599.994, 3000.0, false);
    EXPECT_EQ (display.positionHundredths, 59999);
}

} // namespace
