/*
 * Tests ClipStrip's gain fader and pitch controls. The ClipStripLaw tests check the static mapping
 * between gain and fader position, the split of a pitch in cents into semitones and cents, and the
 * text formatting. The ClipStrips fixture builds strips at their ideal size and records every
 * onGainChanged and onPitchChanged call. Each test drives a strip through simulateDrag or
 * synthetic wheel, double-click and move events, then compares the recorded calls and public
 * members such as gainDb, semitones and hoverZone.
 */
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/SyntheticMouse.h"
#include "ui/ClipStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace mouse = vl::test::mouse;
using vl::ui::ClipStrip;

// These are plain indices handed to simulateDrag to pick a control. Hit tests, wheel and clicks
// use ClipStrip's own zone constants instead.
enum Control
{
    faderControl = 0,
    dialControl = 1,
    semitonesControl = 2,
    centsControl = 3
};

TEST (ClipStripLaw, GainToPosition)
{
    // Position 0 is +24 dB, 0.35 is 0 dB and 1 is -70 dB. Above 0 dB the mapping is linear: 12 dB
    // gives half of 0.35, which is 0.175. Below 0 dB the position is 0.35 + 0.65 * f^0.6, where f
    // is the fraction of the 70 dB, so -35 dB gives about 0.779. The values 40 and -100 clamp to
    // the ends.
    const struct
    {
        float gainDb, position;
    } cases[] = {
        { 24.0f, 0.0f },  { 12.0f, 0.175f }, { 0.0f, 0.35f },   { -35.0f, 0.35f + 0.65f * std::pow (0.5f, 0.6f) },
        { -70.0f, 1.0f }, { 40.0f, 0.0f },   { -100.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ClipStrip::gainToPosition (c.gainDb), c.position, 1.0e-6) << c.gainDb;

    // 0 dB sits 61.6 px down the 176 px of travel.
    EXPECT_NEAR (176.0f * ClipStrip::gainToPosition (0.0f), 61.6f, 1.0e-4);

    // Round trips must agree within 0.001 dB, including points right at the ends, such as -69.9
    // and -70.
    for (const float g : { 24.0f, 6.3f, 0.0f, -0.1f, -6.0f, -23.5f, -69.9f, -70.0f })
        EXPECT_NEAR (ClipStrip::positionToGain (ClipStrip::gainToPosition (g)), g, 1.0e-3) << g;
    // Positions outside 0..1 clamp to +24 and -70.
    EXPECT_FLOAT_EQ (ClipStrip::positionToGain (-1.0f), 24.0f);
    EXPECT_FLOAT_EQ (ClipStrip::positionToGain (2.0f), -70.0f);
}

TEST (ClipStripLaw, PitchSplitsIntoSemitonesAndCents)
{
    // Semitones are total/100 rounded half away from zero, and cents are the remainder. For
    // example, 150 gives 2 and -50, while -50 gives -1 and 50. Totals beyond +-2450 end up at the
    // limit, so 2490 and 100000 both give 24 and 50.
    const struct
    {
        int total, semitones, cents;
    } cases[] = {
        { 0, 0, 0 },      { 49, 0, 49 },    { 50, 1, -50 },      { -50, -1, 50 },    { 150, 2, -50 },
        { -150, -2, 50 }, { 2490, 24, 50 }, { -2490, -24, -50 }, { 100000, 24, 50 }, { 1234, 12, 34 },
    };
    for (const auto& c : cases)
    {
        ClipStrip strip (0.0f, c.total);
        EXPECT_EQ (strip.semitones, c.semitones) << c.total;
        EXPECT_EQ (strip.cents, c.cents) << c.total;
    }
}

// A gain that is not a number shows and moves from 0 dB, an infinite one from the fader's end;
// never "nan dB", "-inf dB" or "-0.0 dB".
TEST (ClipStripLaw, Texts)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (vl::ui::formatClipGain (-6.5f), "-6.5 dB");
    EXPECT_EQ (vl::ui::formatClipGain (0.0f), "0.0 dB");
    // -0.04 rounds to -0.0 at one decimal, and that is shown without its sign.
    EXPECT_EQ (vl::ui::formatClipGain (-0.04f), "0.0 dB");
    EXPECT_EQ (vl::ui::formatClipGain (nan), "0.0 dB");
    EXPECT_EQ (vl::ui::formatClipGain (-inf), "-70.0 dB");
    EXPECT_EQ (vl::ui::formatClipGain (inf), "24.0 dB");
    EXPECT_FLOAT_EQ (ClipStrip (nan, 0).gainDb, 0.0f);
    EXPECT_FLOAT_EQ (ClipStrip (-inf, 0).gainDb, -70.0f);
    // NaN takes 0 dB's position, 0.35.
    EXPECT_FLOAT_EQ (ClipStrip::gainToPosition (nan), 0.35f);
    EXPECT_EQ (vl::ui::formatPitchField (-7), "-7");
    EXPECT_EQ (vl::ui::formatPitchField (12), "12");
}

