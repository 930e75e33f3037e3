#include "TimelineTestKit.h"
#include "tests/support/Clips.h"
#include "tests/support/ui/Pictures.h"

#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vl
{
/** Poses the hover and drag states that the view's own mouse handlers set. */
struct TimelineViewProbe
{
    static void hover (TimelineView& v, int clip, TimelineView::ClipPart part, int mouseX)
    {
        v.hoveredClip = clip;
        v.hoveredPart = part;
        v.lastMouseX = mouseX;
    }

    static void drag (TimelineView& v, TimelineView::DragMode mode, int clip = -1, int track = -1, int markerId = -1)
    {
        v.dragMode = mode;
        v.dragClipId = clip >= 0 ? v.session->edit.clips[(size_t) clip].id : -1;
        v.dragTrack = track;
        v.dragMarkerId = markerId;
    }

    static void trimInCrossfade (TimelineView& v, int track)
    {
        v.trimInCrossfade = true;
        drag (v, TimelineView::DragMode::trimStart, -1, track);
    }

    /** The view painted with every clip drawn shape by shape, as wide clips are. */
    static juce::Image paintShapeByShape (TimelineView& v)
    {
        juce::Image image (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (ui::palette::bg);
        for (int t = 0; t < (int) v.session->tracks.size(); ++t)
        {
            const auto bounds = v.laneBounds (t);
            const juce::Rectangle<int> lane (v.headerWidth, bounds.getY(), v.getWidth() - v.headerWidth, bounds.getHeight());
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (lane);
            v.paintTempoGrid (g, lane);
            if (! v.timedView)
                v.paintBleedRegions (g, t, lane);
            for (int i = 0; i < (int) v.session->edit.clips.size(); ++i)
                if (v.session->edit.clips[(size_t) i].track == t)
                    v.paintClip (g, i, lane);
            if (v.timedView)
                v.paintCrossfades (g, t, lane);
        }
        return image;
    }
};
} // namespace vl

using namespace vl;
using vl::test::closeColours;
using vl::test::makeClip;
using vl::test::makeTrack;
using vl::test::over;
using Part = TimelineView::ClipPart;
namespace palette = vl::ui::palette;

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour anna { 0xff4aa3ff };  // the default colours of tracks 0 and 1
const juce::Colour ben { 0xff9566d6 };

/** A square wave of +-0.5 over [from, to), silence elsewhere. */
std::vector<float> square (int64_t length, int64_t from, int64_t to)
{
    std::vector<float> samples ((size_t) length);
    for (auto i = from; i < to; ++i)
        samples[(size_t) i] = (i & 1) != 0 ? 0.5f : -0.5f;
    return samples;
}

// A 1168 x 446 view at 100 samples a pixel from position 0, so x = 168 + position / 100. Two 200 px
// lanes: track 0 (anna) y 46..245, track 1 (ben) y 246..445; wave areas y 62..243 and 262..443.
//   clip 0, track 0: audio x 268..568 (line from 288), a square wave of +-0.5;
//   clip 1, track 0: audio x 968..1168, silent;
//   clip 2, track 1: audio x 368..768, a constant +0.5;
//   clip 3, track 1: left out; its mark stands at x 1108 in the Original view.
// Lane 0 is empty at x 568..968 and lane 1 right of 768.
struct PaintScene
{
    PaintScene()
    {
        session.tracks.push_back (makeTrack ("anna", square (200000, 10000, 40000)));
        std::vector<float> constant (100000);
        std::fill (constant.begin() + 20000, constant.begin() + 60000, 0.5f);
        session.tracks.push_back (makeTrack ("ben", std::move (constant)));
        for (auto& t : session.tracks)
            test::computePeaks (t);
        session.edit.syncs = { {}, {} };

        auto& clips = session.edit.clips;
        clips.push_back (makeClip (0, 10000, 12000, 38000, 40000, 1));
        clips.push_back (makeClip (0, 50000, 50000, 70000, 70000, 2));
        clips.push_back (makeClip (1, 20000, 20000, 60000, 60000, 3));
        clips.push_back (makeClip (1, 94000, 94000, 95000, 95000, 4));
        clips.back().struck = true;
        layout.starts = { 12000, 80000, 20000, -1 };
        layout.length = 100000;

        test::show (view, session, &layout, 1168, 446);
        view.samplesPerPixel = 100.0;
        view.viewStart = 0.0;
        view.waveformInDb = false;
        view.currentTrack = -1;
    }

    juce::Image paint() { return test::paintComponent (view, palette::bg); }

    void showOriginal()
    {
        view.setTimedView (false);
        view.samplesPerPixel = 100.0;
        view.viewStart = 0.0;
    }

    Session session;
    TimedLayout layout;
    TimelineView view;
};

int brightness (juce::Colour c)
{
    return std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
}

/** The rows of column x, from y0 to y1, that differ from the colour at `reference`. */
int litRows (const juce::Image& image, int x, int y0, int y1, juce::Point<int> reference)
{
    const auto base = image.getPixelAt (reference.x, reference.y);
    int rows = 0;
    for (int y = y0; y <= y1; ++y)
        rows += image.getPixelAt (x, y) != base ? 1 : 0;
    return rows;
}
} // namespace

//==============================================================================
TEST (TimelinePaint, withoutTracksOnlyTheBackground)
{
    TimelineView view;
    view.setSize (400, 200);
    EXPECT_TRUE (test::isBlank (test::paintComponent (view, juce::Colours::red)));
    EXPECT_EQ (test::paintComponent (view, juce::Colours::red).getPixelAt (10, 10), black);

    Session empty;
    test::show (view, empty, nullptr, 400, 200);
    EXPECT_EQ (test::paintComponent (view, juce::Colours::red).getPixelAt (200, 100), black);
}

TEST (TimelinePaint, bandsSeparatorsAndRulerTicks)
{
    PaintScene s;
    const auto image = s.paint();

    EXPECT_EQ (image.getPixelAt (700, 26), palette::line);        // under the ruler
    EXPECT_EQ (image.getPixelAt (700, 45), palette::line);        // under the strip
    EXPECT_EQ (image.getPixelAt (700, 35), juce::Colour (0xff0b0d0e));  // the strip
    EXPECT_EQ (image.getPixelAt (167, 300), palette::line);       // right of the headers
    EXPECT_EQ (image.getPixelAt (700, 245), palette::line);       // between the lanes
    EXPECT_EQ (image.getPixelAt (900, 445), black);               // none under the last lane
    EXPECT_EQ (image.getPixelAt (700, 150), black);               // empty lane

    // At 100 samples a pixel the step is 0.25 s (120 px): a major tick at x 288 and minor ones
    // every 30 px, below the labels.
    EXPECT_EQ (image.getPixelAt (288, 19), palette::outline);
    EXPECT_EQ (image.getPixelAt (318, 23), palette::outline);
    EXPECT_EQ (image.getPixelAt (318, 21), black);
    EXPECT_EQ (image.getPixelAt (300, 23), black);
}

