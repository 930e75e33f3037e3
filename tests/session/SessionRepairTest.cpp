/*
 * Tests repairSession on a session built of two tracks. A session already inside the editor's
 * limits comes back unchanged, with no notes. A session with a bad gain, input, pitch, fade curve,
 * clip bounds, marker track and duplicate ids is clamped, cut and renumbered, with one note per
 * change. Repairing the mended session a second time gives no notes.
 */
#include "session/SessionRepair.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
// Builds a sound session: two silent tracks of 48000 and 24000 samples with one sync each, a clip
// on track 0, a line over all of track 1, a timeline marker with id 3, and nextId 4 above every id
// in use.
Session sessionOfTwoTracks()
{
    Session s;

    for (int64_t samples : { 48000, 24000 })
    {
        Track track;
        track.audio = std::make_shared<TrackAudio>();
        track.audio->samples.assign ((size_t) samples, 0.0f);
        s.tracks.push_back (track);
        s.edit.syncs.push_back ({});
    }

    s.edit.clips = { test::makeClip (0, 1000, 2000, 9000, 10000, 1), test::makeLine (1, 0, 24000, 2) };
    s.edit.markers = { { 3, "intro", -1, 0, 0 } };
    s.edit.nextId = 4;
    return s;
}
} // namespace

TEST (SessionRepair, soundSessionIsLeftAsItIs)
{
    auto s = sessionOfTwoTracks();
    const auto before = s.edit;
    // An empty note list, an unchanged edit state and an untouched nextId together show that
    // nothing was altered.
    EXPECT_TRUE (repairSession (s).isEmpty());
    EXPECT_TRUE (s.edit == before);
    EXPECT_EQ (s.edit.nextId, 4);
}

TEST (SessionRepair, bringsEverythingIntoTheEditorsRangesAndSaysSo)
{
    auto s = sessionOfTwoTracks();
    s.tracks[0].gain = 9.0f;
    s.tracks[1].input = 5000;
    // With one sync for two tracks, the repair pads the syncs back to one per track.
    s.edit.syncs.pop_back();

    auto& first = s.edit.clips[0];
    first.pitch = -3000;
    first.fadeOutCurve = std::numeric_limits<float>::quiet_NaN();
    // With a line of 20000..30000 and audio of 1000..10000, the line no longer overlaps its audio,
    // so the repair makes the whole audio the line.
    first.start = 20000;  // past its audio
    first.end = 30000;

    // Its end of 30000 passes track 2's 24000 samples, so both its audio end and its line end are
    // cut to 24000; its id is then changed from 1 to nextId 4.
    auto beyond = test::makeLine (1, 20000, 30000, 1);  // the second track ends at 24000; id in use
    s.edit.clips.push_back (beyond);
    // Track 7 doesn't exist, so the marker moves to the timeline (-1); its duplicate id 3 becomes
    // 5, and nextId ends at 6.
    s.edit.markers.push_back ({ 3, "again", 7, 0, 0 });

    const auto notes = repairSession (s);
    const auto& clip = s.edit.clips[0];

    EXPECT_EQ (s.tracks[0].gain, editorLimits::maxTrackGainDb);
    EXPECT_EQ (s.tracks[1].input, -1);
    EXPECT_EQ (s.edit.syncs.size(), 2u);
    EXPECT_EQ (clip.pitch, -maxPitchCents);
    EXPECT_EQ (clip.fadeOutCurve, 0.0f);
    EXPECT_EQ (clip.start, 1000);
    EXPECT_EQ (clip.end, 10000);

    const auto& cut = s.edit.clips[2];
    EXPECT_EQ (cut.audioEnd, 24000);
    EXPECT_EQ (cut.end, 24000);
    EXPECT_EQ (cut.id, 4);

    const auto& marker = s.edit.markers[1];
    EXPECT_EQ (marker.track, -1);
    EXPECT_EQ (marker.id, 5);
    EXPECT_EQ (s.edit.nextId, 6);

    // Notes come in this order: tracks, then each clip in list order, then markers, and last the
    // id renumbering of clips before markers.
    EXPECT_EQ (notes,
               juce::StringArray ({ "Track 1's gain was 9 dB, beyond -60 to 6 dB; it is now 6 dB.",
                                    "Track 2 recorded from input 5000, which no device has; it now records from none.",
                                    "Line 1's pitch was -3000 cents, beyond -2450 to 2450 cents; it is now -2450 cents.",
                                    "Line 1's fade-out curve was nan, beyond -1 to 1; it is now 0.",
                                    "Line 1's spoken part lay outside the audio it plays; the whole audio is now the line.",
                                    "Line 1 reached beyond its recording; it was cut to fit.",
                                    "Line 1's spoken part reached beyond the audio it plays; it was cut to fit.",
                                    "Marker \"again\" was tied to a track the session doesn't have; it now belongs to the timeline.",
                                    "Line 1 had an id in use or out of range; it is now line 4.",
                                    "Marker \"again\" had an id in use or out of range; it now has id 5." }));

    // Mended once, nothing is left to mend.
    EXPECT_TRUE (repairSession (s).isEmpty());
}
