#include "TimelineTestKit.h"
#include "tests/support/Clips.h"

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

// The tools dock lies over the lanes' right part. Fits, follow, scrolling into view (End) and the
// scroll bar used to measure with the whole width, so the end of the show lay under the dock.
TEST (TimelineZoom, regressionFitFollowAndScrollingUseThePartTheDockLeaves)
{
    Zoom z;  // 1000 px of lanes from x 168; the dock covers the right 400 (x 768 on)
    z.view.zoomToFit();
    z.view.setCoveredWidth (400);
    EXPECT_EQ (z.view.visibleLanesWidth(), 600);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, 480000.0 / 590) << "a fitted view is fitted again";
    EXPECT_LE (z.view.sampleToX (z.view.contentLength()), 768 - 10);
    EXPECT_FALSE (z.view.isZoomedIn());
    EXPECT_EQ (z.view.getChildComponent (0)->getBounds(), juce::Rectangle<int> (168, 292, 600, 8));

    // Scrolling into view: past x 748 is too far right; the position goes a quarter in.
    z.at (100, 0);
    z.view.ensureVisible (57000);
    EXPECT_EQ (z.view.viewStart, 0);
    z.view.ensureVisible (60000);
    EXPECT_EQ (z.view.viewStart, 60000 - 600 * 0.25 * 100);

    // The end of the content can be scrolled to the uncovered part's right edge, and a bit past.
    z.at (100, 1e9);
    z.view.updateScrollBar();
    EXPECT_DOUBLE_EQ (z.view.viewStart, 480000 + 0.05 * 60000 - 60000);

    // Follow pages when the playhead passes the middle of what shows.
    z.at (100, 0);
    z.view.setPlayhead (29000, true);
    EXPECT_EQ (z.view.viewStart, 0);
    z.view.setPlayhead (31000, true);
    EXPECT_EQ (z.view.viewStart, 1000);

    // Closing the dock gives a fitted view the whole width again; a zoomed-in one keeps its zoom.
    z.view.zoomToFit();
    z.view.setCoveredWidth (0);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, z.fit);
    z.at (100, 5000);
    z.view.setCoveredWidth (300);
    EXPECT_DOUBLE_EQ (z.view.samplesPerPixel, 100);
    EXPECT_EQ (z.view.viewStart, 5000);
}

// Zoom to Fit with every line of the Timed view left out used to zoom to the closest zoom (about
// 0.17 s across), and the view stayed there when the lines came back.
TEST (TimelineZoom, regressionFitWithNothingToShowKeepsTheZoom)
{
    Session session;
    session.tracks.push_back (makeTrack ("anna", 480000));
    session.edit.syncs = { {} };
    session.edit.clips = { test::makeClip (0, 10000, 10000, 200000, 200000, 1) };
    TimedLayout layout;
    layout.starts = { 10000 };
    layout.length = 480000;
    TimelineView view;
    test::show (view, session, &layout, 1168, 300);
    view.zoomToFit();
    const double fit = view.samplesPerPixel;
    EXPECT_DOUBLE_EQ (fit, 480000.0 / 990);

    session.edit.clips[0].struck = true;
    layout.starts = { -1 };
    layout.length = 0;
    view.setSession (&session, &layout);
    view.viewStart = 0;
    view.zoomToFit();
    EXPECT_DOUBLE_EQ (view.samplesPerPixel, fit);

    // The lines back (an undo): the view still shows them all.
    session.edit.clips[0].struck = false;
    layout.starts = { 10000 };
    layout.length = 480000;
    view.setSession (&session, &layout);
    EXPECT_FALSE (view.isZoomedIn());
}