TEST (TimelinePaint, overlaysAcrossTheLanes)
{
    PaintScene s;
    s.session.edit.markers.push_back ({ 9, "cue", -1, 0, 79000 });  // x 958
    s.view.setPlayhead (75000, false);                                 // x 918
    s.view.setLoop (62000, 70000, true);                               // x 788 .. 868
    s.view.selectionStart = 90000;                                     // x 1068 .. 1118, lane 1
    s.view.selectionEnd = 95000;
    s.view.selectionFirstLane = s.view.selectionLastLane = 1;
    const auto image = s.paint();

    for (int y : { 150, 300 })
    {
        EXPECT_EQ (image.getPixelAt (918, y), palette::text) << y;
        EXPECT_TRUE (closeColours (image.getPixelAt (958, y), over (black, palette::orange.withAlpha ((juce::uint8) 0xb2))));
        EXPECT_TRUE (closeColours (image.getPixelAt (830, y), over (black, palette::accent.withAlpha ((juce::uint8) 0x12))));
    }
    EXPECT_EQ (image.getPixelAt (918, 20), palette::text);        // the playhead's head
    EXPECT_EQ (image.getPixelAt (958, 44), palette::orange);      // the marker's tick in the strip
    EXPECT_EQ (image.getPixelAt (900, 150), black);               // outside the loop

    const auto selected = over (black, palette::text.withAlpha ((juce::uint8) 0x29));
    EXPECT_TRUE (closeColours (image.getPixelAt (1090, 300), selected));
    EXPECT_TRUE (closeColours (image.getPixelAt (1090, 246), selected));
    EXPECT_EQ (image.getPixelAt (1090, 245), palette::line);      // lane 0 is not selected
    EXPECT_TRUE (closeColours (image.getPixelAt (1068, 300), over (selected, palette::text.withAlpha ((juce::uint8) 0x99))));
    EXPECT_TRUE (closeColours (image.getPixelAt (1117, 300), over (selected, palette::text.withAlpha ((juce::uint8) 0x99))));
}

TEST (TimelinePaint, playheadOnlyInsideTheLanes)
{
    struct Case
    {
        int64_t position;
        int column;
        bool drawn;
    };
    const Case cases[] = { { 0, 168, true }, { 99999, 1167, true }, { 100000, 1167, false }, { -100, 167, false } };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.view.playhead = c.position;
        const auto image = s.paint();
        EXPECT_EQ (image.getPixelAt (c.column, 380) == palette::text, c.drawn) << c.position;
    }
}

//==============================================================================
TEST (TimelinePaint, clipBodiesTopBarsAndLineSpans)
{
    struct Case
    {
        bool selected, hovered;
        float bodyAlpha, topBarBlend;
    };
    const Case cases[] = { { false, false, 0.11f, 0.28f }, { false, true, 0.18f, 0.42f }, { true, true, 0.30f, 0.55f } };
    for (const auto& c : cases)
    {
        PaintScene s;
        if (c.selected)
            s.view.selectedClipIds = { 1 };
        if (c.hovered)
            TimelineViewProbe::hover (s.view, 0, Part::topBar, 300);
        const auto image = s.paint();
        SCOPED_TRACE (testing::Message() << "selected " << c.selected << ", hovered " << c.hovered);

        EXPECT_EQ (image.getPixelAt (300, 53), black.interpolatedWith (anna, c.topBarBlend));
        // Rows 60 and 61 lie between the top bar and the waveform: the audio before the line
        // shows the body alone, the line adds its own tint.
        const auto body = over (black, anna.withAlpha (c.bodyAlpha));
        EXPECT_TRUE (closeColours (image.getPixelAt (278, 61), body));
        EXPECT_TRUE (closeColours (image.getPixelAt (300, 61), over (body, anna.withAlpha (0.06f))));
        EXPECT_EQ (image.getPixelAt (265, 61), black);  // left of the clip
    }

    // A left-out clip is not drawn in its lane, even where its layout places it.
    PaintScene s;
    s.layout.starts[3] = 94000;
    s.view.setSession (&s.session, &s.layout);
    EXPECT_EQ (s.paint().getPixelAt (1108, 300), black);
}

TEST (TimelinePaint, waveformHeightFollowsScaleGainAndView)
{
    // Clip 2 holds a constant +0.5: each column reaches from the centre line (y 353) up by
    // 0.46 x 182 x scale(0.5) and never below it.
    struct Case
    {
        bool inDb, timed;
        float gainDb;
        double reach;  // fraction of the half height
    };
    const Case cases[] = {
        { false, true, 0.0f, std::sqrt (0.5) },
        { true, true, 0.0f, (20 * std::log10 (0.5) + 66) / 66 },  // mostly silent track: floor -66 dB
        { false, true, -6.0206f, 0.5 },                             // half the level in the Timed view
        { false, false, -6.0206f, std::sqrt (0.5) },                // no gain in the Original view
    };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.session.edit.clips[2].gainDb = c.gainDb;
        s.view.waveformInDb = c.inDb;
        if (! c.timed)
            s.showOriginal();
        const auto image = s.paint();
        SCOPED_TRACE (testing::Message() << "dB " << c.inDb << ", timed " << c.timed << ", gain " << c.gainDb);

        const double top = 353.0 - c.reach * 0.46 * 182;
        EXPECT_NEAR (litRows (image, 500, 262, 352, { 500, 261 }), 353 - top, 1.5);
        EXPECT_EQ (litRows (image, 500, 355, 440, { 500, 261 }), 0);
    }

    // The square wave of clip 0 reaches as far down as up.
    PaintScene s;
    const auto image = s.paint();
    const int up = litRows (image, 400, 62, 152, { 400, 61 }), down = litRows (image, 400, 154, 243, { 400, 61 });
    EXPECT_NEAR (up, std::sqrt (0.5) * 0.46 * 182, 1.5);
    EXPECT_NEAR (down, up, 1.0);
}

TEST (TimelinePaint, fadesShadeWhatTheyTakeAway)
{
    PaintScene plain;
    const auto before = plain.paint();

    PaintScene s;
    s.session.edit.clips[0].fadeIn = 6000;  // 60 px
    const auto faded = s.paint();
    // Near the start, above the curve, darker than without the fade; beyond the fade the same.
    EXPECT_LT (brightness (faded.getPixelAt (272, 70)), brightness (before.getPixelAt (272, 70)));
    EXPECT_EQ (faded.getPixelAt (400, 100), before.getPixelAt (400, 100));

    // The rules' fade shows on every clip in the Timed view, and on none in the Original view.
    PaintScene rules;
    rules.session.edit.rules.fade = 0.1f;  // 48 px
    EXPECT_LT (brightness (rules.paint().getPixelAt (272, 70)), brightness (before.getPixelAt (272, 70)));
    rules.showOriginal();
    plain.showOriginal();
    EXPECT_EQ (rules.paint().getPixelAt (272, 70), plain.paint().getPixelAt (272, 70));
}

