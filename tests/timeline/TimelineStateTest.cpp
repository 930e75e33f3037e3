/*
 * Checks TimelineView's queries and simple setters: content length, clip and marker positions in
 * the Timed and Original views, lane heights across sessions, loop range rules, track colours and
 * meter tooltips. Most tests use TwoTracks, which builds a session, a TimedLayout and a view shown
 * at 1168 x 446. The view is given both by pointer, so tests edit them in place and call refresh
 * or setSession before reading results.
 */
#include "TimelineTestKit.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

using namespace vl;
using vl::test::makeClip;
using vl::test::makeTrack;

namespace
{
// Two tracks of 10 s at 48 kHz; track 1 sits 1 s later in the Original view. Three lines on track 0
// (the second left out), one on track 1.
struct TwoTracks
{
    // The 48000-sample sync offset puts track 1 1 s later in the Original view. In each makeClip
    // call the first value is the track and the last the id; the inner pair bound the line in the
    // recording and the outer pair the audio around it, so 49500 lies in the audio before the line
    // at 50000.
    TwoTracks()
    {
        session.tracks.push_back (makeTrack ("anna", 480000));
        session.tracks.push_back (makeTrack ("ben", 480000));
        session.edit.syncs = { {}, {} };
        session.edit.syncs[1].offset = 48000;

        auto& clips = session.edit.clips;
        clips.push_back (makeClip (0, 9000, 10000, 20000, 21000, 1));
        clips.push_back (makeClip (0, 29000, 30000, 40000, 41000, 2));
        clips.back().struck = true;
        clips.push_back (makeClip (0, 49000, 50000, 60000, 61000, 3));
        clips.push_back (makeClip (1, 4000, 5000, 15000, 16000, 4));

        // One start per clip in list order, with -1 for the left-out second line; 300000 is the
        // Timed view's length.
        layout.starts = { 100000, -1, 120000, 200000 };
        layout.length = 300000;
        // The 168-px header leaves 1000 px, and a 46-px ruler plus two 200-px lanes fill the 446
        // px.
        test::show (view, session, &layout, 1168, 446);
    }

    Session session;
    TimedLayout layout;
    TimelineView view;
};
} // namespace

TEST (TimelineState, startsEmptyAndSafeWithoutSession)
{
    TimelineView view;
    view.setSize (800, 400);
    EXPECT_EQ (view.contentLength(), 0);
    EXPECT_EQ (view.clipTimelineStart (0), -1);
    EXPECT_EQ (view.markerTimelinePosition (Marker {}), -1);
    EXPECT_EQ (view.trackAtY (100), -1);
    EXPECT_EQ (view.clipAt ({ 300, 100 }), -1);
    EXPECT_EQ (view.hitTestClip ({ 300, 100 }).clip, -1);
    EXPECT_TRUE (view.wordStartsForTrack (0).empty());
    EXPECT_FALSE (view.getWantsKeyboardFocus());
    EXPECT_EQ (view.samplesPerPixel, 1000.0);
    EXPECT_EQ (view.headerWidth, 168);
    EXPECT_TRUE (view.timedView && view.followPlayhead && view.waveformInDb);
}

// The Timed view's length is the layout's, and the Original view's is track 1's end with its
// offset, 48000 + 480000; without a layout it falls back to the Original length, and an empty
// layout takes liveLength while recording.
TEST (TimelineState, contentLengthFollowsTheViewAndTheLiveTake)
{
    TwoTracks s;
    EXPECT_EQ (s.view.contentLength(), 300000);

    s.view.setTimedView (false);
    EXPECT_EQ (s.view.contentLength(), 48000 + 480000);

    s.view.setTimedView (true);
    s.view.setSession (&s.session, nullptr);
    EXPECT_EQ (s.view.contentLength(), 528000) << "no layout yet: the Original length";

    // Recording a first take into an empty layout.
    TimedLayout empty;
    s.view.setSession (&s.session, &empty);
    s.view.liveLength = 700000;
    EXPECT_EQ (s.view.contentLength(), 700000);

    Session none;
    s.view.setSession (&none, &empty);
    EXPECT_EQ (s.view.contentLength(), 0) << "no tracks";
}

