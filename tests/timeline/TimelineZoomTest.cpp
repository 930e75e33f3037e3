#include "TimelineTestKit.h"

#include <gtest/gtest.h>

using namespace vl;
using vl::test::makeTrack;

namespace
{
// One 10 s track in the Original view, 1000 px of lanes: the fit zoom is 480000 / 990.
struct Zoom
{
    explicit Zoom (int width = 1168)
    {
        session.tracks.push_back (makeTrack ("anna", 480000));
        session.edit.syncs = { {} };
        test::show (view, session, nullptr, width, 300);
    }

    void at (double samplesPerPixel, double viewStart)
    {
        view.samplesPerPixel = samplesPerPixel;
        view.viewStart = viewStart;
    }

    Session session;
    TimelineView view;
    const double fit = 480000.0 / 990.0;
};
} // namespace

TEST (TimelineZoom, zoomingKeepsThePositionUnderThePointer)
{
    Zoom z;
    z.at (400, 10000);
    const auto before = z.view.xToSample (500);
    z.view.zoomAround (0.5, 500);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, 200);
    EXPECT_EQ (z.view.xToSample (500), before);

    const auto under700 = z.view.xToSample (700);
    z.view.zoomAround (1.6, 700);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, 320);
    EXPECT_EQ (z.view.xToSample (700), under700);

    z.at (400, 0);
    z.view.zoomAround (0.5, 500);
    EXPECT_EQ (z.view.xToSample (500), 332 * 400);
    z.view.zoomAround (4.0, 500);
    EXPECT_EQ (z.view.viewStart, 0) << "never before the start";
}

TEST (TimelineZoom, zoomStaysWithinItsLimits)
{
    Zoom z;
    z.at (100, 0);
    z.view.zoomAround (1e-9, 300);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, 4);
    z.view.zoomAround (1e9, 300);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, z.fit);
    EXPECT_DOUBLE_EQ (z.view.fitSamplesPerPixel(), z.fit);

    z.view.viewStart = 1e9;
    z.view.zoomAround (1.25, 300);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, z.fit);
    EXPECT_EQ (z.view.viewStart, 0) << "the whole content fits: back in range";

    Session tiny;
    tiny.tracks.push_back (makeTrack ("short", 100));
    z.view.setSession (&tiny, nullptr);
    EXPECT_DOUBLE_EQ (z.view.fitSamplesPerPixel(), 8);
}

TEST (TimelineZoom, zoomToFit)
{
    Zoom z;
    z.at (100, 5000);
    z.view.zoomToFit();
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, z.fit);
    EXPECT_EQ (z.view.viewStart, 0);
    EXPECT_FALSE (z.view.isZoomedIn());

    Zoom narrow (250);  // 82 px of lanes
    narrow.view.zoomToFit();
    EXPECT_DOUBLE_EQ (narrow.view.samplesPerPixel, 480000.0 / 90);
}

TEST (TimelineZoom, scrollingStopsFivePercentOfAScreenPastTheEnd)
{
    Zoom z;  // at 100 samples a pixel a screen is 100000 samples
    z.at (100, 1e9);
    z.view.updateScrollBar();
    EXPECT_DOUBLE_EQ (z.view.viewStart, 485000 - 100000);

    z.view.viewStart = -50;
    z.view.updateScrollBar();
    EXPECT_EQ (z.view.viewStart, 0);

    z.at (1000, 3000);  // everything fits
    z.view.updateScrollBar();
    EXPECT_EQ (z.view.viewStart, 0);
    EXPECT_FALSE (z.view.isZoomedIn());

    // The scroll bar follows without telling anyone; it stays hidden.
    z.at (100, 20000);
    z.view.updateScrollBar();
    auto* bar = dynamic_cast<juce::ScrollBar*> (z.view.getChildComponent (0));
    ASSERT_NE (bar, nullptr);
    EXPECT_FALSE (bar->isVisible());
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (168, 292, 1000, 8));
    EXPECT_EQ (bar->getRangeLimit(), juce::Range<double> (0, 485000));
    EXPECT_EQ (bar->getCurrentRange(), juce::Range<double> (20000, 120000));
    EXPECT_FALSE (z.view.userScrolled);

    z.view.scrollBarMoved (bar, 30000);
    EXPECT_EQ (z.view.viewStart, 30000);
    EXPECT_TRUE (z.view.userScrolled);
}

TEST (TimelineZoom, ensureVisible)
{
    Zoom z;
    z.at (100, 0);
    z.view.ensureVisible (50000);
    EXPECT_EQ (z.view.viewStart, 0) << "well inside";
    z.view.ensureVisible (200000);
    EXPECT_EQ (z.view.viewStart, 200000 - 25000) << "a quarter into the lanes";
    z.view.ensureVisible (175100);
    EXPECT_EQ (z.view.viewStart, 150100) << "within 20 px of the left edge";
    z.view.ensureVisible (1000);
    EXPECT_EQ (z.view.viewStart, 0);
    EXPECT_FALSE (z.view.userScrolled);
}

TEST (TimelineZoom, followPagesToTheMiddle)
{
    Zoom z;  // 500 px is half the lanes
    z.at (100, 0);
    z.view.setPlayhead (40000, true);
    EXPECT_EQ (z.view.playhead, 40000);
    EXPECT_EQ (z.view.viewStart, 0);

    z.view.setPlayhead (60000, true);
    EXPECT_EQ (z.view.viewStart, 10000);
    EXPECT_DOUBLE_EQ (z.view.sampleToX (60000), 168 + 500);

    z.view.setPlayhead (60050, true);
    EXPECT_EQ (z.view.viewStart, 10000) << "stands at the middle until the next whole pixel past it";
    z.view.setPlayhead (60150, true);
    EXPECT_EQ (z.view.viewStart, 10100);

    z.view.setPlayhead (5000, true);
    EXPECT_EQ (z.view.viewStart, 0) << "a jump back before the view";

    z.view.setPlayhead (90000, false);
    EXPECT_EQ (z.view.viewStart, 0) << "no follow asked";
    z.view.followPlayhead = false;
    z.view.setPlayhead (95000, true);
    EXPECT_EQ (z.view.viewStart, 0) << "follow switched off";
}

TEST (TimelineZoom, followWaitsAfterTheUserScrolled)
{
    Zoom z;
    z.at (100, 200000);
    z.view.userScrolled = true;

    z.view.setPlayhead (60000, true);
    EXPECT_EQ (z.view.viewStart, 200000);
    EXPECT_TRUE (z.view.userScrolled);

    z.view.setPlayhead (296200, true);  // 38 px before the right edge: not yet back
    EXPECT_EQ (z.view.viewStart, 200000);
    EXPECT_TRUE (z.view.userScrolled);

    z.view.setPlayhead (295000, true);  // back in the lanes: follow resumes at once
    EXPECT_FALSE (z.view.userScrolled);
    EXPECT_EQ (z.view.viewStart, 245000);
}

TEST (TimelineZoom, hidingTheTrackInfoRefitsOnlyAFittedView)
{
    Zoom z;
    z.view.zoomToFit();
    z.view.setTrackInfoShown (false);
    EXPECT_EQ (z.view.headerWidth, 18);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, 480000.0 / 1140);
    EXPECT_EQ (z.view.getChildComponent (0)->getX(), 18);

    z.view.setTrackInfoShown (true);
    EXPECT_EQ (z.view.headerWidth, 168);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, z.fit);

    z.at (100, 5000);
    z.view.setTrackInfoShown (false);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, 100);
    EXPECT_EQ (z.view.viewStart, 5000);
}