TEST (TimelinePaint, handlesOfTheHoveredSide)
{
    // Clip 1 (x 968..1168) is silent, so what lies under its handles is its body.
    struct Case
    {
        int mouseX;
        Part part;
        bool left, right, leftActive;
    };
    const Case cases[] = {
        { 1000, Part::body, true, false, false },         // left half: the fade-in side
        { 1100, Part::body, false, true, false },         // right half: the fade-out side
        { 1100, Part::fadeInSquare, true, false, true },  // the part decides over the pointer
    };
    for (const auto& c : cases)
    {
        PaintScene s;
        TimelineViewProbe::hover (s.view, 1, c.part, c.mouseX);
        const auto image = s.paint();
        const auto body = image.getPixelAt (1068, 100);
        SCOPED_TRACE (c.mouseX);

        // Fade squares 5 px inside the edges (no fade) under the top bar, trim squares at the bottom.
        const auto idle = over (body, palette::text.withAlpha ((juce::uint8) 0xb2));
        const auto expectSquare = [&] (juce::Point<int> p, bool shown, bool active)
        {
            if (! shown)
                return closeColours (image.getPixelAt (p.x, p.y), body);
            return closeColours (image.getPixelAt (p.x, p.y), active ? palette::text : idle);
        };
        EXPECT_TRUE (expectSquare ({ 973, 66 }, c.left, c.leftActive));
        EXPECT_TRUE (expectSquare ({ 973, 240 }, c.left, false));
        EXPECT_TRUE (expectSquare ({ 1163, 66 }, c.right, false));
        EXPECT_TRUE (expectSquare ({ 1163, 240 }, c.right, false));
    }

    // Not hovered: no handles.
    PaintScene s;
    const auto image = s.paint();
    EXPECT_TRUE (closeColours (image.getPixelAt (973, 66), image.getPixelAt (1068, 100)));
}

TEST (TimelinePaint, fadeCurveHandleNeedsTwelvePixels)
{
    for (auto [fadeIn, shown] : { std::pair<int64_t, bool> { 1100, false }, { 1200, true } })
    {
        PaintScene s;
        s.session.edit.clips[1].fadeIn = fadeIn;
        TimelineViewProbe::hover (s.view, 1, Part::body, 1000);
        const auto image = s.paint();
        const auto bounds = s.view.clipBounds (1, s.view.laneBounds (0));
        const auto p = s.view.fadeCurveHandle (bounds, fadeIn, 0.0f, 0.5f, false).roundToInt();
        // Right of the steep curve and below the centre line, inside the circle.
        EXPECT_EQ (brightness (image.getPixelAt (p.x + 2, p.y + 2)) > 150, shown) << fadeIn;
    }
}

TEST (TimelinePaint, narrowClipsAreComposedColumnByColumn)
{
    // At 5000 samples a pixel clip 0 covers x 170..176, its line 170.4..175.6: composed, not drawn
    // shape by shape, with the body, line tint, top bar, outline and waveform a wide clip has.
    for (bool selected : { false, true })
    {
        PaintScene s;
        s.view.samplesPerPixel = 5000.0;
        if (selected)
            s.view.selectedClipIds = { 1 };
        const auto image = s.paint();
        SCOPED_TRACE (selected);
        const float body = selected ? 0.30f : 0.11f;
        const auto combined = [] (float a, float b) { return 1.0f - (1.0f - a) * (1.0f - b); };

        EXPECT_TRUE (closeColours (image.getPixelAt (173, 53), black.interpolatedWith (anna, selected ? 0.55f : 0.28f)));
        EXPECT_TRUE (closeColours (image.getPixelAt (173, 61), over (black, anna.withAlpha (combined (body, 0.06f)))));
        const int up = litRows (image, 173, 62, 152, { 173, 61 });
        EXPECT_NEAR (up, std::sqrt (0.5) * 0.46 * 182, 1.5);
        // The outline down the right edge: white and 1.6 px wide when selected, reaching a third
        // of a pixel past the clip.
        EXPECT_EQ (image.getPixelAt (175, 100) == palette::text, selected);
        EXPECT_EQ (image.getPixelAt (176, 100) == black, ! selected);
    }
}

// Clips narrower than 10 px used to be drawn by a column shortcut: no fade curves, no rounded
// corners or selected outline, and under the Original view's bleed regions rather than over them.
TEST (TimelinePaint, regressionNarrowClipsHaveTheirFadesOutlineAndPlace)
{
    // At 3750 samples a pixel clip 0 is 8 px wide (x 170.67..178.67).
    const auto narrow = [] (int64_t fadeIn, bool selected)
    {
        auto s = std::make_unique<PaintScene>();
        s->session.edit.clips[0].fadeIn = fadeIn;
        s->view.samplesPerPixel = 3750.0;
        if (selected)
            s->view.selectedClipIds = { 1 };
        return s;
    };
    const auto plain = narrow (0, false)->paint();
    const auto faded = narrow (15000, false)->paint();
    int differing = 0;
    for (int x = 168; x < 184; ++x)
        for (int y = 46; y < 245; ++y)
            differing += faded.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 200) << "the fade's shading and curve";
    EXPECT_LT (brightness (faded.getPixelAt (172, 70)), brightness (plain.getPixelAt (172, 70)));

    // The selected outline down the left edge, white where the rounded corner has ended.
    const auto selected = narrow (0, true)->paint();
    EXPECT_TRUE (closeColours (selected.getPixelAt (171, 120), palette::text, 8));
    EXPECT_NE (plain.getPixelAt (171, 120), palette::text);
    EXPECT_NE (selected.getPixelAt (171, 46), palette::text) << "the corner is rounded";

    // Original view: a bleed region of track 0 under clip 0. The clip's opaque top bar covers the
    // bleed's tint; beside the clip the tint shows.
    auto s = narrow (0, false);
    s->showOriginal();
    s->view.samplesPerPixel = 3750.0;
    s->session.tracks[0].bleedRegions = { { 3000, 60000 } };
    s->view.setSession (&s->session, nullptr);
    s->view.setTimedView (false);
    const auto image = s->paint();
    const auto topBar = black.interpolatedWith (anna, 0.28f);
    EXPECT_TRUE (closeColours (image.getPixelAt (174, 53), topBar));
    EXPECT_NE (image.getPixelAt (182, 53), black) << "the bleed's tint beside the clip";
}

