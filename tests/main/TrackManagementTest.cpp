/*
 * Tests adding, deleting and re-reading tracks through the main component, using the TracksTest
 * fixture (editor, session(), status(), makeTracks, folder). Each test builds clips, markers,
 * retakes and sync rows by hand, then checks how one call renumbers them, keeps the undo history
 * and sets the status text. A read started with false as the last argument of replaceTrackAudio
 * finishes on another thread. Its result waits in the message queue, so those tests wait for the
 * threads, change the session, and then pump the loop to see where the result lands.
 */
#include "main/TrackFiles.h"
#include "main/MainTexts.h"
#include "session/SessionFile.h"
#include "tests/main/TracksTestKit.h"
#include "tests/support/Scene.h"
#include "tests/support/SceneFiles.h"

#include <cmath>

namespace
{
using vl::test::TracksTest;
using vl::test::writeTalk;

// Collects the ids in the order the clips are stored in the edit, which is what the id-order
// checks rely on.
std::vector<int> clipIdsOfTrack (const vl::Session& session, int track)
{
    std::vector<int> ids;
    for (const auto& c : session.edit.clips)
        if (c.track == track)
            ids.push_back (c.id);
    return ids;
}

TEST_F (TracksTest, NewTrackOfAnEmptyEditorIsTenSilentSecondsWaitingForARecording)
{
    editor->newAudioTrack();

    auto& s = session();
    ASSERT_EQ (s.tracks.size(), 1u);
    EXPECT_EQ (s.sampleRate, 48000.0) << "no device: 48 kHz";
    const auto& track = s.tracks[0];
    EXPECT_EQ (track.audio->name, "speaker 1");
    EXPECT_TRUE (track.audio->path.isEmpty());
    // Ten seconds at 48 kHz is 480000 samples.
    EXPECT_EQ (track.audio->size(), 480000);
    // One peak entry per 256 samples: 480000 / 256 = 1875.
    EXPECT_EQ (track.peakMin.size(), 1875u);
    EXPECT_EQ (track.syncInfo.method, (int32_t) vl::SyncMethod::SameLength);
    EXPECT_EQ (track.syncInfo.confidence, 1.0f);
    EXPECT_TRUE (track.syncInfo.checked);
    EXPECT_EQ (track.input, -1) << "no device, no inputs";
    EXPECT_FALSE (track.armed);
    EXPECT_NE (track.roomTone, nullptr);
    ASSERT_EQ (s.edit.syncs.size(), 1u);
    EXPECT_EQ (s.edit.syncs[0].maxPause, -1.0f);
    EXPECT_EQ (status(), "New audio track (speaker 1): arm it (the circle by M and S) and press Record, or right-click "
                         "it > Import Audio.");

    // A second track joins the session and nothing before it can be undone.
    s.edit.syncs[0].maxPause = 1.0f;
    editor->pushUndo ("Max pause for speaker 1");
    ASSERT_EQ (editor->history.entries.size(), 2u);
    editor->newAudioTrack();
    EXPECT_EQ (trackName (1), "speaker 2");
    EXPECT_EQ (s.edit.syncs.size(), 2u);
    ASSERT_EQ (editor->history.entries.size(), 1u);
    EXPECT_EQ (editor->history.entries[0].label, "Open");
    // The single entry left is labelled "Open" and holds the edit as it is with two tracks, so
    // undo cannot go back before the new track.
    EXPECT_EQ (editor->history.entries[0].state, s.edit);
    EXPECT_TRUE (editor->titleMarkedUnsaved);
}

TEST_F (TracksTest, NewTrackTakesTheFirstSpeakerNumberNotInUse)
{
    makeTracks (2);
    session().tracks[1].audio->name = "speaker 3";

    editor->newAudioTrack();
    // With two tracks the search starts at 3. Since "speaker 3" is already in use, the new track
    // gets 4.
    EXPECT_EQ (trackName (2), "speaker 4") << "numbers start at the track count + 1, passing names in use";
}

TEST_F (TracksTest, DeletingATrackMovesTheLaterOnesDownWithTheirLinesMarkersAndSuggestions)
{
    makeTracks (3);
    auto& edit = session().edit;
    edit.clips = { clip (10, 0, 48000, 96000), clip (11, 1, 48000, 96000), clip (12, 1, 144000, 192000),
                   clip (13, 2, 240000, 288000) };
    edit.nextId = 100;
    session().retakes = { { 10, -1, 0.9f, false }, { 11, 12, 0.8f, false }, { 13, -1, 0.7f, false } };
    edit.markers = { { 20, "on the first", 0, 60000, 0 }, { 21, "on the third", 2, 250000, 0 },
                     { 22, "free", -1, 0, 5000 } };
    // Timeline positions depend on the retimed clips, so the positions are measured only after
    // retime.
    editor->retime();

    std::vector<int64_t> shown;
    for (const auto& m : edit.markers)
        shown.push_back (editor->timeline.markerTimelinePosition (m));
    // Selecting clip 11, which survives the delete, shows that the whole selection is cleared, not
    // only the deleted clips.
    editor->timeline.selectedClipIds = { 11 };

    editor->deleteTrack (0);

    ASSERT_EQ (session().tracks.size(), 2u);
    EXPECT_EQ (trackName (0), "speaker 2");
    EXPECT_EQ (edit.syncs.size(), 2u);
    // Clip 10 goes with track 0. Clips 11 and 12 move from track 1 to track 0, and clip 13 moves
    // from track 2 to track 1.
    EXPECT_EQ (clipIdsOfTrack (session(), 0), (std::vector<int> { 11, 12 }));
    EXPECT_EQ (clipIdsOfTrack (session(), 1), (std::vector<int> { 13 }));
    ASSERT_EQ (session().retakes.size(), 2u) << "the suggestion on the deleted track's line goes";
    EXPECT_EQ (session().retakes[0].id, 11);
    EXPECT_EQ (session().retakes[1].id, 13);
    EXPECT_TRUE (editor->timeline.selectedClipIds.empty());
    EXPECT_EQ (editor->history.entries.size(), 1u);
    EXPECT_EQ (status(), "Deleted speaker 1.");

    // The later track's marker follows its line on the moved track; the others stay where they were.
    ASSERT_EQ (edit.markers.size(), 3u);
    EXPECT_EQ (edit.markers[1].track, 1);
    EXPECT_EQ (edit.markers[1].src, 250000);
    // The first marker belonged to the deleted track and the third was free. Both must still show
    // at the same timeline position as before.
    EXPECT_EQ (editor->timeline.markerTimelinePosition (edit.markers[0]), shown[0]);
    EXPECT_EQ (editor->timeline.markerTimelinePosition (edit.markers[2]), shown[2]);
}

// Used to go wrong: a marker kept its track number when a track was deleted, so a marker of the
// deleted track was tied to the next track's recording (or to a track that no longer existed).
TEST_F (TracksTest, RegressionMarkerOfADeletedTrackStaysOnTheTimeline)
{
    makeTracks (2);
    auto& edit = session().edit;
    edit.clips = { clip (10, 0, 96000, 144000), clip (11, 1, 0, 48000) };
    edit.nextId = 12;
    edit.markers = { { 12, "note", 0, 100000, 0 } };
    editor->retime();
    const auto shown = editor->timeline.markerTimelinePosition (edit.markers[0]);

    editor->deleteTrack (0);

    ASSERT_EQ (edit.markers.size(), 1u);
    // Track -1 makes it a free marker, and its 'at' is set to where it was shown, so it does not
    // move.
    EXPECT_EQ (edit.markers[0].track, -1);
    EXPECT_EQ (edit.markers[0].at, shown);
}

TEST_F (TracksTest, DeletingTheLastTrackLeavesAnEmptyDefaultSession)
{
    makeTracks (1);
    session().edit.rules.maxPause = 1.2f;
    session().bpm = 90.0;
    session().edit.markers = { { 5, "m", -1, 0, 100 } };

    editor->deleteTrack (0);

    const vl::Session fresh;
    EXPECT_TRUE (session().tracks.empty());
    // The whole edit must equal a fresh Session's, so the hand-set rules, markers and ids do not
    // survive.
    EXPECT_EQ (session().edit, fresh.edit);
    EXPECT_EQ (session().edit.nextId, 1);
    EXPECT_EQ (session().bpm, 120.0);
    EXPECT_EQ (session().sampleRate, 48000.0);
    EXPECT_EQ (status(), "Deleted speaker 1: no tracks left (Ctrl+T makes one).");

    // Deleting index 0 from an empty session must do nothing.
    editor->deleteTrack (0);  // nothing left to delete
    EXPECT_TRUE (session().tracks.empty());
}

TEST_F (TracksTest, ImportIntoTheFirstTrackReplacesItsLinesAndKeepsItAtZero)
{
    makeTracks (2);
    auto& edit = session().edit;
    edit.clips = { clip (5, 0, 0, 48000), clip (6, 1, 0, 48000) };
    edit.nextId = 40;
    // Offset, max pause, drift and drift centre, as read back below. All of them except the max
    // pause are expected to be reset.
    edit.syncs[0] = { 1234, 0.75f, 0.0001, 500 };
    session().retakes = { { 5, -1, 0.5f, false } };
    auto& first = session().tracks[0];
    first.bleed = true;
    first.bleedRegions = { { 0, 100 } };
    const auto otherAudio = session().tracks[1].audio;

    const auto file = writeTalk (folder.getChildFile ("Ann.wav"), { { 0.5, 1.5 }, { 2.5, 3.4 }, { 4.2, 5.5 } });
    // With true as the last argument, the read installs before the call returns, so the checks can
    // follow at once.
    editor->replaceTrackAudio (0, file, false, true);

    const auto& track = session().tracks[0];
    EXPECT_EQ (track.audio->name, "Ann");
    EXPECT_EQ (track.audio->path, file.getFullPathName());
    // (size + 255) / 256 rounds up, so a partial last block of samples still gets a peak entry.
    EXPECT_EQ (track.peakMin.size(), (size_t) (track.audio->size() + 255) / 256);
    EXPECT_FALSE (track.bleed);
    EXPECT_TRUE (track.bleedRegions.empty());
    EXPECT_NE (track.roomTone, nullptr);

    const auto lines = clipIdsOfTrack (session(), 0);
    // Three spoken spans give three clips, numbered 40, 41, 42 from nextId 40, which leaves nextId
    // at 43.
    EXPECT_EQ (lines, (std::vector<int> { 40, 41, 42 })) << "three spoken lines, numbered on from the session's next id";
    EXPECT_EQ (edit.nextId, 43);
    EXPECT_EQ (clipIdsOfTrack (session(), 1), (std::vector<int> { 6 }));
    EXPECT_TRUE (session().retakes.empty()) << "its line is gone";
    // Comparing pointers shows that the other track's audio object is the very same one, untouched
    // by the import.
    EXPECT_EQ (session().tracks[1].audio, otherAudio);

    EXPECT_EQ (edit.syncs[0].offset, 0);
    EXPECT_EQ (edit.syncs[0].maxPause, 0.75f) << "the speaker's own pause survives";
    EXPECT_EQ (edit.syncs[0].drift, 0.0);
    EXPECT_EQ (edit.syncs[0].driftCentre, 0);
    EXPECT_EQ (track.syncInfo.method, (int32_t) vl::SyncMethod::SameLength);
    // The method is SameLength, but the track is left unchecked.
    EXPECT_FALSE (track.syncInfo.checked) << "an import is not a take";

    EXPECT_EQ (editor->history.entries.size(), 1u);
    EXPECT_TRUE (editor->titleMarkedUnsaved);
    EXPECT_EQ (status(), "Imported into Ann: 3 lines found.");
}

// Used to go wrong: a marker tied to a track's recording kept its recording position when the track
// was read again, so it jumped to wherever that position fell in the new recording.
TEST_F (TracksTest, RegressionMarkerOfAReReadTrackStaysWhereItWasShown)
{
    makeTracks (1);
    auto& edit = session().edit;
    edit.clips = { clip (1, 0, 192000, 240000) };
    edit.nextId = 2;
    edit.markers = { { 2, "fix", 0, 200000, 0 } };
    editor->retime();
    // The marker sits at recording position 200000, inside the clip that runs from 192000 to
    // 240000.
    const auto shown = editor->timeline.markerTimelinePosition (edit.markers[0]);

    editor->replaceTrackAudio (0, writeTalk (folder.getChildFile ("Ann.wav"), { { 0.5, 1.5 } }), false, true);

    ASSERT_EQ (edit.markers.size(), 1u);
    // After the re-read the marker is freed at its old timeline position, not kept at recording
    // position 200000 in the new file.
    EXPECT_EQ (edit.markers[0].track, -1);
    EXPECT_EQ (edit.markers[0].at, shown);
}

TEST_F (TracksTest, ImportIntoAnotherTrackIsPlacedByTheTurnTaking)
{
    // Two speakers taking turns, the second recorder started 2.48 s late.
    auto spec = vl::test::makeSceneSpec (2, 45.0);
    spec.speakers[1].startSeconds = 2.48;
    const auto scene = vl::test::renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    ASSERT_TRUE (vl::test::writeSceneFiles (scene, folder).isEmpty());

    // The second speaker's read is asked for while the first track is still silent; the first
    // speaker's recording arrives before it is installed, and it is placed against that.
    makeTracks (2);
    const auto threads = vl::test::threadCount();
    // Track 1's read is started first, on a thread, while track 0 is still silent.
    editor->replaceTrackAudio (1, vl::test::sceneTrackFile (scene, folder, 1), false, false);
    // The thread is done and its result waits in the queue. Track 0 is then installed at once,
    // before that result is delivered.
    ASSERT_TRUE (vl::test::waitForThreads (threads));
    editor->replaceTrackAudio (0, vl::test::sceneTrackFile (scene, folder, 0), false, true);
    const auto name = vl::test::sceneTrackFile (scene, folder, 1).getFileNameWithoutExtension();
    ASSERT_TRUE (vl::test::pumpUntil ([&] { return trackName (1) == name; }));

    const auto& info = session().tracks[1].syncInfo;
    EXPECT_EQ (info.method, (int32_t) vl::SyncMethod::TurnTaking);
    EXPECT_NEAR (info.offsetSeconds, 2.48, 0.1) << "as near as the turn-taking gets";
    EXPECT_GT (info.confidence, 0.0f);
    ASSERT_FALSE (info.alternatives.empty());
    // The first alternative equals the chosen offset, so alternatives are ordered best first.
    EXPECT_EQ (info.alternatives[0], info.offsetSeconds) << "the best match first";
    // The stored offset is in samples, for example 2.48 s * 48000 = 119040.
    EXPECT_EQ (session().edit.syncs[1].offset, (int64_t) std::llround (info.offsetSeconds * 48000.0));
}

TEST_F (TracksTest, ImportThatTheTurnTakingCannotPlaceStartsAtZeroUnsure)
{
    makeTracks (2);  // the first track is silent: nothing to line up with
    // A non-zero offset set beforehand shows that an unplaceable import resets it to 0, rather
    // than keeping it.
    session().edit.syncs[1].offset = 4800;

    editor->replaceTrackAudio (1, writeTalk (folder.getChildFile ("Bob.wav"), { { 0.5, 1.5 }, { 3.0, 4.0 } }), false,
                               true);

    const auto& info = session().tracks[1].syncInfo;
    EXPECT_EQ (info.method, (int32_t) vl::SyncMethod::TurnTaking);
    EXPECT_EQ (info.offsetSeconds, 0.0);
    EXPECT_EQ (info.confidence, 0.0f);
    EXPECT_EQ (session().edit.syncs[1].offset, 0);
    EXPECT_EQ (status(), "Imported into Bob: 2 lines found.");
}

// Ctrl+T made a 257th track, and opening 257 recordings at once made a session of 257 tracks: either
// could be saved, and the saved session then never opened again ("more than 256 tracks").
TEST_F (TracksTest, RegressionNoMoreTracksThanASessionFileHolds)
{
    makeTracks (2);
    // Fills the session up to the limit, which the status text gives as 256. The call after the
    // loop is the one that must be refused.
    while ((int) session().tracks.size() < vl::sessionFileLimits::maxTracks)
        editor->newAudioTrack();
    editor->newAudioTrack();
    EXPECT_EQ ((int) session().tracks.size(), vl::sessionFileLimits::maxTracks);
    EXPECT_EQ (status(), "No track added: the session has 256 tracks, the most it can hold.");

    juce::Array<juce::File> files;
    // 257 file paths one past the limit. The files are never created, and the test checks only
    // that the call fails and the session is kept.
    for (int i = 0; i <= vl::sessionFileLimits::maxTracks; ++i)
        files.add (folder.getChildFile ("take" + juce::String (i) + ".wav"));
    EXPECT_FALSE (editor->openFiles (files));
    EXPECT_EQ ((int) session().tracks.size(), vl::sessionFileLimits::maxTracks) << "the session stays";
}

TEST_F (TracksTest, AFileThatCannotBeReadLeavesTheTrackAsItWas)
{
    makeTracks (2);
    session().edit.clips = { clip (1, 0, 0, 48000) };
    session().edit.nextId = 2;
    editor->retime();
    session().edit.syncs[1].maxPause = 0.35f;
    // Gives the history a second entry, which must survive the failed read.
    editor->pushUndo ("Max pause for speaker 2");
    const auto audio = session().tracks[0].audio;
    const auto edit = session().edit;

    const auto bad = folder.getChildFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("not a recording"));
    editor->replaceTrackAudio (0, bad, false, true);

