#include "main/OpeningAndSaving.h"

#include "audio/Recorder.h"
#include "tests/support/Clips.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vl;

namespace
{
std::shared_ptr<TrackAudio> recording (const juce::String& path, std::vector<float> samples)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->path = path;
    audio->name = juce::File (path).getFileNameWithoutExtension();
    audio->samples = std::move (samples);
    return audio;
}

Clip line (int32_t id, int32_t track, int64_t start, int64_t end)
{
    return test::makeLine (track, start, end, id);
}
} // namespace

TEST (OpeningAndSaving, textsAndNames)
{
    EXPECT_EQ (readingText (1), "Reading 1 file...");
    EXPECT_EQ (readingText (3), "Reading 3 files...");

    // What the user typed in the save chooser, and the file that is written.
    const auto folder = juce::File ("/show/Ep12");
    const std::pair<const char*, const char*> typed[] = {
        { "Interview", "Interview.vl" }, { "Interview.txt", "Interview.vl" }, { "Take 1.5", "Take 1.vl" },
        { "Ep12.vl", "Ep12.vl" },
    };
    for (const auto& [name, saved] : typed)
        EXPECT_EQ (sessionFileFor (folder.getChildFile (name)).getFileName(), saved) << name;

    EXPECT_EQ (closeQuestionName (""), "Untitled");
    EXPECT_EQ (closeQuestionName ("/show/Ep12/Ep12.vl"), "Ep12");
    EXPECT_EQ (closeQuestionName ("/show/Take 1.5.vl"), "Take 1.5");

    for (const char* name : { "a.vl", "b.VELMORA", "c.Vl" })
        EXPECT_TRUE (isSessionFile (juce::File ("/x").getChildFile (name))) << name;
    EXPECT_FALSE (isSessionFile (juce::File ("/x/a.wav")));

    EXPECT_EQ (writeFailureReason ("Couldn't write /show/Ep12.vl (disk full?)", juce::File ("/show/Ep12.vl")),
               "(disk full?)");
}

TEST (OpeningAndSaving, filesThatCannotBeOpenedAreNamedWithWhy)
{
    test::TempHome home;
    const auto folder = home.folder();
    const auto write = [&folder] (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto tracksFolder = folder.getChildFile ("tracks.wav");
    ASSERT_TRUE (tracksFolder.createDirectory());
    const auto dangling = folder.getChildFile ("dangling.wav"), loop = folder.getChildFile ("loop.wav");
    ASSERT_EQ (symlink ("gone.wav", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("loop.wav", loop.getFullPathName().toRawUTF8()), 0);

    // One name over the 255 bytes a name may have; 21 names of 250 over the 4096 of a path.
    const auto longName = juce::String::repeatedString ("n", 300);
    auto deep = folder;
    for (int i = 0; i < 21; ++i)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 250));

    const std::pair<juce::File, const char*> reasons[] = {
        { folder.getChildFile ("gone.wav"), "it isn't there (moved, renamed or deleted?)" },
        { folder.getChildFile (longName + ".wav"), "its name is too long for this system" },
        { folder.getChildFile ("gone/" + longName + ".wav"), "its name is too long for this system" },
        { folder.getChildFile (longName + "/a.wav"), "the name of a folder above it is too long for this system" },
        { deep.getChildFile ("a.wav"), "its path is too long for this system" },
        // A link round a loop was "no such file", and so was one to nothing.
        { dangling, "it's a link that leads nowhere" },
        { loop, "it's a link that leads nowhere" },
        { tracksFolder, "it's a folder" },
        { pipe, "it isn't a regular file" },
        { write ("empty.wav", ""), "it's empty" },
        { write ("show.vl", "{}"), "it's a session: open it on its own" },
        { write ("notes.wav", "notes"), "it isn't audio Velmora reads (WAV, AIFF, FLAC, MP3 or Ogg Vorbis)" },
    };
    for (const auto& [file, reason] : reasons)
        EXPECT_EQ (unreadableReason (file), reason) << file.getFullPathName().substring (0, 200);

    const juce::Array<juce::File> two { folder.getChildFile ("gone.wav"), tracksFolder };
    EXPECT_EQ (unreadableFilesText (two, true), "Couldn't read these files as audio.\n"
                                                "gone.wav: it isn't there (moved, renamed or deleted?).\n"
                                                "tracks.wav: it's a folder.");
    EXPECT_EQ (unreadableFilesText (two, false), "Couldn't read gone.wav: it isn't there (moved, renamed or deleted?).\n"
                                                 "Couldn't read tracks.wav: it's a folder.");
    EXPECT_EQ (unreadableFilesText ({}, true), "Couldn't read these files as audio.");

    // The alert named the file that kept an open of several from happening, but not that the
    // others weren't opened either.
    const struct
    {
        int others;
        const char* says;
    } others[] = {
        { 0, "Couldn't read a.wav: it's empty." },
        { -1, "Couldn't read a.wav: it's empty." },
        { 1, "Couldn't read a.wav: it's empty.\nThe other file wasn't opened either." },
        { 3, "Couldn't read a.wav: it's empty.\nThe other 3 files weren't opened either." },
    };
    for (const auto& o : others)
        EXPECT_EQ (notOpenedText ("Couldn't read a.wav: it's empty.", o.others), o.says) << o.others;

    // A reason ending in a path ran into the next sentence: ".../Cache The other file wasn't ...".
    EXPECT_EQ (notOpenedText ("Couldn't write the cache file of a.wav (disk full?): /h/Cache", 1),
               "Couldn't write the cache file of a.wav (disk full?): /h/Cache.\nThe other file wasn't opened either.");

    EXPECT_EQ (leftOutText ({ leftOutNote (juce::File ("/a/notes.txt")), leftOutNote (juce::File ("/a/Ep12.VL")) }),
               "Not opened: notes.txt (not a WAV, AIFF, FLAC, MP3 or Ogg Vorbis file), Ep12.VL (a session: open it on "
               "its own).");
    EXPECT_EQ (leftOutText ({}), "");
}