// The composer draws what the shapes drawn one by one draw, up to antialiasing.
TEST (TimelinePaint, composedNarrowClipsMatchTheirShapes)
{
    PaintScene s;
    auto& clips = s.session.edit.clips;
    clips[0].fadeIn = 15000;
    clips[0].fadeOut = 9000;
    clips[0].fadeInCurve = 0.4f;
    clips[2].fadeOut = 12000;
    clips[2].gainDb = -3.0f;
    clips.push_back (makeClip (0, 60000, 60000, 90000, 90000, 5));  // a crossfade with clip 0
    s.layout.starts.push_back (35000);
    s.view.setSession (&s.session, &s.layout);
    s.view.selectedClipIds = { 3 };
    s.view.playhead = 5000000;  // right of the view

    for (double samplesPerPixel : { 3000.0, 6000.0 })
    {
        s.view.samplesPerPixel = samplesPerPixel;
        SCOPED_TRACE (samplesPerPixel);
        const auto composed = s.paint();
        const auto drawn = TimelineViewProbe::paintShapeByShape (s.view);
        int64_t total = 0, far = 0, pixels = 0;
        for (int y = 46; y < 445; ++y)
            for (int x = 168; x < 400 && y != 245; ++x)  // not the separator between the lanes
            {
                const auto a = composed.getPixelAt (x, y), b = drawn.getPixelAt (x, y);
                const int d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()) });
                total += d;
                far += d > 40 ? 1 : 0;
                ++pixels;
            }
        EXPECT_LT ((double) total / (double) pixels, 0.5) << far;
        EXPECT_LT (far, pixels / 2000) << (double) total / (double) pixels;
    }
}

TEST (TimelinePaint, crossfadeZones)
{
    // A clip of track 0 whose audio x 518..818 overlaps clip 0 (to 568). Shifted differently from
    // clip 0 the overlap is a crossfade, darkened under its two curves; shifted alike it is not.
    const auto scene = [] (bool differentShift)
    {
        auto s = std::make_unique<PaintScene>();
        if (differentShift)
            s->session.edit.clips.push_back (makeClip (0, 60000, 60000, 90000, 90000, 5));
        else
            s->session.edit.clips.push_back (makeClip (0, 35000, 35000, 65000, 65000, 5));
        s->layout.starts.push_back (35000);
        s->view.setSession (&s->session, &s->layout);
        return s;
    };
    auto crossfade = scene (true);
    auto continued = scene (false);
    const auto a = crossfade->paint(), b = continued->paint();
    EXPECT_TRUE (closeColours (a.getPixelAt (543, 240), over (b.getPixelAt (543, 240), black.withAlpha ((juce::uint8) 0x59))));
    EXPECT_EQ (a.getPixelAt (600, 240), b.getPixelAt (600, 240));

    // The zone's edge handles show while a trim runs on one of its edges.
    TimelineViewProbe::trimInCrossfade (crossfade->view, 0);
    const auto trimming = crossfade->paint();
    EXPECT_EQ (trimming.getPixelAt (518, 66), palette::text);
    EXPECT_EQ (trimming.getPixelAt (568, 66), palette::text);
}

TEST (TimelinePaint, warpStripOnlyOnWideClipsInWarpMode)
{
    struct Case
    {
        bool warpMode;
        double samplesPerPixel;
        bool shown;
    };
    // Clip 1 is 200 px wide at 100 samples a pixel and 10 px at 2000.
    const Case cases[] = { { true, 100, true }, { false, 100, false }, { true, 2000, false } };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.session.edit.clips[1].warp = { { 50000, 50000 }, { 60000, 62000 }, { 70000, 70000 } };
        s.view.warpMode = c.warpMode;
        s.view.samplesPerPixel = c.samplesPerPixel;
        const auto image = s.paint();
        const int x = (int) std::floor (s.view.sampleToX (80000 + 12000));  // the middle marker
        SCOPED_TRACE (testing::Message() << "warp " << c.warpMode << ", " << c.samplesPerPixel);
        EXPECT_EQ (image.getPixelAt (x, 64) == palette::amber, c.shown);
        if (c.shown)
        {
            EXPECT_TRUE (closeColours (image.getPixelAt (x, 200), over (image.getPixelAt (x - 8, 200), palette::amber.withAlpha (0.5f))));
        }
    }
}

TEST (TimelinePaint, theTakeBeingRecordedHidesTheLane)
{
    PaintScene s;
    s.showOriginal();
    const std::vector<std::pair<float, float>> live (100, { -0.5f, 0.5f });  // 25600 samples
    s.view.liveLength = 40000;
    s.view.recordingPeaks = [&live] (int track) { return track == 1 ? &live : nullptr; };
    const auto image = s.paint();

    const auto recordingArea = over (black, palette::red.withAlpha (0.1f));
    EXPECT_TRUE (closeColours (image.getPixelAt (500, 270), recordingArea));  // where clip 2's top bar was
    EXPECT_EQ (image.getPixelAt (600, 270), black);                           // beyond the take's 40000
    EXPECT_EQ (image.getPixelAt (300, 345), ben);                             // the live peaks at full alpha
    EXPECT_EQ (image.getPixelAt (300, 53), black.interpolatedWith (anna, 0.28f));  // track 0 as ever
}

TEST (TimelinePaint, gridLines)
{
    struct Case
    {
        int gridMs;
        double bpm;
        int x, y;
        int alpha;  // 0: no line
    };
    const Case cases[] = {
        { 0, 0, 648, 150, 0 },       // grid off
        { 1000, 0, 648, 150, 33 },   // every 48000 samples
        { 1000, 120, 888, 300, 33 },  // a beat
        { 1000, 120, 1128, 300, 66 }, // a bar (96000)
    };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.view.gridMs = c.gridMs;
        s.view.tempoBpm = c.bpm;
        const auto pixel = s.paint().getPixelAt (c.x, c.y);
        EXPECT_TRUE (closeColours (pixel, over (black, palette::white.withAlpha ((juce::uint8) c.alpha)), 1))
            << c.gridMs << " ms, " << c.bpm << " BPM, x " << c.x;
    }
}

TEST (TimelinePaint, bleedColourIsTheSpeakerHeard)
{
    Session session;
    for (int t = 0; t < 3; ++t)
        session.tracks.push_back (makeTrack ("t", 1000));
    session.edit.syncs = { {}, { 100 }, {} };
    session.edit.clips = { makeClip (1, 0, 200, 400, 500, 1), makeClip (2, 0, 600, 800, 900, 2) };
    session.edit.clips[1].struck = true;  // left-out lines count
    TimelineView view;
    test::show (view, session, nullptr, 800, 300);

    EXPECT_EQ (view.bleedSourceColour (0, 350), view.trackColour (1));  // track 1's line at 300..500
    EXPECT_EQ (view.bleedSourceColour (0, 700), view.trackColour (2));
    EXPECT_EQ (view.bleedSourceColour (0, 250), view.trackColour (1));  // nobody: the next track
    EXPECT_EQ (view.bleedSourceColour (2, 250), view.trackColour (0));

    session.tracks.pop_back();
    session.edit.syncs.pop_back();
    session.edit.clips.pop_back();
    view.setSession (&session, nullptr);
    EXPECT_EQ (view.bleedSourceColour (0, 350), view.trackColour (1));  // two tracks: always the other
    EXPECT_EQ (view.bleedSourceColour (1, 350), view.trackColour (0));

    session.tracks.pop_back();
    view.setSession (&session, nullptr);
    EXPECT_EQ (view.bleedSourceColour (0, 350), view.trackColour (0));  // one: its own
}

