#include "TimelineTestKit.h"
#include "tests/support/Clips.h"
#include "tests/support/ui/Pictures.h"

#include "timeline/Overview.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace vl;
using vl::test::closeColours;
using vl::test::makeClip;
using vl::test::makeTrack;
using vl::test::over;
namespace palette = vl::ui::palette;

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour anna { 0xff4aa3ff };

// A 1200 px window: the strip (60 px high) above a 400 px timeline. The session lasts 1,030,000
// samples, so the strip's 1030 px of lanes from x 168 show 1000 samples a pixel.
//   clip 0, track 0: audio 100000..200000 (x 268..368), a square wave of +-0.5 in its first half;
//   clip 1, track 1: left out;  clip 2, track 1: not placed.
struct Strip
{
    explicit Strip (int stripHeight = 60)
    {
        std::vector<float> samples (1030000);
        for (int64_t i = 100000; i < 150000; ++i)
            samples[(size_t) i] = (i & 1) != 0 ? 0.5f : -0.5f;
        session.tracks.push_back (makeTrack ("anna", std::move (samples)));
        session.tracks.push_back (makeTrack ("ben", 1030000));
        for (auto& t : session.tracks)
            test::computePeaks (t);
        session.edit.syncs = { {}, {} };
        session.edit.clips = { makeClip (0, 100000, 100000, 200000, 200000, 1),
                               makeClip (1, 400000, 400000, 500000, 500000, 2),
                               makeClip (1, 600000, 600000, 700000, 700000, 3) };
        session.edit.clips[1].struck = true;
        layout.starts = { 100000, 400000, -1 };
        layout.length = 1030000;

        window.addAndMakeVisible (overview);
        window.addAndMakeVisible (view);
        window.setSize (1200, stripHeight + 400);
        overview.setBounds (0, 0, 1200, stripHeight);
        overview.height = stripHeight;
        view.setBounds (0, stripHeight, 1200, 400);
        view.setSession (&session, &layout);
        at (100.0, 500000.0);
    }

    void at (double samplesPerPixel, double viewStart)
    {
        view.samplesPerPixel = samplesPerPixel;
        view.viewStart = viewStart;
        view.userScrolled = false;
    }

    double rightEnd() const { return view.viewStart + view.samplesPerPixel * 1032; }

    juce::MouseEvent event (juce::Point<int> at, juce::Point<int> pressedAt, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &overview, &overview, now,
                 pressedAt.toFloat(), now, clicks, false };
    }

    /** A press at from, a drag to `to` and the release there. */
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        const auto button = juce::ModifierKeys::leftButtonModifier;
        overview.mouseDown (event (from, from, button));
        overview.mouseDrag (event (to, from, button));
        overview.mouseUp (event (to, from));
    }

    Session session;
    TimedLayout layout;
    juce::Component window;
    TimelineView view;
    Overview overview { view };
};
} // namespace

TEST (Overview, boxMarksWhatTheTimelineShows)
{
    struct Case
    {
        double samplesPerPixel, viewStart;
        float x, width;
    };
    const Case cases[] = {
        { 100, 500000, 668.0f, 103.2f },
        { 4, 500000, 668.0f - 0.936f, 6.0f },  // at least 6 px, centred where it belongs
        { 4, 0, 168.0f, 6.0f },                // and kept inside the strip
        { 4, 1029000, 1192.0f, 6.0f },
    };
    for (const auto& c : cases)
    {
        Strip s;
        s.at (c.samplesPerPixel, c.viewStart);
        const auto box = s.overview.boxBounds();
        EXPECT_NEAR (box.getX(), c.x, 1e-3) << c.samplesPerPixel << ", " << c.viewStart;
        EXPECT_NEAR (box.getWidth(), c.width, 1e-3);
        EXPECT_EQ (box.getY(), 0.5f);
        EXPECT_EQ (box.getHeight(), 58.0f);
    }

    // A view wider than the session spans itself: the strip's total is never less.
    Strip s;
    s.at (2000, 0);
    EXPECT_EQ (s.overview.totalSamples(), 2000.0 * 1032);
}

// The strip runs under the tools dock too: it used to spread the show over its whole width, so its
// end lay under the dock.
TEST (Overview, regressionTheShowFitsThePartTheDockLeaves)
{
    Strip s;
    s.view.setCoveredWidth (400);  // 630 px of strip lanes from x 168
    s.at (100, 500000);
    const auto box = s.overview.boxBounds();
    EXPECT_NEAR (box.getX(), 168 + 500000.0 / 1030000 * 630, 1e-3);
    EXPECT_NEAR (box.getWidth(), 632 * 100.0 / 1030000 * 630, 1e-3);

    // A range asked of the strip fills what shows of the lanes.
    s.overview.showRange (200000, 63200);
    EXPECT_DOUBLE_EQ (s.view.samplesPerPixel, 100);
    EXPECT_TRUE (s.overview.refreshIfViewChanged());
    EXPECT_EQ (s.overview.drawnCoveredWidth, 400);
}