// clipTimelineStart takes an index into the clip list: the Timed view reads the layout, the
// Original view the line's own start plus its track's offset, 5000 + 48000 for the clip on track
// 1.
TEST (TimelineState, clipStartsInBothViews)
{
    TwoTracks s;
    EXPECT_EQ (s.view.clipTimelineStart (0), 100000);
    EXPECT_EQ (s.view.clipTimelineStart (1), -1) << "left out";
    EXPECT_EQ (s.view.clipTimelineStart (3), 200000);
    EXPECT_EQ (s.view.clipTimelineStart (4), -1) << "no such clip";

    s.view.setTimedView (false);
    EXPECT_EQ (s.view.clipTimelineStart (1), 30000) << "left-out lines stand where they were said";
    EXPECT_EQ (s.view.clipTimelineStart (3), 48000 + 5000);
}

// A Marker here is id, text, track, source sample and stored timeline position. Inside a placed
// line's audio it moves with the line: 12000 is 2000 past clip 0's line start of 10000, placed at
// 100000, giving 102000. In every other case the stored position is kept.
TEST (TimelineState, markersFollowTheirLines)
{
    TwoTracks s;
    const auto marker = [] (int track, int64_t src, int64_t at) { return Marker { 9, "m", track, src, at }; };
    EXPECT_EQ (s.view.markerTimelinePosition (marker (0, 12000, 7)), 100000 + 2000);
    EXPECT_EQ (s.view.markerTimelinePosition (marker (0, 49500, 7)), 120000 - 500) << "in the audio before the line";
    EXPECT_EQ (s.view.markerTimelinePosition (marker (0, 35000, 777)), 777) << "its line is left out";
    EXPECT_EQ (s.view.markerTimelinePosition (marker (0, 25000, 778)), 778) << "between lines";
    EXPECT_EQ (s.view.markerTimelinePosition (marker (-1, 12000, 779)), 779) << "tied to the timeline";
    EXPECT_EQ (s.view.markerTimelinePosition (marker (7, 12000, 780)), 780) << "no such track";

    s.view.setTimedView (false);
    EXPECT_EQ (s.view.markerTimelinePosition (marker (1, 6000, 7)), 48000 + 6000);
}

// When two lines cover the marker, the original wins over a pasted copy even when the copy comes
// first in the list; the copy places it only once the original is left out.
TEST (TimelineState, markersPreferTheOriginalLineToAPastedCopy)
{
    TwoTracks s;
    auto& clips = s.session.edit.clips;

    // A pasted copy of the third line, first in the list.
    auto copy = clips[2];
    copy.id = 5;
    copy.pasted = true;
    clips.insert (clips.begin(), copy);
    s.layout.starts.insert (s.layout.starts.begin(), 250000);
    s.view.refresh();

    const Marker marker { 9, "m", 0, 55000, 7 };
    EXPECT_EQ (s.view.markerTimelinePosition (marker), 120000 + 5000);

    // After the insert, index 3 holds the original third line.
    clips[3].struck = true;
    s.layout.starts[3] = -1;
    s.view.refresh();
    EXPECT_EQ (s.view.markerTimelinePosition (marker), 250000 + 5000) << "the copy takes over";
}

// Custom lane heights survive setSession only when a session was set before and the track count
// matches; otherwise they are cleared.
TEST (TimelineState, setSessionKeepsCustomHeightsOnlyForTheSameTrackCount)
{
    TwoTracks s;
    s.view.laneHeights = { 100, 150 };
    s.view.setSession (&s.session, &s.layout);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 100, 150 })) << "re-set after a re-time";

    Session three = s.session;
    three.tracks.push_back (makeTrack ("cleo", 1000));
    three.edit.syncs.push_back ({});
    s.view.setSession (&three, &s.layout);
    EXPECT_TRUE (s.view.laneHeights.empty());

    TimelineView fresh;
    fresh.laneHeights = { 100, 150 };
    fresh.setSession (&s.session, &s.layout);
    EXPECT_TRUE (fresh.laneHeights.empty()) << "the first session";
}

// Leaving the Timed view resets the time selection to empty: start and end 0, last lane -1.
TEST (TimelineState, switchingViewsEmptiesTheTimeSelection)
{
    TwoTracks s;
    s.view.selectionStart = 100;
    s.view.selectionEnd = 900;
    s.view.selectionFirstLane = 0;
    s.view.selectionLastLane = 1;
    s.view.setTimedView (false);
    EXPECT_FALSE (s.view.isTimedView());
    EXPECT_EQ (s.view.selectionStart, 0);
    EXPECT_EQ (s.view.selectionEnd, 0);
    EXPECT_EQ (s.view.selectionFirstLane, 0);
    EXPECT_EQ (s.view.selectionLastLane, -1);
}