// Importing a recording named with 130,000 characters said it had been moved, renamed or deleted.
TEST (OpeningAndSaving, regressionTooLongNameWasSaidToBeMissing)
{
    test::TempHome home;
    const auto file = home.folder().getChildFile (juce::String::repeatedString ("x", 130000));
    EXPECT_EQ (unreadableFilesText ({ file }, false),
               "Couldn't read " + file.getFileName() + ": its name is too long for this system.");
}

TEST (OpeningAndSaving, saveProposalIsNamedAfterTheRecordingsFolder)
{
    Session session;
    EXPECT_EQ (saveProposal (session), juce::File());

    Track track;
    track.audio = recording ("/show/Ep12/ana.wav", {});
    session.tracks.push_back (track);
    EXPECT_EQ (saveProposal (session), juce::File ("/show/Ep12/Ep12.vl"));

    // A track never recorded into has no folder to propose.
    session.tracks.front().audio = makeEmptyTrackAudio ("speaker 1", 48000.0);
    EXPECT_EQ (saveProposal (session), juce::File());
}

TEST (OpeningAndSaving, analysisBecomesSession)
{
    std::vector<std::shared_ptr<TrackAudio>> audio { recording ("/r/a.wav", std::vector<float> (600, 0.25f)),
                                                     recording ("/r/b.wav", { -0.5f, 0.75f }) };
    AnalysisResult analysis;
    analysis.tracks.resize (2);
    analysis.tracks[1].thresholdDb = -38.0f;
    analysis.tracks[1].hasBleed = true;
    analysis.tracks[1].bleed = { { 10, 20 } };
    analysis.syncs.resize (2);
    analysis.syncs[1].offset = 480;
    analysis.syncInfo.resize (2);
    analysis.syncInfo[1].method = (int32_t) SyncMethod::Leak;
    analysis.roomTones.resize (1); // fewer than tracks is allowed
    analysis.roomTones[0].loop = { 0.1f, 0.2f };
    analysis.lines = { line (1, 0, 0, 100), line (2, 0, 200, 300), line (3, 1, 0, 2) };
    analysis.bleedLines = { 0, 2 };
    analysis.retakes = { { 1, -1, 0.4f, -1 }, { 0, 1, 0.8f, -1 } };
    analysis.nextId = 4;

    const auto session = sessionFromAnalysis (44100.0, audio, analysis, 2);

    EXPECT_EQ (session.sampleRate, 44100.0);
    ASSERT_EQ (session.tracks.size(), 2u);
    EXPECT_EQ (session.tracks[0].peakMax.size(), 3u); // 600 samples in blocks of 256
    EXPECT_EQ (session.tracks[0].peakMin[0], 0.0f);   // running minimum from 0
    EXPECT_EQ (session.tracks[1].peakMin, std::vector<float> { -0.5f });
    EXPECT_EQ (session.tracks[1].threshold, -38.0f);
    EXPECT_TRUE (session.tracks[1].bleed);
    EXPECT_EQ (session.tracks[1].bleedRegions.size(), 1u);
    EXPECT_EQ (session.tracks[1].syncInfo.method, (int32_t) SyncMethod::Leak);
    ASSERT_NE (session.tracks[0].roomTone, nullptr);
    EXPECT_EQ (session.tracks[1].roomTone, nullptr);
    EXPECT_EQ (session.tracks[1].input, -1);

    ASSERT_EQ (session.edit.clips.size(), 3u);
    for (int i : { 0, 2 })
        EXPECT_TRUE (session.edit.clips[(size_t) i].bleed && session.edit.clips[(size_t) i].struck) << i;
    EXPECT_FALSE (session.edit.clips[1].struck);
    EXPECT_EQ (session.edit.syncs[1].offset, 480);
    EXPECT_EQ (session.edit.nextId, 4);

    ASSERT_EQ (session.retakes.size(), 2u);
    EXPECT_EQ (session.retakes[0].id, 2);
    EXPECT_EQ (session.retakes[0].better, -1); // a count-in
    EXPECT_EQ (session.retakes[1].id, 1);
    EXPECT_EQ (session.retakes[1].better, 2);
    EXPECT_FALSE (session.retakes[1].dismissed);

    EXPECT_EQ (openedTracksStatus (session, 2).fromFirstOccurrenceOf (".  ", false, false),
               "2 lines are the other speaker leaking in: left out, marked BLEED (B brings one back).  ");
    EXPECT_TRUE (openedTracksStatus (session, 0).startsWith ("b: "));

    Session one;
    one.tracks.resize (1);
    EXPECT_EQ (openedTracksStatus (one, 0), "");
    EXPECT_EQ (openedTracksStatus (one, 1),
               "1 line is the other speaker leaking in: left out, marked BLEED (B brings one back).  ");
}