    EXPECT_TRUE (status().startsWith ("Couldn't read bad.wav: ")) << status();
    EXPECT_EQ (session().tracks[0].audio, audio);
    EXPECT_EQ (session().edit, edit);
    EXPECT_EQ (editor->history.entries.size(), 2u) << "the undo history stays";
}

TEST_F (TracksTest, WhatTheReadingHadToMendIsSaid)
{
    makeTracks (1);
    const auto file = writeTalk (folder.getChildFile ("Cut.wav"), { { 0.5, 1.5 } }, 4.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Only the first half of the bytes is kept, while the header still claims 4 s, so the reader
    // has to deal with a file that ends early.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize() / 2));  // the header still says 4 s

    editor->replaceTrackAudio (0, file, false, true);

    EXPECT_EQ (trackName (0), "Cut");
    EXPECT_TRUE (status().startsWith ("Imported into Cut: 1 lines found. Cut.wav ends early")) << status();
}

TEST_F (TracksTest, AReadOnItsOwnThreadShowsItIsReadingThenInstalls)
{
    makeTracks (1);
    const auto file = writeTalk (folder.getChildFile ("Ann.wav"), { { 0.5, 1.5 } });

    editor->replaceTrackAudio (0, file, false, false);
    // Without the message loop running, only the reading status appears and the track keeps its
    // name.
    EXPECT_EQ (status(), "Reading Ann.wav...");
    EXPECT_EQ (trackName (0), "speaker 1") << "nothing installed before the message loop runs";

    ASSERT_TRUE (vl::test::pumpUntil ([&] { return trackName (0) == "Ann"; }));
    EXPECT_EQ (status(), "Imported into Ann: 1 lines found.");
    EXPECT_EQ (clipIdsOfTrack (session(), 0).size(), 1u);
}

// Used to go wrong: a read remembered only the track's index, so after an earlier track was deleted
// it landed in the track that moved into that place.
TEST_F (TracksTest, RegressionReadLandsInItsTrackAfterAnEarlierOneWasDeleted)
{
    makeTracks (3);
    const auto file = writeTalk (folder.getChildFile ("Cy.wav"), { { 0.5, 1.5 } });
    const auto threads = vl::test::threadCount();

    // The read targets the third track, which moves to index 1 once track 0 is deleted.
    editor->replaceTrackAudio (2, file, false, false);
    ASSERT_TRUE (vl::test::waitForThreads (threads));  // the result waits in the message queue
    editor->deleteTrack (0);

    // The result follows its track to index 1. Index 0, now the old second track, gets no clips.
    ASSERT_TRUE (vl::test::pumpUntil ([&] { return trackName (1) == "Cy"; }));
    EXPECT_EQ (trackName (0), "speaker 2");
    EXPECT_EQ (clipIdsOfTrack (session(), 1).size(), 1u);
    EXPECT_TRUE (clipIdsOfTrack (session(), 0).empty());
}

// Used to go wrong: a read that arrived after its track was deleted, or after another session was
// opened, went into whatever track had its index then.
TEST_F (TracksTest, RegressionReadWhoseTrackIsGoneIsDropped)
{
    const auto file = writeTalk (folder.getChildFile ("Ann.wav"), { { 0.5, 1.5 } });

    struct Case
    {
        const char* what;
        std::function<void (MainComponent&)> meanwhile;
    };
    // The second case keeps the same recordings but gives each track a new identity, so the result
    // must match tracks by identity, not by index or by recording.
    const Case cases[] = {
        { "its track deleted", [] (MainComponent& e) { e.deleteTrack (1); } },
        { "another session installed",
          [] (MainComponent& e)
          {
              auto other = e.session;  // the same recordings, but other tracks
              for (auto& t : other.tracks)
                  t.identity = vl::newTrackIdentity();
              e.installSession (std::move (other), {});
          } },
    };

    for (const auto& c : cases)
    {
        // A fresh component per case, so the first case's deletion does not carry over into the
        // second.
        editor = std::make_unique<MainComponent> (false);
        makeTracks (3);
        const auto threads = vl::test::threadCount();

        editor->replaceTrackAudio (1, file, false, false);
        ASSERT_TRUE (vl::test::waitForThreads (threads));
        c.meanwhile (*editor);
        const auto names = std::vector<juce::String> { trackName (0), trackName (1) };
        const auto text = status();

        // Runs the message loop for 50 ms so the queued result is delivered and then dropped.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);  // the waiting result arrives

        EXPECT_EQ (trackName (0), names[0]) << c.what;
        EXPECT_EQ (trackName (1), names[1]) << c.what;
        EXPECT_TRUE (session().edit.clips.empty()) << c.what;
        EXPECT_EQ (status(), text) << c.what << ": dropped without a message";
    }
}

TEST_F (TracksTest, NothingChangesTheTracksWhileRecording)
{
    makeTracks (2);
    session().tracks[1].armed = true;
    session().tracks[1].input = 0;
    // Track 1 is armed on input 0 and recording starts. Each call after it must then leave the
    // tracks alone.
    editor->startRecording (true);
    ASSERT_TRUE (editor->recorder.isRecording());

    editor->newAudioTrack();
    editor->deleteTrack (0);
    editor->importAudioIntoTrack (0);
    editor->toggleArm (0);

    EXPECT_EQ (session().tracks.size(), 2u);
    EXPECT_FALSE (session().tracks[0].armed);
    // No file chooser was opened, so the import request was refused outright.
    EXPECT_EQ (editor->fileChooser, nullptr);
    // Recording is stopped so the test leaves no recorder running.
    editor->stopRecording (true);
}

// Used to go wrong: the chooser for reading a file into a track offered no Ogg Vorbis files, though
// every other road opens them.
TEST (TrackFiles, RegressionImportFilterOffersEveryAudioExtension)
{
    // The filter is a ';'-separated list of patterns such as "*.ogg".
    const auto patterns = juce::StringArray::fromTokens (vl::importAudioFilter(), ";", {});
    EXPECT_TRUE (patterns.contains ("*.ogg"));

    for (const auto& extension : { "wav", "aif", "aiff", "flac", "mp3", "ogg", "WAV", "Ogg" })
    {
        const juce::File file ("/recordings/a." + juce::String (extension));
        // The extension check ignores case, while the filter holds each pattern once, in lower
        // case.
        EXPECT_TRUE (vl::isAudioFile (file)) << extension;
        EXPECT_TRUE (patterns.contains ("*." + juce::String (extension).toLowerCase())) << extension;
    }
    // Six patterns, one for each lower-case extension in the list.
    EXPECT_EQ (patterns.size(), 6);
}

} // namespace