//==============================================================================
namespace
{
// Labels on a clip's top bar. One lane (y 46..245) at 100 samples a pixel in the Timed view, so
// x = 168 + timed position / 100: clip 0 (id 1) from x 268, as wide as asked; clip 1 (id 2), 100 px
// wide, stands for a better take. Both are silent, so their top bars are one colour.
struct LabelScene
{
    explicit LabelScene (int width, int64_t betterStart = 80000)
    {
        session.tracks.push_back (makeTrack ("anna", 400000));
        test::computePeaks (session.tracks[0]);
        session.edit.syncs = { {} };
        session.edit.clips = { makeClip (0, 10000, 10000, 10000 + width * 100, 10000 + width * 100, 1),
                               makeClip (0, 300000, 300000, 310000, 310000, 2) };
        layout.starts = { 10000, betterStart };
        layout.length = 400000;
        test::show (view, session, &layout, 1168, 246);
        view.samplesPerPixel = 100.0;
        view.viewStart = 0.0;
        view.currentTrack = -1;
    }

    juce::Image paint() { return test::paintComponent (view, palette::bg); }
    juce::Rectangle<float> clip() const { return view.clipBounds (0, view.laneBounds (0)); }

    void suggest (int better, bool dismissed = false)
    {
        Retake r;
        r.id = 1;
        r.better = better;
        r.dismissed = dismissed;
        session.retakes.push_back (r);
    }