class ClipStrips : public ::testing::Test
{
protected:
    // One recorded onGainChanged call: the value, and whether it was the final one sent on
    // release.
    struct Gain
    {
        float gainDb;
        bool final;
        bool operator== (const Gain&) const = default;
    };

    // Strips take their ideal size, so the zone geometry is the one IdealSizeAndZones checks. Both
    // callbacks append to the fixture's vectors, which the tests compare whole.
    std::unique_ptr<ClipStrip> makeStrip (float gainDb, int pitchCents)
    {
        auto strip = std::make_unique<ClipStrip> (gainDb, pitchCents);
        int w = 0, h = 0;
        strip->getIdealSize (w, h);
        strip->setSize (w, h);
        strip->onGainChanged = [this] (float g, bool final) { gains.push_back ({ g, final }); };
        strip->onPitchChanged = [this] (int cents) { pitches.push_back (cents); };
        return strip;
    }

    // The zone's centre is used so that events land inside the zone whatever its size.
    juce::Point<float> at (ClipStrip& strip, int zone) const { return strip.zoneArea (zone).getCentre().toFloat(); }

    void wheel (ClipStrip& strip, int zone, float deltaY, juce::ModifierKeys mods = {})
    {
        // Only deltaY is set, so these are vertical notches. The mods carry Shift for the fine
        // steps.
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        strip.mouseWheelMove (mouse::event (strip, at (strip, zone), mods), details);
    }

    void doubleClick (ClipStrip& strip, int zone)
    {
        // A click count of 2 makes the synthetic event a double click.
        strip.mouseDoubleClick (mouse::event (strip, at (strip, zone), juce::ModifierKeys::leftButtonModifier, 2));
    }

    // Strips are locals in each test body, so they are destroyed before the fixture and its
    // ScopedGui.
    vl::test::ScopedGui gui;
    std::vector<Gain> gains;
    std::vector<int> pitches;
};

TEST_F (ClipStrips, IdealSizeAndZones)
{
    auto strip = makeStrip (0.0f, 0);
    EXPECT_EQ (strip->getWidth(), 104);
    EXPECT_EQ (strip->getHeight(), 346);
    EXPECT_FALSE (strip->isTriggeredAutomatically());

    const int c = 52;
    // The cases sit on the zones' edges: the fader spans x from c-36 to c+35 and y from 22 to 217.
    // One pixel past any edge is none, as is the gap between the two fields at c-1 and c.
    const struct
    {
        int x, y, zone;
    } cases[] = {
        { c - 36, 22, ClipStrip::fader },
        { c + 35, 217, ClipStrip::fader },
        { c + 36, 100, ClipStrip::none },
        { c, 218, ClipStrip::none },
        { c, 21, ClipStrip::none },
        { c - 23, 261, ClipStrip::dial },
        { c + 23, 284, ClipStrip::none },
        { c - 41, 319, ClipStrip::semitonesField },
        { c - 1, 328, ClipStrip::none },
        { c, 328, ClipStrip::none },
        { c + 1, 319, ClipStrip::centsField },
        { c + 40, 336, ClipStrip::centsField },
        { c + 20, 337, ClipStrip::none },
    };
    for (const auto& z : cases)
        EXPECT_EQ (strip->hitZone ({ z.x, z.y }), z.zone) << z.x << "," << z.y;
}

