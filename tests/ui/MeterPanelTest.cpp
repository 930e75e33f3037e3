/*
 * Tests the meter's texts and colours as free functions, then the MeterPanel component itself. The
 * texts cover loudness, true-peak and range readings, the verdict and "to the target" against
 * every target, peak colours, and the rows for live playback and for a whole measured show. The
 * MeterPanels fixture gives each test a ScopedGui and a visible 440 x 600 panel. It counts pixels
 * of one palette colour in the painted panel and builds Playing states with equal left and right
 * levels. Those drive the tests for target choice, the reset button, the level bars and the
 * repaint areas.
 */
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "tests/support/ui/SyntheticMouse.h"
#include "ui/MeterPanel.h"
#include "ui/PanelKit.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace palette = vl::ui::palette;
using vl::ui::MeterPanel;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Readings without a value, NaN and infinities included, read "-", never "nan" or "-inf"; a value
// that rounds to zero reads without a minus.
TEST (MeterTexts, Readings)
{
    // Values round to one decimal: -16.04 reads -16.0 and -0.04 reads 0.0 without a minus. -98.9
    // still reads, while -99 and anything lower counts as no value.
    const struct
    {
        float value;
        const char* lufs;
        const char* dbtp;
    } cases[] = {
        { -23.0f, "-23.0 LUFS", "-23.0 dBTP" },
        { -16.04f, "-16.0 LUFS", "-16.0 dBTP" },
        { -0.04f, "0.0 LUFS", "0.0 dBTP" },
        { 0.36f, "0.4 LUFS", "0.4 dBTP" },
        { -98.9f, "-98.9 LUFS", "-98.9 dBTP" },
        { -99.0f, "-", "-" },
        { -100.0f, "-", "-" },
        { nan, "-", "-" },
        { -inf, "-", "-" },
        { inf, "-", "-" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (vl::ui::formatLufs (c.value), c.lufs) << c.value;
        EXPECT_EQ (vl::ui::formatDbtp (c.value), c.dbtp) << c.value;
    }
    EXPECT_EQ (vl::ui::formatLoudnessRange (0.0f), "0.0 LU");
    // 7.25 reads 7.3: the range keeps one decimal.
    EXPECT_EQ (vl::ui::formatLoudnessRange (7.25f), "7.3 LU");
    EXPECT_EQ (vl::ui::formatLoudnessRange (nan), "-");
}

// Each target: green within 1 LU either way, amber beyond, the text colour without a value; "To
// the target" is the target less the measured value.
TEST (MeterTexts, VerdictsAgainstEveryTarget)
{
    // The loop below covers every target, and the count is pinned so a target can't be dropped
    // unseen.
    ASSERT_EQ (vl::ui::meterTargets().size(), 5u);
    for (const auto& t : vl::ui::meterTargets())
    {
        SCOPED_TRACE (t.text);
        // t.lufs is an int target; the formatters below take it as is.
        const float target = (float) t.lufs;
        const struct
        {
            float integrated;
            juce::Colour colour;
            juce::String toTarget;
        } cases[] = {
            { target, palette::green, "on it" },
            { target - 0.04f, palette::green, "on it" },
            { target + 0.1f, palette::green, "-0.1 dB" },
            { target - 1.0f, palette::green, "+1.0 dB" },
            { target + 1.0f, palette::green, "-1.0 dB" },
            { target + 1.1f, palette::amber, "-1.1 dB" },
            { target - 2.0f, palette::amber, "+2.0 dB" },
            { -100.0f, palette::text, "-" },
            { nan, palette::text, "-" },
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ (vl::ui::loudnessVerdictColour (c.integrated, t.lufs), c.colour) << c.integrated;
            EXPECT_EQ (vl::ui::formatToTarget (c.integrated, t.lufs), c.toTarget) << c.integrated;
        }
    }
    // Against -16, -15.0 is exactly 1 LU off and green, while -14.9 is 1.1 off and amber.
    EXPECT_EQ (vl::ui::loudnessVerdictColour (-15.0f, -16), palette::green);
    EXPECT_EQ (vl::ui::loudnessVerdictColour (-14.9f, -16), palette::amber);
    EXPECT_EQ (vl::ui::formatToTarget (-16.1f, -16), "+0.1 dB");
    EXPECT_EQ (vl::ui::formatToTarget (-18.0f, -16), "+2.0 dB");
}

TEST (MeterTexts, PeakColours)
{
    EXPECT_EQ (vl::ui::truePeakColour (-0.9f), palette::red);
    EXPECT_EQ (vl::ui::truePeakColour (-1.0f), palette::text);
    EXPECT_EQ (vl::ui::truePeakColour (nan), palette::text);
    // 0.891 turns red and 0.89 doesn't, so the peak mark's threshold lies between them.
    EXPECT_EQ (vl::ui::peakMarkColour (0.891f), palette::red);
    EXPECT_EQ (vl::ui::peakMarkColour (0.89f), vl::ui::lightGrey);
}

TEST (MeterTexts, PlayingReadings)
{
    // With no readings every row reads "-" in the text colour.
    const auto none = vl::ui::playingReadings ({}, -16);
    for (const auto& r : none)
    {
        EXPECT_EQ (r.value, "-") << r.label; // LRA too, though it holds 0
        EXPECT_EQ (r.colour, palette::text) << r.label;
    }

    // The values go in as momentary, short-term, integrated, range and true peak, while the rows
    // put short-term first. -16.9 is 0.9 LU off -16, hence green, and -0.5 dBTP is above -1, hence
    // red.
    const auto some = vl::ui::playingReadings ({ -20.0f, -18.5f, -16.9f, 5.55f, -0.5f }, -16);
    const char* labels[] = { "Short-term", "Momentary", "Integrated", "True peak", "LRA" };
    const char* values[] = { "-18.5 LUFS", "-20.0 LUFS", "-16.9 LUFS", "-0.5 dBTP", "5.6 LU" };
    const juce::Colour colours[] = { palette::text, palette::text, palette::green, palette::red, palette::text };
    for (size_t i = 0; i < some.size(); ++i)
        EXPECT_EQ (some[i], (vl::ui::MeterReading{ labels[i], values[i], colours[i] }));
}

TEST (MeterTexts, WholeShow)
{
    MeterPanel::WholeShow show;
    // A fresh show gives no rows, and the note tells whether measuring has started.
    EXPECT_TRUE (vl::ui::wholeShowReadings (show, -16).empty());
    EXPECT_EQ (vl::ui::wholeShowNote (show), "Nothing to measure yet.");
    show.measuring = true;
    EXPECT_EQ (vl::ui::wholeShowNote (show), "Measuring...");

    show.measured = true;
    show.integrated = -18.0f;
    show.loudnessRange = 4.0f;
    show.maxShortTerm = -12.25f;
    show.maxMomentary = -9.0f;
    show.truePeak = 0.2f;
    // Measured while still measuring: the values show, and the note says the change is still being
    // measured.
    EXPECT_EQ (vl::ui::wholeShowNote (show), "(measuring the change...)");
    const auto readings = vl::ui::wholeShowReadings (show, -16);
    ASSERT_EQ (readings.size(), 6u);
    // -18 is 2 LU under -16, so amber, and "To the target" is -16 - (-18) = +2.0 dB.
    EXPECT_EQ (readings[0], (vl::ui::MeterReading{ "Integrated", "-18.0 LUFS", palette::amber }));
    EXPECT_EQ (readings[1], (vl::ui::MeterReading{ "True peak", "0.2 dBTP", palette::red }));
    EXPECT_EQ (readings[2], (vl::ui::MeterReading{ "LRA", "4.0 LU", palette::text }));
    // Maximum short-term -12.25 reads -12.3.
    EXPECT_EQ (readings[3].value, "-12.3 LUFS");
    EXPECT_EQ (readings[5], (vl::ui::MeterReading{ "To the target", "+2.0 dB", palette::amber }));

    // Without an integrated value the range still shows and "To the target" goes.
    show.measuring = false;
    // -100 means no integrated value: six rows become five.
    show.integrated = -100.0f;
    EXPECT_EQ (vl::ui::wholeShowNote (show), "");
    const auto partial = vl::ui::wholeShowReadings (show, -16);
    ASSERT_EQ (partial.size(), 5u);
    EXPECT_EQ (partial[2].value, "4.0 LU");
}

class MeterPanels : public ::testing::Test
{
protected:
    MeterPanels()
    {
        panel.setSize (440, 600);
        panel.setVisible (true);
    }

    // Counts exact matches only, so antialiased edges of a colour don't count.
    int count (juce::Colour colour)
    {
        return vl::test::countPixels (vl::test::paintComponent (panel, palette::bg), colour);
    }

    MeterPanel::Playing levels (float level, float peak)
    {
        MeterPanel::Playing p;
        p.levelL = p.levelR = level;
        p.peakL = p.peakR = peak;
        return p;
    }

    // gui is declared before panel, so the GUI exists before the panel is built.
    vl::test::ScopedGui gui;
    MeterPanel panel;
};

TEST_F (MeterPanels, TargetChoice)
{
    std::vector<int> reported;
    panel.onTargetChanged = [&] (int t) { reported.push_back (t); };
    // Item ids are the target in LUFS plus 100, so -16 is id 84 and every id stays positive; a
    // JUCE combo box id must not be zero.
    EXPECT_EQ (panel.target, -16);
    EXPECT_EQ (panel.targetBox.getSelectedId(), 84);
    ASSERT_EQ (panel.targetBox.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (panel.targetBox.getItemId (i), vl::ui::meterTargets()[(size_t) i].lufs + 100);

    // Id 77 is -23 LUFS, and it is reported once.
    panel.targetBox.setSelectedId (77, juce::sendNotificationSync);
    EXPECT_EQ (panel.target, -23);
    EXPECT_EQ (reported, (std::vector<int>{ -23 }));

    // A silent change of the box leaves both the target and the callback untouched: the target
    // follows only notified changes.
    panel.targetBox.setSelectedId (86, juce::dontSendNotification);
    EXPECT_EQ (panel.target, -23);
    EXPECT_EQ (reported.size(), 1u);

    // The integrated reading is judged against the chosen target.
    panel.integrated = -14.0f;
    // -14 is 9 LU off -23, so nothing is green.
    EXPECT_EQ (count (palette::green), 0);
    // The box already shows 86 from the silent change, so it is first set back to 77 silently;
    // otherwise choosing 86 again would be no change and send nothing.
    panel.targetBox.setSelectedId (77, juce::dontSendNotification);
    panel.targetBox.setSelectedId (86, juce::sendNotificationSync);
    EXPECT_EQ (panel.target, -14);
    EXPECT_GT (count (palette::green), 0);
}

TEST_F (MeterPanels, ResetAndFocus)
{
    // Neither control takes keyboard focus.
    EXPECT_FALSE (panel.resetButton.getWantsKeyboardFocus());
    EXPECT_FALSE (panel.targetBox.getWantsKeyboardFocus());
    // Clicking with no onReset set must do nothing rather than call an empty function.
    vl::test::mouse::click (panel.resetButton); // no callback: nothing happens

    int resets = 0;
    panel.onReset = [&] { ++resets; };
    vl::test::mouse::click (panel.resetButton);
    EXPECT_EQ (resets, 1);
}

// The bars: nothing at or under 0.001; full scale shows green to -6 dB, amber to -1 dB, red above.
TEST_F (MeterPanels, LevelBars)
{
    // An idle panel paints no bar colours.
    EXPECT_EQ (count (palette::green) + count (palette::amber) + count (palette::red), 0);

    // 0.001 is still at or under the floor, so no bar is drawn.
    panel.setPlaying (levels (0.001f, 0.001f));
    EXPECT_EQ (count (palette::green) + count (palette::amber) + count (palette::red), 0);

    panel.setPlaying (levels (0.25f, 0.0f)); // -12 dB
    EXPECT_GT (count (palette::green), 0);
    EXPECT_EQ (count (palette::amber) + count (palette::red), 0);

    panel.setPlaying (levels (1.0f, 0.0f));
    // Full scale lights the whole bar, so the colour split follows from the scale alone.
    const int green = count (palette::green), amber = count (palette::amber), red = count (palette::red);
    EXPECT_GT (red, 0);
    // Per bar, a tenth of the scale is above -6 dB and a sixtieth above -1 dB.
    EXPECT_NEAR ((double) amber / (amber + red), 5.0 / 6.0, 0.1);
    EXPECT_NEAR ((double) green / (green + amber + red), 0.9, 0.02);

    // A peak of 0.891 draws a red mark; 0.89 does not.
    panel.setPlaying (levels (0.0f, 0.891f));
    EXPECT_GT (count (palette::red), 0);
    panel.setPlaying (levels (0.0f, 0.89f));
    EXPECT_EQ (count (palette::red), 0);
}

TEST_F (MeterPanels, RepaintsOnlyWhatChanged)
{
    auto live = levels (0.5f, 0.7f);
    live.readings = { -20.0f, -18.0f, -100.0f, 3.0f, -6.0f };
    panel.setPlaying (live);
    // Readings identical to the shown ones change nothing.
    EXPECT_TRUE (panel.areasChangedBy (live).isEmpty());

    auto louder = live;
    louder.readings.momentary = -19.96f; // shows the same -20.0
    // Change is judged by the shown text, so -19.96, which still reads -20.0, repaints nothing.
    EXPECT_TRUE (panel.areasChangedBy (louder).isEmpty());

    louder.readings.momentary = -19.5f;
    const auto momentary = panel.areasChangedBy (louder);
    EXPECT_EQ (momentary.getNumRectangles(), 1);

    // An integrated value changes its cell and the range's.
    louder.readings.integrated = -17.0f;
    // The momentary change from above still counts, so with the integrated cell and the range's
    // this makes three.
    EXPECT_EQ (panel.areasChangedBy (louder).getNumRectangles(), 3);

    auto moving = live;
    moving.levelL = 0.45f;
    // A level change repaints just the bars, which lie wholly left of the reading cells.
    const auto bars = panel.areasChangedBy (moving);
    EXPECT_EQ (bars.getNumRectangles(), 1);
    EXPECT_FALSE (bars.intersects (momentary));
    EXPECT_TRUE (bars.getBounds().getRight() < momentary.getBounds().getX());
}

} // namespace