TEST (OpeningAndSaving, peaksOfALongRecordingSharedOverThreadsMatchOnePass)
{
    // Longer than one thread's stretch, ending in a short block.
    std::vector<float> samples ((size_t) (256 * 16384 * 2 + 300));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) std::sin ((double) i * 0.001) * (float) (i % 7) * 0.1f;
    samples.back() = -0.9f;

    std::vector<float> minima, maxima;
    computeWaveformPeaks (minima, maxima, samples.data(), (int64_t) samples.size());

    AnalysisResult analysis;
    const auto session = sessionFromAnalysis (48000.0, { recording ("/r/long.wav", samples) }, analysis, 4);
    EXPECT_EQ (session.tracks[0].peakMin, minima);
    EXPECT_EQ (session.tracks[0].peakMax, maxima);
}

TEST (OpeningAndSaving, regressionCarryOnMatchesTracksByRecordingNotByPosition)
{
    // Used to copy saved tracks by position: opening the same recordings in another order put every
    // line, sync and track setting on the other speaker.
    SavedSession saved;
    saved.sampleRate = 48000.0;
    saved.tracks.resize (2);
    saved.tracks[0].file = juce::File ("/show/ana.wav");
    saved.tracks[0].gain = -3.0f;
    saved.tracks[1].file = juce::File ("/show/ben.wav");
    saved.tracks[1].muted = true;
    saved.edit.clips = { line (1, 0, 100, 200), line (2, 1, 300, 400) };
    saved.edit.clips[1].struck = true;
    saved.edit.syncs.resize (2);
    saved.edit.syncs[1].offset = 960;
    Marker marker;
    marker.id = 3;
    marker.track = 1;
    saved.edit.markers = { marker };
    saved.edit.nextId = 4;
    saved.edits = 7;

    for (const bool reversed : { false, true })
    {
        Session fresh;
        for (const char* path : { "/show/ana.wav", "/show/ben.wav" })
        {
            Track track;
            track.audio = recording (path, {});
            fresh.tracks.push_back (track);
        }
        if (reversed)
            std::swap (fresh.tracks[0], fresh.tracks[1]);

        carryOn (fresh, saved);

        const auto indexOf = [&fresh] (const char* path)
        {
            for (size_t i = 0; i < fresh.tracks.size(); ++i)
                if (fresh.tracks[i].audio->path == path)
                    return (int32_t) i;
            return -1;
        };
        const auto ana = indexOf ("/show/ana.wav"), ben = indexOf ("/show/ben.wav");
        SCOPED_TRACE (reversed ? "reversed" : "same order");

        EXPECT_EQ (findClip (fresh.edit.clips, 1)->track, ana);
        EXPECT_EQ (findClip (fresh.edit.clips, 2)->track, ben);
        EXPECT_TRUE (findClip (fresh.edit.clips, 2)->struck);
        EXPECT_EQ (fresh.edit.syncs[(size_t) ben].offset, 960);
        EXPECT_EQ (fresh.edit.syncs[(size_t) ana].offset, 0);
        EXPECT_EQ (fresh.edit.markers[0].track, ben);
        EXPECT_EQ (fresh.tracks[(size_t) ana].gain, -3.0f);
        EXPECT_TRUE (fresh.tracks[(size_t) ben].muted);
        EXPECT_FALSE (fresh.tracks[(size_t) ana].muted);
        EXPECT_EQ (fresh.edits, 7);
    }
}