// The fader crosses its whole range in 300 px, or 1200 px with Shift; live values go out in 0.1 dB
// steps while dragging and the value once more, final, on release.
TEST_F (ClipStrips, FaderDrags)
{
    auto strip = makeStrip (24.0f, 0);
    strip->simulateDrag (faderControl, 300, false);
    EXPECT_FLOAT_EQ (strip->gainDb, -70.0f);
    ASSERT_EQ (gains.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE (gains[i].final);
    EXPECT_EQ (gains.back(), (Gain{ -70.0f, true }));
    // Each live step lands on the law at a quarter of the travel, to 0.1 dB.
    EXPECT_FLOAT_EQ (gains[0].gainDb, std::round (ClipStrip::positionToGain (0.25f) * 10.0f) / 10.0f);

    auto fine = makeStrip (24.0f, 0);
    gains.clear();
    // With Shift, 300 px covers a quarter of the travel, so the drag stops where the plain drag's
    // first live step was.
    fine->simulateDrag (faderControl, 300, true);
    EXPECT_FLOAT_EQ (fine->gainDb, std::round (ClipStrip::positionToGain (0.25f) * 10.0f) / 10.0f);
    auto whole = makeStrip (24.0f, 0);
    whole->simulateDrag (faderControl, 1200, true);
    EXPECT_FLOAT_EQ (whole->gainDb, -70.0f);

    // Up beyond the top stops at +24.
    fine->simulateDrag (faderControl, -5000, false);
    EXPECT_FLOAT_EQ (fine->gainDb, 24.0f);
}

TEST_F (ClipStrips, StillPressesReport)
{
    auto strip = makeStrip (-3.2f, 250);
    // A press with no movement still reports the current gain once, as final.
    strip->simulateDrag (faderControl, 0, false);
    EXPECT_EQ (gains, (std::vector<Gain>{ { -3.2f, true } }));

    // Within one 0.1 dB step: no live value, only the final one.
    gains.clear();
    auto zero = makeStrip (0.0f, 0);
    // 1 px is 1/300 of the travel. From position 0.35 that moves the gain by about 0.01 dB, which
    // rounds back to 0.0.
    zero->simulateDrag (faderControl, 1, false);
    EXPECT_EQ (gains, (std::vector<Gain>{ { 0.0f, true } }));

    // Unlike the fader, pitch controls report nothing when they have not moved.
    for (const int control : { dialControl, semitonesControl, centsControl })
        strip->simulateDrag (control, 0, false);
    EXPECT_TRUE (pitches.empty());
    EXPECT_EQ (strip->pitchCents(), 250);
}

// 6 px a semitone on the dial and the semitones field, 2 px a cent on the cents field, Shift four
// times finer; the total stops at +-2450 and is reported once, on release.
TEST_F (ClipStrips, PitchDrags)
{
    const struct
    {
        // Moving up is negative pixels. On the dial, -2 px is under half of a 6 px semitone, so
        // nothing changes, while -3 px reaches one step. With Shift, 24 px make one semitone.
        // -6000 px clamps at 2450.
        int control, pixels;
        bool shift;
        int from, to;
    } cases[] = {
        { semitonesControl, -6, false, 0, 100 }, { semitonesControl, 6, false, 0, -100 },
        { dialControl, -6, false, 30, 130 },     { dialControl, -2, false, 0, 0 },
        { dialControl, -3, false, 0, 100 },      { centsControl, -2, false, 0, 1 },
        { centsControl, 20, false, 5, -5 },      { semitonesControl, -24, true, 0, 100 },
        { centsControl, -8, true, 0, 1 },        { semitonesControl, -6000, false, 0, 2450 },
        { dialControl, 6000, false, 0, -2450 },  { centsControl, -6000, false, 2400, 2450 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.control << " " << c.pixels << (c.shift ? " shift" : ""));
        pitches.clear();
        auto strip = makeStrip (0.0f, c.from);
        strip->simulateDrag (c.control, c.pixels, c.shift);
        EXPECT_EQ (strip->pitchCents(), c.to);
        // A drag that leaves the pitch unchanged reports nothing.
        EXPECT_EQ (pitches, c.to == c.from ? std::vector<int>{} : std::vector<int>{ c.to });
        // Every drag leaves dragZone back at none.
        EXPECT_EQ (strip->dragZone, ClipStrip::none);
    }
}

TEST_F (ClipStrips, WheelSteps)
{
    auto strip = makeStrip (23.8f, 2300);

    // A plain notch is 0.5 dB and a Shift notch 0.1 dB, as the steps down show. From 23.8, the
    // first notch up clamps at 24.0; the second changes nothing and is still reported, as final.
    wheel (*strip, ClipStrip::fader, 0.2f);
    wheel (*strip, ClipStrip::fader, 0.2f);
    EXPECT_FLOAT_EQ (strip->gainDb, 24.0f);
    wheel (*strip, ClipStrip::fader, -0.2f, juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ (strip->gainDb, 23.9f);
    wheel (*strip, ClipStrip::fader, -0.2f);
    EXPECT_FLOAT_EQ (strip->gainDb, 23.4f);
    EXPECT_EQ (gains, (std::vector<Gain>{ { 24.0f, true }, { 24.0f, true }, { 23.9f, true }, { 23.4f, true } }));

    // A sideways wheel does nothing.
    wheel (*strip, ClipStrip::fader, 0.0f);
    EXPECT_EQ (gains.size(), 4u);

    // The dial and the semitones field stop at 2400 cents, the cents field at 2450.
    wheel (*strip, ClipStrip::dial, 0.2f);
    wheel (*strip, ClipStrip::semitonesField, 0.2f);
    // The semitones notch at the 2400 limit changes nothing and reports nothing, so pitches holds
    // a single 2400.
    EXPECT_EQ (strip->pitchCents(), 2400);
    wheel (*strip, ClipStrip::centsField, 0.2f);
    EXPECT_EQ (strip->pitchCents(), 2401);
    // Sixty notches, but only 49 are needed to reach 2450. The rest change nothing and add no
    // reports.
    for (int i = 0; i < 60; ++i)
        wheel (*strip, ClipStrip::centsField, 0.2f);
    EXPECT_EQ (strip->pitchCents(), 2450);
    EXPECT_EQ (pitches, (std::vector<int>{ 2400, 2401, 2402, 2403, 2404, 2405, 2406, 2407, 2408, 2409, 2410, 2411, 2412,
                                           2413, 2414, 2415, 2416, 2417, 2418, 2419, 2420, 2421, 2422, 2423, 2424, 2425,
                                           2426, 2427, 2428, 2429, 2430, 2431, 2432, 2433, 2434, 2435, 2436, 2437, 2438,
                                           2439, 2440, 2441, 2442, 2443, 2444, 2445, 2446, 2447, 2448, 2449, 2450 }));

    auto low = makeStrip (0.0f, -2350);
    pitches.clear();
    // The semitones notch takes -2350 to -2400. The dial notch then stays at its -2400 limit and
    // is not reported.
    wheel (*low, ClipStrip::semitonesField, -0.2f);
    wheel (*low, ClipStrip::dial, -0.2f);
    EXPECT_EQ (low->pitchCents(), -2400);
    EXPECT_EQ (pitches, (std::vector<int>{ -2400 }));
}

// Used to drop to 2400: a step up over the dial at 24 semitones and 50 cents was clamped to the
// dial's limit below the pitch it started from.
TEST_F (ClipStrips, RegressionWheelNeverStepsAgainstItsDirection)
{
    auto high = makeStrip (0.0f, 2450);
    // At 2450 the pitch is beyond the dial's and the field's 2400 limit, so a notch up leaves it
    // as it is rather than pulling it down to the limit.
    wheel (*high, ClipStrip::dial, 0.2f);
    wheel (*high, ClipStrip::semitonesField, 0.2f);
    EXPECT_EQ (high->pitchCents(), 2450);

    auto low = makeStrip (0.0f, -2450);
    wheel (*low, ClipStrip::dial, -0.2f);
    EXPECT_EQ (low->pitchCents(), -2450);
    EXPECT_TRUE (pitches.empty());

    // Down from there moves as usual.
    wheel (*high, ClipStrip::dial, -0.2f);
    // One semitone down from 2450.
    EXPECT_EQ (high->pitchCents(), 2350);
}

TEST_F (ClipStrips, DoubleClicksReset)
{
    auto strip = makeStrip (-12.5f, 730); // 7 semitones and 30 cents

    // Resetting the semitones keeps the cents, and the new total of 30 is reported.
    doubleClick (*strip, ClipStrip::semitonesField);
    EXPECT_EQ (strip->semitones, 0);
    EXPECT_EQ (strip->cents, 30);

    // setPitchCents restores 730 without a callback, as the final pitches list shows.
    strip->setPitchCents (730);
    doubleClick (*strip, ClipStrip::centsField);
    EXPECT_EQ (strip->semitones, 7);
    EXPECT_EQ (strip->cents, 0);

    doubleClick (*strip, ClipStrip::dial);
    EXPECT_EQ (strip->pitchCents(), 0);
    doubleClick (*strip, ClipStrip::dial); // already 0: nothing to report
    EXPECT_EQ (pitches, (std::vector<int>{ 30, 700, 0 }));

    // Double-clicking the fader sets 0 dB and reports it once, as final.
    doubleClick (*strip, ClipStrip::fader);
    EXPECT_EQ (gains, (std::vector<Gain>{ { 0.0f, true } }));
}

TEST_F (ClipStrips, HoverFollowsThePointer)
{
    auto strip = makeStrip (0.0f, 0);
    strip->mouseMove (mouse::event (*strip, at (*strip, ClipStrip::fader)));
    EXPECT_EQ (strip->hoverZone, ClipStrip::fader);
    strip->mouseMove (mouse::event (*strip, at (*strip, ClipStrip::centsField)));
    EXPECT_EQ (strip->hoverZone, ClipStrip::centsField);
    // Leaving the strip clears the hover wherever the exit event is.
    strip->mouseExit (mouse::event (*strip, {}));
    EXPECT_EQ (strip->hoverZone, ClipStrip::none);
}

} // namespace
