#include "tests/support/ui/Gui.h"
#include "tests/support/ui/PanelRigs.h"
#include "tests/support/ui/Pictures.h"
#include "ui/Palette.h"
#include "ui/TimingPanel.h"
#include "ui/TimingTexts.h"

#include <gtest/gtest.h>

namespace vl::ui
{
// Readable failures: gtest finds this by argument-dependent lookup.
[[maybe_unused]] static void PrintTo (const TimingRow& row, std::ostream* out)
{
    *out << "{" << row.label << ", " << row.value << (row.sub ? ", sub}" : "}");
}
} // namespace vl::ui

namespace
{
using vl::ui::TimingRow;

TEST (TimingTexts, SecondsAndMinutes)
{
    EXPECT_EQ (vl::ui::formatSecondsS (0.42), "0.42 s");
    EXPECT_EQ (vl::ui::formatSecondsS (0.0), "0.00 s");
    EXPECT_EQ (vl::ui::formatSecondsS (3.14159), "3.14 s");

    const std::pair<double, const char*> cases[] = {
        { 187.5, "3:07.5" }, { 42.0, "0:42.0" },   { 720.0, "12:00.0" }, { 59.94, "0:59.9" },
        { 5.0, "0:05.0" },   { 600.0, "10:00.0" }, { 0.0, "0:00.0" },    { 3725.25, "62:05.3" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (vl::ui::formatMinSec (seconds), text) << seconds;
}

// Rounding the seconds after the minutes were split off used to give "0:60.0".
TEST (TimingTexts, RegressionATenthBelowAMinuteRoundsIntoTheNextMinute)
{
    EXPECT_EQ (vl::ui::formatMinSec (59.96), "1:00.0");
    EXPECT_EQ (vl::ui::formatMinSec (119.99), "2:00.0");
}

TEST (TimingTexts, RowsOfTheStatistics)
{
    const std::vector<TimingRow> expected{
        { "Length", "31:14.3  >  28:22.8  (171.5 s shorter)" },
        { "Pauses", "138: 61 shortened (-48.2 s)" },
        { "typical", "0.62 s  >  0.48 s", true },
        { "longest left", "0.50 s", true },
        { "Replies", "265: 120 quicker (-97.6 s), 14 slower (+2.1 s)" },
        { "typical", "0.41 s  >  0.27 s", true },
        { "Overlaps", "37 fixed, 6 kept as recorded" },
        { "Lines", "412 (9 left out, 3 anchored)" },
    };
    EXPECT_EQ (vl::ui::timingRows (vl::test::sampleTimingStats()), expected);
}

// Only the rows whose wording depends on the numbers.
TEST (TimingTexts, RowsLeaveOutWhatIsZero)
{
    const auto row = [] (const vl::TimingStats& s, size_t index) { return vl::ui::timingRows (s)[index].value; };

    vl::TimingStats s; // no statistics at all
    EXPECT_EQ (row (s, 0), "0:00.0  >  0:00.0");
    EXPECT_EQ (row (s, 1), "0: 0 shortened");
    EXPECT_EQ (row (s, 4), "0: 0 quicker, 0 slower");
    EXPECT_EQ (row (s, 7), "0");

    s.originalSeconds = 10.0;
    s.timedSeconds = 9.96;
    EXPECT_EQ (row (s, 0), "0:10.0  >  0:10.0"); // under 0.05 s: no change shown
    s.timedSeconds = 9.95;
    EXPECT_EQ (row (s, 0), "0:10.0  >  0:10.0  (0.1 s shorter)");
    s.timedSeconds = 12.34;
    EXPECT_EQ (row (s, 0), "0:10.0  >  0:12.3  (2.3 s longer)");

    s.replies = { 4, 0, 2, 0.0, 0.3 };
    EXPECT_EQ (row (s, 4), "4: 0 quicker, 2 slower (+0.3 s)");

    s.lines = 12;
    s.anchored = 2;
    EXPECT_EQ (row (s, 7), "12 (0 left out, 2 anchored)");

    EXPECT_EQ (vl::ui::speakerShareText ({ 1, 5.0 }), "1 lines, 0:05.0 talking");
}

class TimingPanel : public ::testing::Test
{
protected:
    vl::test::ScopedGui gui;
};

TEST_F (TimingPanel, WithoutRowsTheStatisticsStartUnderTheHeader)
{
    vl::ui::TimingPanel panel;
    panel.setSize (430, 600);
    panel.resized();
    EXPECT_EQ (panel.statsTop, 68); // 10 + 36 + 8 + 14
    EXPECT_FALSE (panel.hasStats);
    EXPECT_TRUE (panel.timingOn);
}

TEST_F (TimingPanel, LaysOutTheHeaderButtonsAndRuleRows)
{
    vl::test::TimingControls c;
    auto& panel = c.panel;
    panel.setSize (430, 700);

    // The children in the order they were handed over, after the header; the scroll bar last.
    ASSERT_EQ (panel.getNumChildComponents(), 1 + 10 + 2 + 1);
    EXPECT_EQ (panel.getChildComponent (0), &panel.header);
    EXPECT_EQ (panel.getChildComponent (1), &c.labels[0]);
    EXPECT_EQ (panel.getChildComponent (2), &c.sliders[0]);
    EXPECT_EQ (panel.getChildComponent (11), &c.robot);
    EXPECT_EQ (panel.getChildComponent (12), &c.timingSwitch);
    EXPECT_NE (dynamic_cast<juce::ScrollBar*> (panel.getChildComponent (13)), nullptr);

    const auto header = panel.header.getBounds();
    EXPECT_EQ (header.getPosition(), juce::Point<int> (16, 10));
    EXPECT_EQ (header.getHeight(), 36);
    EXPECT_EQ (c.timingSwitch.getBounds(), juce::Rectangle<int> (header.getRight() + 1, 13, 38, 30));
    EXPECT_EQ (c.robot.getBounds(), juce::Rectangle<int> (header.getRight() + 40 + 2, 13, 30, 30));

    // Rows of 42 px from y 54; every label as wide as the widest needs, controls 200 px (the most).
    const int labelWidth = c.labels[0].getWidth();
    for (size_t i = 0; i < c.labels.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (c.labels[i].getBounds(), juce::Rectangle<int> (16, 54 + 42 * (int) i, labelWidth, 42));
        EXPECT_EQ (c.sliders[i].getBounds(),
                   juce::Rectangle<int> (16 + labelWidth + 8, 54 + 42 * (int) i + 6, 200, 30));
    }
    const juce::Font font = panel.getLookAndFeel().getLabelFont (c.labels[3]);
    EXPECT_EQ (labelWidth, juce::roundToInt (font.getStringWidthFloat ("Fix overlaps up to")) + 10 + 12);
    EXPECT_EQ (panel.statsTop, 54 + 5 * 42 + 14);
}

// Too narrow for the content: widths shrink to nothing, the fixed sizes stay.
TEST_F (TimingPanel, NarrowPanelsKeepTheControlSizes)
{
    vl::test::TimingControls c;
    c.panel.setSize (430, 700);
    const int labelWidth = c.labels[0].getWidth();
    c.panel.setSize (20, 700);

    EXPECT_EQ (c.panel.header.getWidth(), 0);
    EXPECT_EQ (c.timingSwitch.getBounds(), juce::Rectangle<int> (16 - 19, 13, 38, 30));
    EXPECT_EQ (c.robot.getBounds(), juce::Rectangle<int> (16 - 15, 13, 30, 30));
    EXPECT_EQ (c.labels[0].getWidth(), 0);
    // 90 px control width, centred on no space at all.
    EXPECT_EQ (c.sliders[0].getBounds(), juce::Rectangle<int> (16 - 45, 54 + 6, 90, 30));

    // A mid width: the controls take what is left, down to 90 px.
    c.panel.setSize (32 + labelWidth + 8 + 120, 700);
    EXPECT_EQ (c.sliders[0].getWidth(), 120);
}

// The speakers listed are those with both a name and numbers.
TEST_F (TimingPanel, PaintsWhatFitsAndOnlyCommonSpeakers)
{
    vl::ui::TimingPanel panel;
    panel.setSize (430, 600);
    panel.resized();
    const auto lowestInk = [&] {
        const auto image = vl::test::paintComponent (panel, vl::ui::palette::bg);
        // Below the frame's top edge and inside its side edges.
        return vl::test::paintedBounds (image.getClippedImage ({ 1, 1, 428, 599 }), vl::ui::palette::bg).getBottom();
    };

    EXPECT_LT (lowestInk(), panel.statsTop) << "before any statistics only the header shows";

    auto stats = vl::test::sampleTimingStats();
    stats.perSpeaker.resize (1);
    panel.setStats (stats, { "Anna" }, true);
    const int oneSpeaker = lowestInk();
    EXPECT_GT (oneSpeaker, panel.statsTop);

    panel.setStats (stats, { "Anna", "Ben", "Cleo" }, true);
    EXPECT_EQ (lowestInk(), oneSpeaker);
    panel.setStats (vl::test::sampleTimingStats(), { "Anna" }, true);
    EXPECT_EQ (lowestInk(), oneSpeaker);
    panel.setStats (vl::test::sampleTimingStats(), { "Anna", "Ben" }, true);
    EXPECT_GT (lowestInk(), oneSpeaker);
    const int twoSpeakers = lowestInk();

    panel.setStats (vl::test::sampleTimingStats(), { "Anna", "Ben" }, false);
    EXPECT_GT (lowestInk(), twoSpeakers) << "the note that timing is off";

    panel.hasStats = false;
    EXPECT_LT (lowestInk(), panel.statsTop);
}

// A panel shorter than its content used to leave the rows that didn't fit out (at the smallest window
// the lines and the speakers were lost); it scrolls instead.
TEST_F (TimingPanel, RegressionAShortPanelScrollsRatherThanLeaveRowsOut)
{
    vl::test::TimingControls c;
    auto& panel = c.panel;
    panel.setSize (430, 720);
    panel.setStats (vl::test::sampleTimingStats(), { "Anna", "Ben" }, false);
    const int content = panel.contentHeight();
    const auto texts = panel.statsTexts();
    ASSERT_FALSE (texts.empty());
    EXPECT_EQ (texts.back().text, vl::ui::timingOffNote());
    EXPECT_EQ (content, texts.back().area.getBottom() + 10);
    EXPECT_EQ (panel.getScrollOffset(), 0);

    const auto firstRow = c.labels[0].getBounds();
    panel.setSize (430, 460);
    EXPECT_EQ (panel.contentHeight(), content);
    EXPECT_EQ (panel.getScrollOffset(), 0);
    EXPECT_EQ (c.labels[0].getBounds(), firstRow);

    // Scrolled as far as it goes, the note ends inside the panel and the controls moved up with it.
    panel.setScrollOffset (100000);
    EXPECT_EQ (panel.getScrollOffset(), content - 460);
    EXPECT_EQ (c.labels[0].getBounds(), firstRow.translated (0, -(content - 460)));
    const auto image = vl::test::paintComponent (panel, vl::ui::palette::bg);
    EXPECT_GT (vl::test::paintedBounds (image.getClippedImage ({ 16, 420, 300, 30 }), vl::ui::palette::bg).getHeight(), 0)
        << "the note's second line shows near the bottom";

    // Tall enough again: back to the top.
    panel.setSize (430, 900);
    EXPECT_EQ (panel.getScrollOffset(), 0);
    EXPECT_EQ (c.labels[0].getBounds(), firstRow);
}

// Values used to be right-aligned only in what their label left of the row, so a narrow panel cut
// them off sooner than it had to.
TEST_F (TimingPanel, RegressionValuesAreRightAlignedAcrossTheWholeRow)
{
    vl::ui::TimingPanel panel;
    panel.setSize (220, 900);
    panel.setStats (vl::test::sampleTimingStats(), { "Anna", "Ben" }, true);
    const auto texts = panel.statsTexts();
    ASSERT_EQ (texts.size(), 1 + 2 * (8 + 2));
    for (size_t i = 1; i < texts.size(); i += 2)
    {
        const auto& label = texts[i];
        const auto& value = texts[i + 1];
        SCOPED_TRACE (label.text);
        EXPECT_EQ (value.area.getRight(), 220 - 16);
        EXPECT_EQ (value.area.getX(), 16);
        EXPECT_EQ (value.area.getRight(), label.area.getRight());
        EXPECT_EQ (value.area.getY(), label.area.getY());
        EXPECT_TRUE (value.justification.testFlags (juce::Justification::right));
        EXPECT_TRUE (value.ellipsis);
    }
}

} // namespace
