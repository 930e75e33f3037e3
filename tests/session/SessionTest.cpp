/*
 * Tests the session model piece by piece. It covers splitClip over a table of cut points and
 * refusals, findClip and headLength, originalLength across sync offsets, openRetakeCount, the
 * order- and case-independent tracksKey hash, toSyncMethod's fallback, and TrackAudio's in-memory
 * and file-mapped sample stores. Each test builds its own Session or clip vector from the two
 * local helpers, so no state carries over from one test to the next.
 */
#include "session/Session.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
// Puts the id first and places every clip on track 0.
Clip makeClip (int32_t id, int64_t audioStart, int64_t start, int64_t end, int64_t audioEnd)
{
    return test::makeClip (0, audioStart, start, end, audioEnd, id);
}

// Gives the audio a path, which tracksKey reads, and a silent sample count, which originalLength
// reads.
std::shared_ptr<TrackAudio> audioOf (const juce::String& path, int64_t samples)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->path = path;
    audio->samples.assign ((size_t) samples, 0.0f);
    return audio;
}
} // namespace

TEST (Session, splitClipTable)
{
    struct Case
    {
        const char* what;
        int64_t at;
        Clip left, right;  // expected; right.id 0 = no split
    };

    // Audio 1000..9000, line 2000..8000, fade-in 1500, fade-out 1200.
    Clip base = makeClip (7, 1000, 2000, 8000, 9000);
    base.fadeIn = 1500;
    base.fadeOut = 1200;
    base.fadeInCurve = 0.3f;
    base.fadeInPivot = 0.2f;
    base.fadeOutCurve = -0.4f;
    base.fadeOutPivot = 0.7f;
    base.locked = base.detached = base.pinned = true;
    base.lockedAt = 4242;
    base.gainDb = -3.0f;
    base.warp = { { 1000, 1000 }, { 9000, 9000 } };

    // Each case starts both halves from base and applies only the changes, so the left half keeps
    // id 7 and the right half takes nextId 100.
    auto expect = [&] (int64_t at, auto changeLeft, auto changeRight)
    {
        Case c { "", at, base, base };
        changeLeft (c.left);
        changeRight (c.right);
        return c;
    };

    const Case cases[] {
        expect (
            5000,
            [] (Clip& l)
            {
                // A split mid-line ends the left half at 5000 and resets its fade-out to 0, curve
                // 0 and pivot 0.5. The right half starts at 5000, loses its fade-in, and is left
                // without the locked, detached and pinned flags.
                l.end = l.audioEnd = 5000;
                l.fadeOut = 0, l.fadeOutCurve = 0.0f, l.fadeOutPivot = 0.5f;
            },
            [] (Clip& r)
            {
                r.id = 100, r.audioStart = r.start = 5000;
                r.fadeIn = 0, r.fadeInCurve = 0.0f, r.fadeInPivot = 0.5f;
                r.locked = r.detached = r.pinned = false;
            }),
        // Exactly at the line's start: the left part's line becomes its whole audio.
        expect (
            2000,
            [] (Clip& l)
            {
                l.start = 1000, l.end = l.audioEnd = 2000;
                // Fades count from the audio edges: the 1500 fade-in runs over 1000..2500, so the
                // left half's audio of 1000..2000 holds 1000 of it and the right half keeps 500.
                l.fadeIn = 1000, l.fadeOut = 0, l.fadeOutCurve = 0.0f, l.fadeOutPivot = 0.5f;
            },
            [] (Clip& r)
            {
                r.id = 100, r.audioStart = r.start = 2000, r.fadeIn = 500;
                r.locked = r.detached = r.pinned = false;
            }),
        // Behind the line: the right part's whole audio is its line; the fade-out is shared.
        expect (
            8500,
            [] (Clip& l)
            {
                l.audioEnd = 8500;
                // The 1200 fade-out runs over 7800..9000; cutting at 8500 leaves 700 on the left
                // and 500 on the right.
                l.fadeOut = 700;
            },
            [] (Clip& r)
            {
                r.id = 100, r.audioStart = r.start = 8500, r.end = 9000;
                r.fadeIn = 0, r.fadeInCurve = 0.0f, r.fadeInPivot = 0.5f, r.fadeOut = 500;
                r.locked = r.detached = r.pinned = false;
            }),
    };

    for (const auto& c : cases)
    {
        // The neighbours with ids 3 and 9 show that the right half goes in directly after the
        // split clip and that the other clips are untouched.
        std::vector<Clip> clips { makeClip (3, 0, 0, 10, 10), base, makeClip (9, 0, 0, 10, 10) };
        int32_t nextId = 100;
        // The last argument, 96, is the fewest samples allowed on each side of the cut, measured
        // from the audio edges.
        ASSERT_EQ (splitClip (clips, 7, c.at, nextId, 96), 100) << c.at;
        EXPECT_EQ (nextId, 101);
        ASSERT_EQ (clips.size(), 4u);
        EXPECT_EQ (clips[0].id, 3);
        EXPECT_EQ (clips[3].id, 9);

        EditState got, want;
        got.clips = { clips[1], clips[2] };
        want.clips = { c.left, c.right };
        EXPECT_TRUE (got == want) << "split at " << c.at << ": left " << clips[1].start << ".." << clips[1].end
                                  << " fades " << clips[1].fadeIn << "/" << clips[1].fadeOut << ", right "
                                  << clips[2].start << ".." << clips[2].end << " fades " << clips[2].fadeIn
                                  << "/" << clips[2].fadeOut;
        // The right half keeps lockedAt 4242 even though its locked flag is cleared.
        EXPECT_EQ (clips[2].lockedAt, 4242);
    }
}