// setLoop clamps negatives to 0 and an end before the start to the start, turns the loop on only
// for a non-empty range, and calls onLoopChanged on every call, four times here.
TEST (TimelineState, setLoopKeepsTheRangeSoundAndAlwaysReports)
{
    TimelineView view;
    int reports = 0;
    view.onLoopChanged = [&] { ++reports; };

    view.setLoop (-100, -200, true);
    EXPECT_EQ (view.loopStart, 0);
    EXPECT_EQ (view.loopEnd, 0);
    EXPECT_FALSE (view.loopOn);
    EXPECT_EQ (reports, 1);

    view.setLoop (500, 100, true);
    EXPECT_EQ (view.loopStart, 500);
    EXPECT_EQ (view.loopEnd, 500);
    EXPECT_FALSE (view.loopOn);

    view.setLoop (500, 9000, true);
    EXPECT_TRUE (view.loopOn);
    view.setLoop (500, 9000, false);
    EXPECT_FALSE (view.loopOn);
    EXPECT_EQ (reports, 4);
}

// A track's own colour wins; otherwise the index picks from a palette of 7, so index 8 takes the
// entry track 1 would get without its own colour.
TEST (TimelineState, trackColours)
{
    TwoTracks s;
    s.session.tracks[1].colour = 0xff123456;
    EXPECT_EQ (s.view.trackColour (0).getARGB(), 0xff4aa3ffu);
    EXPECT_EQ (s.view.trackColour (1).getARGB(), 0xff123456u);
    EXPECT_EQ (s.view.trackColour (8).getARGB(), 0xff9566d6u) << "beyond the tracks: 8 mod 7";
    EXPECT_EQ (s.view.trackColour (6).getARGB(), 0xff7b6fe8u);
}

// The meter strip covers x up to 10 and each lane except its last row; 0.5 is -6.0 dB, and 0.95 is
// -0.4 dB, which gets the clipping note.
TEST (TimelineState, laneMeterTooltips)
{
    TwoTracks s;  // lanes of 200 px from y 46 and 246
    s.view.setMeterPeaks ({ 0.5f, 0.95f });

    EXPECT_EQ (s.view.meterTooltipAt ({ 2, 100 }), "anna   peak -6.0 dB");
    EXPECT_EQ (s.view.meterTooltipAt ({ -6, 46 }), "anna   peak -6.0 dB");
    EXPECT_EQ (s.view.meterTooltipAt ({ 10, 244 }), "anna   peak -6.0 dB");
    EXPECT_EQ (s.view.meterTooltipAt ({ 10, 245 }), "") << "the lane's last row";
    EXPECT_EQ (s.view.meterTooltipAt ({ 11, 100 }), "");
    EXPECT_EQ (s.view.meterTooltipAt ({ 2, 30 }), "");
    EXPECT_EQ (s.view.meterTooltipForTrack (1), "ben   peak -0.4 dB  (near clipping)");

    // A peak list shorter than the tracks leaves track 1 with no peak, shown as -inf.
    s.view.setMeterPeaks ({ 0.0f });
    EXPECT_EQ (s.view.meterTooltipAt ({ 2, 100 }), "anna   peak -inf dB");
    EXPECT_EQ (s.view.meterTooltipForTrack (1), "ben   peak -inf dB") << "no peak for the track";

    // 0.00001 is -100 dB and shows as -inf, while 0.000011, at -99.2 dB, still shows a number.
    EXPECT_EQ (meterPeakText (0.000011f), "-99.2 dB");
    EXPECT_EQ (meterPeakText (0.00001f), "-inf dB");
    EXPECT_EQ (meterPeakText (1.0f), "0.0 dB");
}

TEST (TimelineState, meterLevelsAreStoredOnlyWhenTheyChange)
{
    TwoTracks s;
    s.view.setMeterLevels ({ 0.5f, 0.25f }, { 0.7f, 0.3f });
    EXPECT_EQ (s.view.meterLevels, (std::vector<float> { 0.5f, 0.25f }));
    EXPECT_EQ (s.view.meterPeaks, (std::vector<float> { 0.7f, 0.3f }));
    // setMeterLevels stores both lists as given, even when their sizes differ.
    s.view.setMeterLevels ({ 0.5f }, { 0.7f, 0.3f });
    EXPECT_EQ (s.view.meterLevels, (std::vector<float> { 0.5f }));
}