    Session session;
    TimedLayout layout;
    TimelineView view;
};

/** A label expected on the top bar: its text (empty for the anchor icon) and where it starts, in
    pixels after the label row's start (the clip's x + 6). */
struct Label
{
    juce::String text;
    float offset = 0;
};

bool isOrange (juce::Colour c)
{
    return (int) c.getRed() - (int) c.getBlue() > 80;
}

/** Whether `now` is `before` with some orange laid over it: red up far more than blue. */
bool orangeOver (juce::Colour now, juce::Colour before)
{
    const int red = (int) now.getRed() - (int) before.getRed(), blue = (int) now.getBlue() - (int) before.getBlue();
    return red > 0 && red > 2 * blue;
}

/** Checks that the label row of `clip` (its rows 3 to 12, clear of the suggestion's outline) differs
    from the same picture without labels exactly where the labels are, each as wide as its text in
    the bold 10 px font (12 px for the icon) and in its colour: orange for a suggestion, else the
    text colour. */
::testing::AssertionResult labelsAre (const juce::Image& labelled, const juce::Image& plain,
                                      juce::Rectangle<float> clip, const std::vector<Label>& expected)
{
    const juce::Font font (10.0f, juce::Font::bold);
    const int top = (int) clip.getY() + 3, bottom = (int) clip.getY() + 13;
    const auto lit = [&] (int x)
    {
        for (int y = top; y < bottom; ++y)
            if (labelled.getPixelAt (x, y) != plain.getPixelAt (x, y))
                return true;
        return false;
    };

    struct Span
    {
        float from, to;
        bool orange;
    };
    std::vector<Span> spans;
    const float row = clip.getX() + 6;
    for (const auto& label : expected)
    {
        const float width = label.text.isEmpty() ? 12.0f : font.getStringWidthFloat (label.text);
        spans.push_back ({ row + label.offset, row + label.offset + width, label.text.endsWith ("?") });
    }

    for (int x = (int) clip.getX() + 5; x < (int) clip.getRight() - 5; ++x)
    {
        const bool inside = std::any_of (spans.begin(), spans.end(),
                                         [x] (const Span& s) { return x >= s.from - 2 && x < s.to + 2; });
        if (lit (x) && ! inside)
            return ::testing::AssertionFailure() << "something painted at x " << x;
    }

    for (const auto& s : spans)
    {
        int first = -1, last = -1;
        juce::Colour strongest;
        for (int x = (int) std::floor (s.from) - 2; x < (int) std::ceil (s.to) + 2; ++x)
        {
            if (! lit (x))
                continue;
            first = first < 0 ? x : first;
            last = x;
            for (int y = top; y < bottom; ++y)
                if (labelled.getPixelAt (x, y).getPerceivedBrightness() > strongest.getPerceivedBrightness())
                    strongest = labelled.getPixelAt (x, y);
        }
        if (first < 0)
            return ::testing::AssertionFailure() << "nothing painted at x " << s.from;
        if (std::abs ((float) first - s.from) > 2.5f || std::abs ((float) last + 1 - s.to) > 2.5f)
            return ::testing::AssertionFailure() << "painted from x " << first << " to " << last << ", not " << s.from
                                                 << " to " << s.to;
        if (isOrange (strongest) != s.orange || strongest.getPerceivedBrightness() < 0.5f)
            return ::testing::AssertionFailure() << "at x " << s.from << " in " << strongest.toDisplayString (false);
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (TimelinePaint, clipLabelsAlongTheTopBar)
{
    const juce::Font font (10.0f, juce::Font::bold);
    const auto pinned = [] (Clip& c) { c.pinned = c.locked = true; };
    const auto moved = [] (Clip& c) { c.locked = c.detached = true; };
    struct Case
    {
        const char* name;
        int width;
        std::function<void (LabelScene&)> setUp;
        std::vector<Label> labels;
        bool outline = false;
    };
    const Case cases[] = {
        { "an anchored clip shows the anchor", 200, [&] (LabelScene& s) { pinned (s.session.edit.clips[0]); },
          { { "", 0 } } },
        { "a line moved by hand shows MOVED", 200, [&] (LabelScene& s) { moved (s.session.edit.clips[0]); },
          { { "MOVED", 0 } } },
        { "anchored and moved: the anchor", 200,
          [&] (LabelScene& s)
          {
              pinned (s.session.edit.clips[0]);
              moved (s.session.edit.clips[0]);
          },
          { { "", 0 } } },
        { "a gain", 200, [] (LabelScene& s) { s.session.edit.clips[0].gainDb = 2.5f; }, { { "+2.5 dB", 0 } } },
        { "-0.04 dB still shows", 200, [] (LabelScene& s) { s.session.edit.clips[0].gainDb = -0.04f; },
          { { "-0.0 dB", 0 } } },
        { "the gain after the anchor", 200,
          [&] (LabelScene& s)
          {
              pinned (s.session.edit.clips[0]);
              s.session.edit.clips[0].gainDb = -6.0f;
          },
          { { "", 0 }, { "-6.0 dB", 18 } } },
        { "the gain after MOVED", 200,
          [&] (LabelScene& s)
          {
              moved (s.session.edit.clips[0]);
              s.session.edit.clips[0].gainDb = 1.0f;
          },
          { { "MOVED", 0 }, { "+1.0 dB", 44 } } },
        { "a retake suggestion", 200, [] (LabelScene& s) { s.suggest (2); }, { { "RETAKE?", 0 } }, true },
        { "a count-in suggestion", 200, [] (LabelScene& s) { s.suggest (-1); }, { { "COUNT-IN?", 0 } }, true },
        { "the suggestion after the gain", 200,
          [] (LabelScene& s)
          {
              s.session.edit.clips[0].gainDb = 3.0f;
              s.suggest (2);
          },
          { { "+3.0 dB", 0 }, { "RETAKE?", 6 + font.getStringWidthFloat ("+3.0 dB") } }, true },
        { "an answered suggestion shows nothing", 200, [] (LabelScene& s) { s.suggest (2, true); }, {} },
        // Room: the clip's width less 12; the anchor needs more than 24, the gain more than 40 of
        // what is left, the suggestion's text more than 54.
        { "no room for the anchor", 36, [&] (LabelScene& s) { pinned (s.session.edit.clips[0]); }, {} },
        { "just room for the anchor", 38, [&] (LabelScene& s) { pinned (s.session.edit.clips[0]); }, { { "", 0 } } },
        { "no room for the gain after MOVED", 96,
          [&] (LabelScene& s)
          {
              moved (s.session.edit.clips[0]);
              s.session.edit.clips[0].gainDb = 1.0f;
          },
          { { "MOVED", 0 } } },
        { "just room for the gain after MOVED", 98,
          [&] (LabelScene& s)
          {
              moved (s.session.edit.clips[0]);
              s.session.edit.clips[0].gainDb = 1.0f;
          },
          { { "MOVED", 0 }, { "+1.0 dB", 44 } } },
        { "no room for the suggestion's text", 66, [] (LabelScene& s) { s.suggest (2); }, {}, true },
        { "just room for the suggestion's text", 68, [] (LabelScene& s) { s.suggest (2); }, { { "RETAKE?", 0 } },
          true },
    };

    {
        // What the cases compare with: a clip at 0 dB, neither anchored nor moved, without a
        // suggestion, has a bare top bar.
        LabelScene plain (200);
        const auto picture = plain.paint();
        const auto clip = plain.clip();
        const auto bar = picture.getPixelAt ((int) clip.getX() + 5, (int) clip.getY() + 3);
        for (int y = (int) clip.getY() + 3; y < (int) clip.getY() + 13; ++y)
            for (int x = (int) clip.getX() + 5; x < (int) clip.getRight() - 5; ++x)
                ASSERT_EQ (picture.getPixelAt (x, y), bar) << x << ", " << y;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LabelScene plain (c.width), s (c.width);
        c.setUp (s);
        const auto picture = s.paint(), without = plain.paint();
        const auto clip = s.clip();
        EXPECT_TRUE (labelsAre (picture, without, clip, c.labels));

        // The suggestion's dashed outline along the bottom edge: about five pixels in eight.
        int dashed = 0, columns = 0;
        const int y = (int) clip.getBottom() - 2;
        for (int x = (int) clip.getX() + 10; x < (int) clip.getRight() - 10; ++x, ++columns)
            if (picture.getPixelAt (x, y) != without.getPixelAt (x, y))
            {
                ++dashed;
                EXPECT_TRUE (orangeOver (picture.getPixelAt (x, y), without.getPixelAt (x, y))) << x;
            }
        if (c.outline)
            EXPECT_NEAR ((double) dashed / columns, 5.0 / 8.0, 0.15);
        else
            EXPECT_EQ (dashed, 0);
    }
}

TEST (TimelinePaint, retakeArrowPointsToTheBetterTake)
{
    // Clip 0 ends at x 468: the arrow runs at y 235 from x 470 to 2 px before the better take.
    struct Case
    {
        const char* name;
        int64_t betterStart;  // -1: not placed
        int better;
        bool arrow;
    };
    const Case cases[] = {
        { "a better take well to the right", 43200, 2, true },  // x 600
        { "one just over 8 px on", 31300, 2, true },            // x 481: from 470 to 479
        { "one less than 8 px on", 31000, 2, false },           // x 478: from 470 to 476
        { "one to the left", 0, 2, false },                     // x 168..268
        { "one not placed", -1, 2, false },
        { "a count-in", 43200, -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LabelScene plain (200, c.betterStart), s (200, c.betterStart);
        s.suggest (c.better);
        const auto picture = s.paint(), without = plain.paint();

        const int to = (int) std::lround (168 + (double) c.betterStart / 100) - 2;
        int changed = 0;
        for (int x = 469; x < 1168; ++x)
            for (int y = 220; y < 246; ++y)
                if (picture.getPixelAt (x, y) != without.getPixelAt (x, y))
                {
                    ++changed;
                    EXPECT_TRUE (x > 469 && x <= to && y >= 231 && y <= 238) << x << ", " << y;
                    EXPECT_TRUE (orangeOver (picture.getPixelAt (x, y), without.getPixelAt (x, y))) << x << ", " << y;
                }
        EXPECT_EQ (changed > 0, c.arrow);
        if (c.arrow)
        {
            // The head, 7 px wide, at the better take's end; 70 % orange where it covers a pixel.
            const auto head = picture.getPixelAt (to - 5, 233);
            const auto under = without.getPixelAt (to - 5, 233);
            EXPECT_TRUE (closeColours (head, over (under, palette::orange.withAlpha (0.7f))));
            EXPECT_EQ (picture.getPixelAt (472, 232), without.getPixelAt (472, 232)) << "only the shaft at the start";
        }
    }
}

//==============================================================================
TEST (TimelinePaint, leftOutMarksInTheRuler)
{
    struct Case
    {
        bool selected, cut, bleed;
        juce::Colour colour;
    };
    const Case cases[] = {
        { false, false, false, palette::red },
        { false, true, false, palette::dim },
        { false, false, true, anna },  // bleed from the other of two tracks
    };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.showOriginal();
        auto& clip = s.session.edit.clips[3];
        clip.cut = c.cut;
        clip.bleed = c.bleed;
        const auto image = s.paint();
        SCOPED_TRACE (testing::Message() << "cut " << c.cut << ", bleed " << c.bleed);
        EXPECT_EQ (image.getPixelAt (1108, 22), c.colour);
        EXPECT_EQ (image.getPixelAt (1103, 16), black);
    }

    // A selected mark is larger and lighter.
    PaintScene s;
    s.showOriginal();
    s.view.selectedClipIds = { 4 };
    const auto image = s.paint();
    const auto lighter = juce::Colour ((juce::uint8) (255 - (255 - 0xff) / 1.35), (juce::uint8) (255 - (255 - 0x4d) / 1.35),
                                       (juce::uint8) (255 - (255 - 0x3a) / 1.35));
    EXPECT_EQ (image.getPixelAt (1108, 22), lighter);
    EXPECT_EQ (image.getPixelAt (1103, 16), lighter);
}

TEST (TimelinePaint, loopBraceAndTabInTheStrip)
{
    // In view: a brace from x 468 to 768 with a filled hook at each end while the loop is on.
    for (bool on : { true, false })
    {
        PaintScene s;
        s.view.setLoop (30000, 60000, on);
        const auto image = s.paint();
        SCOPED_TRACE (on);
        EXPECT_EQ (image.getPixelAt (600, 28) != juce::Colour (0xff0b0d0e), true);  // the brace's edge
        EXPECT_EQ (image.getPixelAt (472, 36) == palette::accent, on);             // start hook
        EXPECT_EQ (image.getPixelAt (763, 36) == palette::accent, on);             // end hook
        EXPECT_EQ (image.getPixelAt (800, 36), juce::Colour (0xff0b0d0e));
    }

    // Wholly left of the view: a 50 px tab at the lanes' left edge, pointing left.
    PaintScene s;
    s.view.setLoop (0, 5000, true);
    s.view.viewStart = 20000;
    const auto image = s.paint();
    EXPECT_NE (image.getPixelAt (200, 28), juce::Colour (0xff0b0d0e));
    EXPECT_EQ (image.getPixelAt (240, 28), juce::Colour (0xff0b0d0e));
    const auto arrow = image.getPixelAt (172, 36);
    EXPECT_GT (arrow.getGreen(), arrow.getRed() + 60);
}

TEST (TimelinePaint, markerTickLightensWhileDragged)
{
    for (bool dragged : { false, true })
    {
        PaintScene s;
        s.session.edit.markers.push_back ({ 9, "cue", -1, 0, 79000 });
        if (dragged)
            TimelineViewProbe::drag (s.view, TimelineView::DragMode::moveMarker, -1, -1, 9);
        const auto expected = dragged ? juce::Colour ((juce::uint8) 0xff, (juce::uint8) (255 - (255 - 0x9a) / 1.3),
                                                      (juce::uint8) (255 - (255 - 0x3c) / 1.3))
                                      : palette::orange;
        EXPECT_EQ (s.paint().getPixelAt (958, 44), expected) << dragged;
    }
}

//==============================================================================
TEST (TimelinePaint, meterBandsAndPeakHold)
{
    // Lane 0 is y 46..245: the meter's -60 dB is row 245, 0 dB row 46; -6 dB at y 66, -1 dB at 49.3.
    struct Case
    {
        float level, peak;
        juce::Colour at100, at56;
    };
    const auto swatch = over (black, anna.withAlpha ((juce::uint8) 0x47));
    const Case cases[] = {
        { 0.5f, 0.5f, anna, swatch },                 // up to -6 dB: the track colour only
        { 0.9f, 0.9f, anna, palette::orange },         // into the orange band
        { 0.001f, 0.0f, anna, anna },                  // silent: a plain swatch
    };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.view.setMeterLevels ({ c.level, 0.0f }, { c.peak, 0.0f });
        const auto image = s.paint();
        SCOPED_TRACE (c.level);
        EXPECT_TRUE (closeColours (image.getPixelAt (2, 100), c.at100));
        EXPECT_TRUE (closeColours (image.getPixelAt (2, 56), c.at56));
    }

    // The peak hold turns red at -1 dB.
    for (auto [peak, red] : { std::pair<float, bool> { 0.891f, true }, { 0.89f, false } })
    {
        PaintScene s;
        s.view.setMeterLevels ({ 0.0f, 0.0f }, { peak, 0.0f });
        const auto line = s.paint().getPixelAt (2, 48);
        EXPECT_EQ (line.getRed() > line.getGreen() + 60, red) << peak;
        EXPECT_EQ (line.getGreen() > 150, ! red) << peak;
    }
}

TEST (TimelinePaint, headerControlsByLaneHeight)
{
    // Pixels in the mute button's and the volume slider's bottom rows, clear of the text rows.
    struct Case
    {
        int height;
        bool infoShown, mute, volume;
    };
    const Case cases[] = { { 55, true, false, false }, { 56, true, true, false }, { 95, true, true, false },
                           { 96, true, true, true },   { 200, false, false, false } };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.view.laneHeights = { c.height, 200 };
        if (! c.infoShown)
            s.view.setTrackInfoShown (false);
        const auto image = s.paint();
        const int b = 46 + c.height;
        SCOPED_TRACE (c.height);
        EXPECT_EQ (image.getPixelAt (13, b - 9) == palette::face, c.mute);
        EXPECT_EQ (image.getPixelAt (13, b - 33) == palette::face, c.volume);
    }
}

TEST (TimelinePaint, volumeAndPanFills)
{
    // Lane 1's volume slider is x 12..149 at y 396, its pan slider x 94..149 at y 420.
    struct Case
    {
        float gainDb, pan;
        std::vector<std::pair<int, bool>> volumeFilled, panFilled;  // x, filled
    };
    const Case cases[] = {
        { 0.0f, -1.0f, { { 130, true }, { 140, false } }, { { 95, true }, { 94, false } } },
        { 6.0f, 1.0f, { { 148, true } }, { { 148, true }, { 149, false } } },
        { -59.9f, 0.0005f, { { 14, false } }, { { 100, false }, { 145, false } } },
    };
    for (const auto& c : cases)
    {
        PaintScene s;
        s.session.tracks[1].gain = c.gainDb;
        s.session.tracks[1].pan = c.pan;
        const auto image = s.paint();
        SCOPED_TRACE (c.gainDb);
        for (auto [x, filled] : c.volumeFilled)
            EXPECT_EQ (image.getPixelAt (x, 412) != palette::face, filled) << "volume x " << x;
        for (auto [x, filled] : c.panFilled)
            EXPECT_EQ (image.getPixelAt (x, 434) != palette::face, filled) << "pan x " << x;
    }
}

//==============================================================================
TEST (TimelinePaint, aRepaintedStripMatchesTheWholePicture)
{
    // What the playhead's repaint draws must be what a full paint draws there: clips, waveforms,
    // fades, crossfades, handles, retake arrows and markers that only pass through the strip.
    // (Antialiased edges at the strip's border may differ by a step or two.)
    PaintScene s;
    auto& clips = s.session.edit.clips;
    clips[0].fadeOut = 8000;
    clips[0].gainDb = 3.0f;
    clips.push_back (makeClip (0, 60000, 60000, 90000, 90000, 5));
    s.layout.starts.push_back (35000);
    s.session.retakes = { { 1, 2, 0.5f, false }, { 3, 5, 0.5f, false } };  // the first arrow runs x 570..966
    s.session.edit.markers.push_back ({ 9, "a marker with a long name", -1, 0, 25000 });
    s.view.setSession (&s.session, &s.layout);
    s.view.setLoop (20000, 90000, true);
    s.view.warpMode = true;
    TimelineViewProbe::hover (s.view, 0, Part::body, 500);

    // At 100 samples a pixel every clip is wide; at 4000 most are narrow, composed in one layer.
    const std::pair<double, std::vector<int>> zooms[] = { { 100.0, { 170, 430, 515, 560, 700, 900, 1150 } },
                                                          { 4000.0, { 168, 174, 180, 190 } } };
    for (const auto& [samplesPerPixel, lefts] : zooms)
    {
        s.view.samplesPerPixel = samplesPerPixel;
        const auto whole = s.paint();
        for (int left : lefts)
        {
            SCOPED_TRACE (testing::Message() << samplesPerPixel << " samples a pixel, strip at " << left);
            juce::Image strip (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
            {
                juce::Graphics g (strip);
                g.fillAll (juce::Colours::red);
                g.reduceClipRegion (left, 0, 15, whole.getHeight());
                s.view.paintEntireComponent (g, true);
            }
            for (int x = left; x < std::min (left + 15, whole.getWidth()); ++x)
                for (int y = 0; y < whole.getHeight(); ++y)
                    ASSERT_TRUE (closeColours (strip.getPixelAt (x, y), whole.getPixelAt (x, y))) << x << ", " << y;
        }
    }
}

// Narrow clips stay composed between paints. A view that painted before a change must paint what a
// view that never saw the earlier state paints, after a full repaint and after a strip was repainted
// first; and an unchanged view paints the same picture again.
TEST (TimelinePaint, keptNarrowClipsFollowEveryChange)
{
    using Change = std::function<void (PaintScene&)>;
    const auto original = [] (PaintScene& s)
    {
        s.showOriginal();
        s.session.tracks[0].bleedRegions = { { 3000, 30000 } };
    };
    struct Case
    {
        const char* name;
        Change setup, change;
    };
    const Case cases[] = {
        { "fade lengthened in place", {}, [] (PaintScene& s) { s.session.edit.clips[0].fadeIn = 15000; } },
        { "fade curve", {}, [] (PaintScene& s) { s.session.edit.clips[0].fadeOut = 9000; s.session.edit.clips[0].fadeOutCurve = 0.8f; } },
        { "clip gain", {}, [] (PaintScene& s) { s.session.edit.clips[0].gainDb = -12.0f; } },
        { "line moved", {}, [] (PaintScene& s) { s.layout.starts[0] = 40000; s.view.setSession (&s.session, &s.layout); } },
        { "line struck", {}, [] (PaintScene& s) { s.session.edit.clips[1].struck = true; s.view.setSession (&s.session, &s.layout); } },
        { "selected", {}, [] (PaintScene& s) { s.view.selectedClipIds = { 1 }; } },
        { "hovered", {}, [] (PaintScene& s) { TimelineViewProbe::hover (s.view, 0, Part::body, 172); } },
        { "hover left", [] (PaintScene& s) { TimelineViewProbe::hover (s.view, 0, Part::body, 172); },
          [] (PaintScene& s) { TimelineViewProbe::hover (s.view, -1, Part::none, 0); } },
        { "track colour", {}, [] (PaintScene& s) { s.session.tracks[0].colour = 0xff20c040; } },
        { "fade rule", {}, [] (PaintScene& s) { s.session.edit.rules.fade = 0.5f; } },
        { "recording replaced", {}, [] (PaintScene& s)
          {
              s.session.tracks[0] = makeTrack ("anna", square (200000, 0, 200000));
              test::computePeaks (s.session.tracks[0]);
              s.view.setSession (&s.session, &s.layout);
          } },
        { "decibel scale", {}, [] (PaintScene& s) { s.view.waveformInDb = true; } },
        { "scrolled a pixel", {}, [] (PaintScene& s) { s.view.viewStart += s.view.samplesPerPixel; } },
        { "zoomed", {}, [] (PaintScene& s) { s.view.samplesPerPixel = 4500.0; } },
        { "lanes resized", {}, [] (PaintScene& s) { s.view.setSize (1168, 600); } },
        { "a wide clip shown", {}, [] (PaintScene& s) { s.session.edit.clips[1].audioEnd = 150000; } },
        { "retake suggested", {}, [] (PaintScene& s) { s.session.retakes = { { 1, -1, 0.5f, false } }; } },
        { "bleed region", original, [] (PaintScene& s) { s.session.tracks[0].bleedRegions = { { 3000, 60000 } }; } },
        { "sync offset", original, [] (PaintScene& s) { s.session.edit.syncs[0].offset = 20000; s.view.setSession (&s.session, &s.layout); } },
    };

    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return -1;
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    const auto scene = [] (const Case& c, bool changed)
    {
        auto s = std::make_unique<PaintScene>();
        if (c.setup)
            c.setup (*s);
        s->view.samplesPerPixel = 3750.0;  // clips 0 and 1 narrow, clip 2 wide
        if (changed)
            c.change (*s);
        return s;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = scene (c, true)->paint();

        auto kept = scene (c, false);
        const auto before = kept->paint();
        EXPECT_EQ (differing (before, kept->paint()), 0) << "an unchanged view";
        c.change (*kept);
        EXPECT_NE (differing (before, expected), 0) << "the change shows";
        EXPECT_EQ (differing (kept->paint(), expected), 0);

        // A strip repainted first composes only its columns; the next full paint the rest.
        auto stripFirst = scene (c, false);
        stripFirst->paint();
        c.change (*stripFirst);
        {
            juce::Image strip (juce::Image::ARGB, expected.getWidth(), expected.getHeight(), true);
            juce::Graphics g (strip);
            g.reduceClipRegion (172, 0, 4, expected.getHeight());
            stripFirst->view.paintEntireComponent (g, true);
        }
        EXPECT_EQ (differing (stripFirst->paint(), expected), 0) << "after a strip";
    }
}

//==============================================================================
TEST (TimelinePaint, waveformFloorCacheLetsReplacedRecordingsGo)
{
    // The floor cache used to hold each recording it had seen, so a replaced recording stayed in
    // memory for as long as the view lived.
    PaintScene s;
    s.paint();
    std::weak_ptr<TrackAudio> replaced = s.session.tracks[0].audio;
    s.session.tracks[0] = makeTrack ("anna", square (200000, 0, 200000));
    test::computePeaks (s.session.tracks[0]);
    s.view.setSession (&s.session, &s.layout);
    s.paint();
    EXPECT_TRUE (replaced.expired());
}