TEST (Session, splitClipRefusals)
{
    const std::vector<Clip> before { makeClip (1, 1000, 2000, 8000, 9000) };

    struct Case
    {
        int32_t id;
        int64_t at;
    };
    // The cases are, in turn: an unknown id; 1095, which leaves 95 samples after audio start 1000;
    // 8905, which leaves 95 before audio end 9000; and 500, which is before the audio. Each
    // returns -1 and leaves nextId and the clips as they were.
    for (const auto& c : { Case { 2, 5000 }, Case { 1, 1095 }, Case { 1, 8905 }, Case { 1, 500 } })
    {
        auto clips = before;
        int32_t nextId = 10;
        EXPECT_EQ (splitClip (clips, c.id, c.at, nextId, 96), -1);
        EXPECT_EQ (nextId, 10);
        EditState got, want;
        got.clips = clips;
        want.clips = before;
        EXPECT_TRUE (got == want);
    }

    // Exactly the minimum on each side is allowed.
    auto clips = before;
    int32_t nextId = 10;
    // 1096 leaves exactly 96 samples, so the split succeeds and takes id 10.
    EXPECT_EQ (splitClip (clips, 1, 1096, nextId, 96), 10);
}

TEST (Session, findClipAndHeadLength)
{
    // With id 4 twice, findClip returns the first match; headLength is start minus audioStart, 250
    // - 100 = 150.
    std::vector<Clip> clips { makeClip (4, 100, 250, 300, 400), makeClip (5, 0, 0, 1, 1), makeClip (4, 0, 0, 1, 1) };
    EXPECT_EQ (findClip (clips, 4), &clips[0]);
    EXPECT_EQ (findClip (clips, 5), &clips[1]);
    EXPECT_EQ (findClip (clips, 6), nullptr);
    EXPECT_EQ (findClip (std::vector<Clip>(), 1), nullptr);
    EXPECT_EQ (clips[0].headLength(), 150);
    EXPECT_EQ (clips[1].headLength(), 0);
}

TEST (Session, originalLength)
{
    struct Case
    {
        std::vector<std::pair<int64_t, int64_t>> tracks;  // offset, samples
        int64_t expected;
    };
    // The cases give the greatest offset plus samples, floored at 0. For example, -2000 + 1000
    // gives 0, and the pair 300 + 1000 and -500 + 1000 gives 1300.
    const Case cases[] {
        { {}, 0 },
        { { { -2000, 1000 } }, 0 },
        { { { 0, 1000 }, { 500, 1000 } }, 1500 },
        { { { 300, 1000 }, { -500, 1000 } }, 1300 },
    };

    for (const auto& c : cases)
    {
        Session s;
        for (auto [offset, samples] : c.tracks)
        {
            s.tracks.push_back ({});
            s.tracks.back().audio = audioOf ("x", samples);
            s.edit.syncs.push_back ({});
            s.edit.syncs.back().offset = offset;
        }
        EXPECT_EQ (s.originalLength(), c.expected);
    }
}

TEST (Session, openRetakeCount)
{
    Session s;
    s.edit.clips = { makeClip (1, 0, 0, 10, 10), makeClip (2, 0, 0, 10, 10), makeClip (3, 0, 0, 10, 10) };
    s.edit.clips[1].struck = true;

    s.retakes = {
        { 1, 3, 0.9f, false },  // open
        { 2, 3, 0.8f, false },  // its line is struck
        { 9, -1, 0.5f, false },  // its line is gone
        { 3, -1, 0.5f, true },   // dismissed
    };
    EXPECT_EQ (s.openRetakeCount(), 1);

    // A second entry for the same line that is still open keeps a dismissed twin counted.
    s.retakes.push_back ({ 3, -1, 0.5f, false });
    EXPECT_EQ (s.openRetakeCount(), 3);
}

