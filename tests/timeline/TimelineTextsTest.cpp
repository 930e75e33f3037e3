/*
 * Checks the texts the timeline shows for a track: the sync line under its name, the ordered
 * header lines with their kinds, and the gain, pan and clip gain readouts. Each sync case builds a
 * fresh two-track session, so no setting from one case carries into the next.
 */
#include "TimelineTestKit.h"

#include "timeline/TimelineTexts.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
// Two tracks named anna and ben, each 10 long with a recording path, so neither reads as empty
// until a test clears its path.
Session twoTracks()
{
    Session session;
    for (const char* name : { "anna", "ben" })
    {
        auto track = test::makeTrack (name, 10);
        track.audio->path = juce::String ("/recordings/") + name + ".wav";
        session.tracks.push_back (std::move (track));
    }
    // One sync entry per track; track 0's is left default, and track 1 sits 24000 samples in,
    // which the cases read as +0.50 s.
    session.edit.syncs = { {}, { 24000 } };
    // Matches the 24000-sample offset; the last case moves the edit offset to -12000 (-0.25 s)
    // away from it and expects "by hand" even though the method says Leak.
    session.tracks[1].syncInfo.offsetSeconds = 0.5;
    return session;
}
} // namespace

TEST (TimelineTexts, syncLine)
{
    struct Case
    {
        SyncMethod method;
        float confidence;
        int64_t offset;
        const char* text;
    };
    // Only TurnTaking shows its confidence, rounded: 0.786 reads 79%; Reference adds nothing after
    // the offset.
    const Case cases[] = {
        { SyncMethod::Leak, 0.9f, 24000, "+0.50 s  from leak" },
        { SyncMethod::SameLength, 0.0f, 24000, "+0.50 s  same length" },
        { SyncMethod::TurnTaking, 0.786f, 24000, "+0.50 s  79% sure" },
        { SyncMethod::Reference, 0.0f, 24000, "+0.50 s" },
        { SyncMethod::ByHand, 0.0f, 24000, "+0.50 s  by hand" },
        { SyncMethod::Leak, 0.9f, -12000, "-0.25 s  by hand" },  // moved after syncing
    };
    for (const auto& c : cases)
    {
        auto session = twoTracks();
        session.tracks[1].syncInfo.method = (int32_t) c.method;
        session.tracks[1].syncInfo.confidence = c.confidence;
        session.edit.syncs[1].offset = c.offset;
        EXPECT_EQ (trackSyncText (session, 1), c.text);
    }

    auto session = twoTracks();
    session.tracks[0].syncInfo.method = (int32_t) SyncMethod::ByHand;
    // Track 0 is the one the others are synced to, so its method is ignored.
    EXPECT_EQ (trackSyncText (session, 0), "reference");  // whatever its method

    // With no recording path the track is empty; without an input it points to the menu, and input
    // 0 is named one-based as In 1.
    session.tracks[1].audio->path = {};
    EXPECT_EQ (trackSyncText (session, 1), "empty: right-click > Input");
    session.tracks[1].input = 0;
    EXPECT_EQ (trackSyncText (session, 1), "empty  (In 1)");
}

TEST (TimelineTexts, headerLinesInOrder)
{
    auto session = twoTracks();
    auto& info = session.tracks[1].syncInfo;
    info.method = (int32_t) SyncMethod::TurnTaking;
    // A turn-taking confidence of 0.4 on an unchecked sync adds the warning line right after the
    // sync line.
    info.confidence = 0.4f;
    session.edit.syncs[1].maxPause = 0.8f;
    // -2.5e-6 × 3600 s is -0.009 s, read as -9 ms/hour.
    session.edit.syncs[1].drift = -2.5e-6;
    session.tracks[1].bleedRegions = { { 0, 100 } };

    const auto lines = trackHeaderLines (session, 1);
    ASSERT_EQ (lines.size(), 5u);
    EXPECT_EQ (lines[0].text, "+0.50 s  40% sure");
    EXPECT_EQ (lines[1].text, "check sync: right-click for the best");
    EXPECT_EQ (lines[1].kind, HeaderLineKind::warning);
    EXPECT_EQ (lines[2].text, "max pause 0.80 s");
    EXPECT_EQ (lines[3].text, "clock drift -9 ms/hour fixed");
    EXPECT_EQ (lines[4].text, "bleed shown in their colour");
    EXPECT_EQ (lines[4].kind, HeaderLineKind::bleed);

    info.checked = true;  // a checked sync asks nothing
    // Keeping only the offset drops the pause and drift lines, so with no bleed only the sync line
    // remains.
    session.edit.syncs[1] = { 24000 };
    session.tracks[1].bleedRegions.clear();
    EXPECT_EQ (trackHeaderLines (session, 1).size(), 1u);
}

TEST (TimelineTexts, controlValues)
{
    // At -59.9 dB and below the gain reads off; others round to one decimal, with a plus above
    // zero: 0.04 gives 0.0 dB, 0.06 gives +0.1 dB.
    const std::pair<float, const char*> gains[] = { { -59.9f, "off" },    { -70.0f, "off" },  { -59.8f, "-59.8 dB" },
                                                     { 0.0f, "0.0 dB" },  { 0.04f, "0.0 dB" }, { 0.06f, "+0.1 dB" },
                                                     { 6.0f, "+6.0 dB" } };
    for (auto [gain, text] : gains)
        EXPECT_EQ (trackGainText (gain), text) << gain;

    // Pan runs from -1 to 1 onto 50L to 50R: 0.24 × 50 is 12R, and 0.0005 rounds to centre.
    const std::pair<float, const char*> pans[] = { { 0.0f, "C" },  { 0.0005f, "C" }, { -1.0f, "50L" },
                                                   { 0.24f, "12R" }, { 1.0f, "50R" } };
    for (auto [pan, text] : pans)
        EXPECT_EQ (panText (pan), text) << pan;

    EXPECT_EQ (clipGainText (3.0f), "+3.0 dB");
    // Unlike the track gain, a small negative clip gain keeps its minus sign.
    EXPECT_EQ (clipGainText (-0.04f), "-0.0 dB");
}