TEST (Overview, showRangeKeepsTheZoomLimits)
{
    Strip s;
    const double fit = 1030000.0 / 1022;
    s.overview.showRange (-500, 1.0e9);
    EXPECT_DOUBLE_EQ (s.view.samplesPerPixel, fit);
    EXPECT_EQ (s.view.viewStart, 0.0);
    EXPECT_TRUE (s.view.userScrolled);

    s.overview.showRange (300000, 100);
    EXPECT_EQ (s.view.samplesPerPixel, 4.0);
    EXPECT_EQ (s.view.viewStart, 300000.0);

    s.overview.showSeconds (2.0, 4.0);  // 96000 samples over 1032 px
    EXPECT_DOUBLE_EQ (s.view.samplesPerPixel, 96000.0 / 1032);
    EXPECT_EQ (s.view.viewStart, 96000.0);
}

TEST (Overview, draggingTheBoxAndItsEnds)
{
    {
        // A press outside the box centres it there; the drag goes on from that place.
        Strip s;
        const auto button = juce::ModifierKeys::leftButtonModifier;
        s.overview.mouseDown (s.event ({ 300, 20 }, { 300, 20 }, button));
        EXPECT_DOUBLE_EQ (s.view.viewStart, 132000.0 - 51600.0);
        s.overview.mouseDrag (s.event ({ 350, 20 }, { 300, 20 }, button));
        EXPECT_DOUBLE_EQ (s.view.viewStart, 130400.0);
        EXPECT_EQ (s.view.samplesPerPixel, 100.0);
        EXPECT_TRUE (s.view.userScrolled);
    }
    {
        // The right end moves; the left stays.
        Strip s;
        s.drag ({ 771, 20 }, { 871, 20 });
        EXPECT_EQ (s.view.viewStart, 500000.0);
        EXPECT_DOUBLE_EQ (s.rightEnd(), 703200.0);
    }
}

TEST (Overview, draggingTheLeftEndKeepsTheRightEndWhereItIs)
{
    // The left end used to take the zoom limits and the session's start out on the right end: past
    // the strip's start the box grew to the right, and at the smallest span it crept 8 samples right.
    for (const int to : { 100, 600, 800 })
    {
        Strip s;
        s.drag ({ 668, 20 }, { to, 20 });
        EXPECT_NEAR (s.rightEnd(), 603200.0, 1e-6) << "to " << to;
        EXPECT_GE (s.view.samplesPerPixel, 4.0);
    }

    Strip s;
    s.drag ({ 668, 20 }, { 100, 20 });
    EXPECT_EQ (s.view.viewStart, 0.0);
}

TEST (Overview, resizingFromTheBottomEdge)
{
    struct Case
    {
        int dragBy, height;
    };
    for (const auto& c : { Case { 500, 240 }, Case { -100, 22 }, Case { 10, 70 } })
    {
        Strip s;
        std::vector<std::pair<int, bool>> calls;
        s.overview.onHeightChanged = [&calls] (int h, bool final) { calls.emplace_back (h, final); };
        s.drag ({ 500, 57 }, { 500, 57 + c.dragBy });
        EXPECT_EQ (s.overview.height, c.height);
        EXPECT_EQ (calls, (std::vector<std::pair<int, bool>> { { c.height, false }, { c.height, true } }));
        EXPECT_EQ (s.view.viewStart, 500000.0);  // the view stays
    }

    // A double-click on the edge resets the height; above it the view fits the session.
    Strip s;
    std::vector<std::pair<int, bool>> calls;
    s.overview.onHeightChanged = [&calls] (int h, bool final) { calls.emplace_back (h, final); };
    s.overview.mouseDoubleClick (s.event ({ 500, 58 }, { 500, 58 }, {}, 2));
    EXPECT_EQ (s.overview.height, 22);
    EXPECT_EQ (calls, (std::vector<std::pair<int, bool>> { { 22, true } }));
    s.overview.mouseDoubleClick (s.event ({ 500, 20 }, { 500, 20 }, {}, 2));
    EXPECT_EQ (s.view.viewStart, 0.0);
    EXPECT_DOUBLE_EQ (s.view.samplesPerPixel, 1030000.0 / 1022);

    s.overview.setHeight (1000, true);
    EXPECT_EQ (s.overview.height, 240);
}