TEST (Session, tracksKey)
{
    Session none;
    // The hash starts at 0, so with no paths the key is "0" in hexadecimal.
    EXPECT_EQ (none.tracksKey(), "0");

    auto keyOf = [] (std::initializer_list<const char*> paths)
    {
        Session s;
        for (auto* p : paths)
        {
            s.tracks.push_back ({});
            s.tracks.back().audio = audioOf (juce::String::fromUTF8 (p), 1);
        }
        return s.tracksKey();
    };

    const auto key = keyOf ({ "/rec/Anna.wav", "/rec/ben.wav" });
    // Reordering or recasing the paths keeps the key, but dropping a track changes it.
    EXPECT_EQ (key, keyOf ({ "/rec/ben.wav", "/rec/Anna.wav" }));
    EXPECT_EQ (key, keyOf ({ "/REC/BEN.WAV", "/rec/anna.wav" }));
    EXPECT_NE (key, keyOf ({ "/rec/anna.wav" }));

    // Letters beyond ASCII used to keep their case (the C library's lower-casing in the "C" locale),
    // so the autosave of "/ZOË.wav" wasn't found when "/zoë.wav" was opened.
    const std::pair<const char*, const char*> sameRecordings[] {
        { "/rec/ZO\xc3\x8b.wav", "/rec/zo\xc3\xab.wav" },                        // Latin
        { "/\xd0\x90\xd0\x9d\xd0\x9d\xd0\x90.wav", "/\xd0\xb0\xd0\xbd\xd0\xbd\xd0\xb0.wav" },  // Cyrillic
        { "/\xce\x9f\xce\x94\xce\x9f\xce\xa3.wav", "/\xce\xbf\xce\xb4\xce\xbf\xcf\x82.wav" },  // Greek, final sigma
        { "/\xf0\x90\x90\x80.wav", "/\xf0\x90\x90\xa8.wav" },                  // beyond the 16-bit plane
    };

    // Each pair must share a key, and that key must differ from the key of an unrelated path, so
    // the match isn't just a collision on every input.
    for (const auto& [upper, lower] : sameRecordings)
    {
        const auto a = keyOf ({ upper }), b = keyOf ({ lower });
        EXPECT_EQ (a, b) << upper;
        EXPECT_NE (a, keyOf ({ "/rec/x.wav" }));
    }

    // h = h * 101 + c over the joined text, as unsigned hexadecimal.
    uint64_t h = 0;
    // Hashes the lower-cased paths, sorted and joined with '|', into the key of the first call;
    // uint64_t arithmetic wraps on overflow.
    for (char c : std::string ("/rec/anna.wav|/rec/ben.wav"))
        h = h * 101 + (uint64_t) (unsigned char) c;
    char expected[32];
    std::snprintf (expected, sizeof (expected), "%llx", (unsigned long long) h);
    EXPECT_EQ (key, juce::String (expected));
}

TEST (Session, syncMethodFromStoredNumber)
{
    EXPECT_EQ (toSyncMethod (1), SyncMethod::Leak);
    EXPECT_EQ (toSyncMethod (4), SyncMethod::ByHand);
    EXPECT_EQ (toSyncMethod (5), SyncMethod::Reference);
    // Both 5 and -1 map to Reference, so numbers outside the known ones fall back to it.
    EXPECT_EQ (toSyncMethod (-1), SyncMethod::Reference);
}

TEST (TrackAudio, storesAndEmptyAudio)
{
    TrackAudio empty;
    EXPECT_EQ (empty.size(), 0);

    // Ten seconds of silence: 48000 Hz gives 480000 samples, and 44100.05 Hz gives 441000.5,
    // truncated to 441000. Each buffer gets its own serial.
    auto audio = makeEmptyTrackAudio ("speaker 2", 48000.0);
    EXPECT_EQ (audio->size(), 480000);
    EXPECT_TRUE (audio->path.isEmpty());
    EXPECT_EQ (audio->name, "speaker 2");
    EXPECT_EQ (audio->sourceChannels, 1);
    EXPECT_EQ (audio->sourceRate, 48000.0);
    EXPECT_EQ (audio->data()[479999], 0.0f);

    EXPECT_EQ (makeEmptyTrackAudio ("x", 44100.05)->size(), 441000);
    EXPECT_NE (audio->getSerial(), makeEmptyTrackAudio ("x", 8000.0)->getSerial());
}

TEST (TrackAudio, mappedStoreCountsWholeFloats)
{
    auto file = juce::File::createTempFile (".f32");
    // Ten zero bytes hold two whole 4-byte floats, and the 2 leftover bytes aren't counted; data()
    // points straight into the mapping.
    const char bytes[10] = {};
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));

    TrackAudio audio;
    ASSERT_TRUE (audio.mapFile (file));
    EXPECT_EQ (audio.size(), 2);
    EXPECT_EQ (audio.data(), audio.mapped->getData());
    // The mapping is released before the file is deleted.
    audio.mapped.reset();
    file.deleteFile();
}