TEST (OpeningAndSaving, tracksMatchByPathThenLetterCaseElseNotAtAll)
{
    SavedSession saved;
    saved.tracks.resize (2);
    saved.tracks[0].file = juce::File ("/show/ANA.wav");
    saved.tracks[1].file = juce::File ("/show/ben.wav");

    Session session;
    for (const char* path : { "/show/ben.wav", "/show/ana.wav" })
    {
        Track track;
        track.audio = recording (path, {});
        session.tracks.push_back (track);
    }
    EXPECT_EQ (matchSavedTracks (session, saved), (std::vector<int> { 1, 0 }));

    session.tracks[1].audio = recording ("/elsewhere/ana.wav", {});
    EXPECT_TRUE (matchSavedTracks (session, saved).empty());

    // Unmatched, the saved tracks are taken in order.
    saved.edit.clips = { line (1, 1, 0, 10) };
    carryOn (session, saved);
    EXPECT_EQ (session.edit.clips[0].track, 1);
    EXPECT_EQ (session.edit.syncs.size(), 2u);
}

TEST (OpeningAndSaving, savedSessionIsFittedToItsRecordingsBeforeRoomTonesAreTaken)
{
    SavedSession saved;
    saved.sampleRate = 48000.0;
    saved.tracks.resize (2);
    saved.tracks[0].file = juce::File ("/r/a.wav");
    saved.tracks[0].gain = 40.0f; // beyond what the editor offers
    saved.tracks[1].name = "speaker 2"; // never recorded into
    saved.edit.clips = { line (1, 0, 0, 1000), line (2, 0, 5000, 900000) };
    saved.edit.nextId = 3;

    std::vector<std::shared_ptr<TrackAudio>> audio { recording ("/r/a.wav", std::vector<float> (48000, 0.01f)), nullptr };
    juce::StringArray repairs;
    const auto session = sessionFromSaved (saved, audio, repairs, 1);

    ASSERT_EQ (session.tracks.size(), 2u);
    EXPECT_EQ (session.tracks[1].audio->name, "speaker 2");
    EXPECT_EQ (session.tracks[1].audio->size(), 480000) << "ten seconds of silence";
    EXPECT_EQ (session.tracks[0].gain, 6.0f);
    EXPECT_EQ (session.edit.clips[1].audioEnd, 48000) << "cut to the recording";
    EXPECT_EQ (session.edit.syncs.size(), 2u);
    EXPECT_EQ (repairs.size(), 3) << "the gain, the audio cut to the recording, the line cut to the audio";
    for (const auto& track : session.tracks)
        EXPECT_NE (track.roomTone, nullptr);
    EXPECT_TRUE (session.tracks[0].bleedRegions.empty());
    EXPECT_EQ (session.tracks[0].peakMax.size(), 188u);

    // Every warning of every recording and every repair in one text.
    audio[0]->warnings = "a.wav is damaged: 1 s of it could not be decoded and plays as silence.";
    audio[1] = recording ("/r/b.wav", {});
    audio[1]->warnings = "b.wav ends early.";
    const auto text = openNotesText (audio, repairs);
    for (const auto& part : { audio[0]->warnings, audio[1]->warnings, repairs[0], repairs[1] })
        EXPECT_TRUE (text.contains (part)) << part;
    EXPECT_EQ (openNotesText ({ audio[0] }, {}), audio[0]->warnings);
    EXPECT_EQ (openNotesText ({}, {}), "");
}