TEST (Overview, wheelScrollsAndZoomsTheView)
{
    Strip s;
    const auto wheel = [&s] (float dx, float dy, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details { dx, dy, false, false, false };
        s.overview.mouseWheelMove (s.event ({ 668, 20 }, { 668, 20 }, mods), details);
    };

    wheel (0.0f, 0.0f);  // used to zoom out
    EXPECT_EQ (s.view.samplesPerPixel, 100.0);
    EXPECT_FALSE (s.view.userScrolled);

    wheel (0.0f, 0.5f, juce::ModifierKeys::shiftModifier);
    EXPECT_DOUBLE_EQ (s.view.viewStart, 500000.0 - 0.5 * 400 * 100);
    EXPECT_TRUE (s.view.userScrolled);
    wheel (-0.25f, 0.1f);  // mostly sideways
    EXPECT_DOUBLE_EQ (s.view.viewStart, 480000.0 + 0.25 * 400 * 100);

    // Up zooms in around the pointer's x, taken in the view's coordinates.
    const auto under = s.view.xToSample (668);
    wheel (0.0f, 0.2f);
    EXPECT_DOUBLE_EQ (s.view.samplesPerPixel, 80.0);
    EXPECT_EQ (s.view.xToSample (668), under);
}

TEST (Overview, withoutTracksOnlyItsBackground)
{
    Strip s;
    Session empty;
    s.view.setSession (&empty, nullptr);
    const auto image = test::paintComponent (s.overview, juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (500, 20), black);
    EXPECT_EQ (image.getPixelAt (500, 59), palette::line);

    s.at (100, 500000);
    s.drag ({ 300, 20 }, { 400, 20 });
    EXPECT_EQ (s.view.viewStart, 500000.0);
    s.overview.mouseDoubleClick (s.event ({ 500, 20 }, { 500, 20 }, {}, 2));
    EXPECT_EQ (s.view.viewStart, 0.0);
}

TEST (Overview, paintsLinesPlayheadAndBox)
{
    {
        // 22 px: lanes under 14 px show every placed, kept line as a solid block.
        Strip s (22);
        s.view.playhead = 332000;  // x 500
        const auto image = test::paintComponent (s.overview, palette::bg);
        EXPECT_TRUE (closeColours (image.getPixelAt (300, 5), over (black, anna.withAlpha ((juce::uint8) 0xd9))));
        EXPECT_EQ (image.getPixelAt (600, 14), black);  // left out
        EXPECT_EQ (image.getPixelAt (800, 14), black);  // not placed
        EXPECT_TRUE (closeColours (image.getPixelAt (500, 10), over (black, palette::text.withAlpha ((juce::uint8) 0xcc))));
        EXPECT_EQ (image.getPixelAt (668, 10), juce::Colour (0xffc5cacf));  // the box's left edge
        EXPECT_EQ (image.getPixelAt (700, 21), palette::line);
    }
    {
        // 100 px: lanes of 47.5 px show the waveform, scaled to the track's loudest block.
        Strip s (100);
        const auto image = test::paintComponent (s.overview, palette::bg);
        const float u = 47.5f, h = u - 1, centre = 2 + h / 2;
        EXPECT_EQ (image.getPixelAt (300, (int) centre), anna);
        EXPECT_EQ (image.getPixelAt (300, (int) (centre - h / 2 + 3)), anna);       // +0.5 reaches the top
        EXPECT_TRUE (closeColours (image.getPixelAt (350, (int) (centre - 10)),     // the silent half
                                   over (black, anna.withAlpha ((juce::uint8) 0x38))));
    }
}

TEST (Overview, ownerRepaintsOnlyAfterAChange)
{
    Strip s;
    EXPECT_TRUE (s.overview.refreshIfViewChanged());
    EXPECT_EQ (s.overview.drawnViewStart, 500000.0);
    EXPECT_EQ (s.overview.drawnContentLength, 1030000);
    EXPECT_FALSE (s.overview.refreshIfViewChanged());
    s.view.playhead = 1000;
    EXPECT_TRUE (s.overview.refreshIfViewChanged());
    EXPECT_EQ (s.overview.drawnPlayhead, 1000);
    s.view.setTrackInfoShown (false);
    EXPECT_TRUE (s.overview.refreshIfViewChanged());
    EXPECT_EQ (s.overview.drawnHeaderWidth, 18);
}
