/*
 * Tests recording into take files: how takes are named, how a refused start is reported, the live
 * view while recording, and what happens to a take that is too short, cut short by a full disk, or
 * finished after the session changed. The RecordingTest fixture arms a track by setting its input
 * and armed flag. Its record helper then starts a scripted recording, feeds synthetic talk through
 * the recorder and stops. Each test then checks the status text, the track's audio and the folders
 * under the editor's recordings path. ScopedFileSizeLimit stands in for a full disk by capping how
 * large a file the process may write.
 */
#include "main/TrackFiles.h"
#include "session/Settings.h"
#include "tests/main/TracksTestKit.h"
#include "tests/support/FileSizeLimit.h"

namespace
{
using vl::test::TracksTest;

class RecordingTest : public TracksTest
{
protected:
    // Read from the editor on each call, so it follows whichever editor the fixture holds at that
    // moment.
    juce::File takesFolder() const { return juce::File (editor->recordingsFolderPath); }

    /** Arms track t to record from input channel `input`. */
    void arm (int t, int input)
    {
        // t must be the index of an existing track, and input is a 0-based input channel.
        session().tracks[(size_t) t].input = input;
        session().tracks[(size_t) t].armed = true;
    }

    /** A scripted recording of `seconds` of talk on each input the armed tracks use. */
    void record (double seconds, int inputs = 1)
    {
        editor->startRecording (true);
        // An ASSERT here only leaves this helper; the status text in the message says why the
        // start was refused.
        ASSERT_TRUE (editor->recorder.isRecording()) << status();
        std::vector<std::vector<float>> signals;
        for (int c = 0; c < inputs; ++c)
            signals.push_back (vl::test::talk (48000.0, seconds, { { 0.2, seconds - 0.2 } }, (uint32_t) c + 1));
        vl::test::feedRecorder (*editor, signals);
        editor->stopRecording (true);
    }
};

TEST (TrackFiles, TakesAreNamedAfterTheirTracks)
{
    struct Case
    {
        std::vector<vl::ArmedTrack> armed;
        juce::StringArray expected;
    };
    // Names are trimmed, blank or unusable names fall back to "speaker" plus the number given with
    // the track, and repeats of a name, compared without regard to case, get a numeric suffix.
    const Case cases[] = {
        { { { "Ann", 1 }, { "  Bob ", 3 } }, { "Ann.wav", "Bob.wav" } },
        { { { "", 2 }, { "   ", 4 } }, { "speaker 2.wav", "speaker 4.wav" } },
        { { { "Ann", 1 }, { "Ann", 2 }, { "ann", 3 } }, { "Ann.wav", "Ann 2.wav", "ann 3.wav" } },
        { { { "a/b: c?", 1 } }, { "ab c.wav" } },
        // Used to go wrong: a name of only illegal characters became ".wav", a hidden file.
        { { { "???", 2 }, { "**", 3 } }, { "speaker 2.wav", "speaker 3.wav" } },
        { { { "...", 1 }, { ".intro", 2 } }, { "speaker 1.wav", "intro.wav" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vl::takeFileNames (c.armed), c.expected) << c.expected.joinIntoString (", ");

    const auto longName = vl::takeFileNames ({ { juce::String::repeatedString ("x", 300), 1 } })[0];
    // 300 characters are cut to 128, plus the 4 characters of ".wav", giving 132.
    EXPECT_EQ (longName.length(), 128 + 4);
}

// A take was named after its track cut to 128 characters, so a track named with four-byte
// characters got a name of 516 bytes, which no file system here takes, and the take couldn't be
// recorded. The name is cut by bytes, between characters, the " 2" of a second take of that name
// within the same room.
TEST (TrackFiles, regressionATakeNameFitsTheSystemInBytes)
{
    const auto mics = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\x99"), 100);
    const auto names = vl::takeFileNames ({ { mics, 1 }, { mics, 2 } });
    ASSERT_EQ (names.size(), 2);
    // 62 four-byte characters make 248 bytes, so "x.wav" is 252 bytes and "x 2.wav" is 254, both
    // within 255. 63 characters would give 258 bytes for the second take.
    EXPECT_EQ (names[0], mics.substring (0, 62) + ".wav");
    EXPECT_EQ (names[1], mics.substring (0, 62) + " 2.wav");
    for (const auto& name : names)
        EXPECT_LE (name.getNumBytesAsUTF8(), 255u) << name.length();
}

TEST_F (RecordingTest, EachRefusalSaysWhatToDoAndLeavesNothingOnDisk)
{
    struct Case
    {
        int tracks;
        bool armed;
        int input;
        bool scripted;
        const char* text;
    };
    // A track input of -1 means no input has been picked. Every case changes only the second
    // track, when there are any tracks.
    const Case cases[] = {
        { 0, false, -1, true, "No audio tracks yet: Ctrl+T (or right-click > New Audio Track) makes one to record into." },
        { 2, false, 0, true, "Arm a track to record into: the circle next to its M and S." },
        { 2, true, 0, false,
          "No inputs are on: tick the mics' inputs in Audio Setup, then pick each track's input (right-click its name > "
          "Input)." },
        { 2, true, -1, true, "Pick an input for speaker 2: right-click its name > Input." },
    };

    for (const auto& c : cases)
    {
        // A fresh editor for each case, so an arming or tracks made in one case don't carry into
        // the next.
        editor = std::make_unique<MainComponent> (false);
        editor->recordingsFolderPath = takesFolder().getFullPathName();
        makeTracks (c.tracks);
        if (c.tracks > 0)
        {
            session().tracks[1].armed = c.armed;
            session().tracks[1].input = c.input;
        }

        editor->startRecording (c.scripted);

        EXPECT_EQ (status(), c.text);
        EXPECT_FALSE (editor->recorder.isRecording());
        EXPECT_TRUE (editor->recordingTrackIds.empty());
        // A refusal must not even create the take folder.
        EXPECT_FALSE (takesFolder().exists()) << c.text;
    }
}

TEST_F (RecordingTest, ATakeOfSomeTracksReplacesOnlyThose)
{
    makeTracks (2);
    arm (1, 0);
    // Kept to show by pointer equality that the unarmed track's audio is left as it was.
    const auto first = session().tracks[0].audio;

    editor->startRecording (true);
    EXPECT_EQ (status(), "Recording speaker 2. Stop (or Space) ends it. Nothing plays through the speakers.");
    EXPECT_EQ (editor->recordingTrackIds, std::vector<int> { 1 });
    // Live peaks are taken one per 256-sample block.
    EXPECT_EQ (editor->timeline.livePeakBlock, 256.0);
    EXPECT_TRUE (editor->recordButton.showOn);

    // The live waveform and length follow what was recorded.
    vl::test::feedRecorder (*editor, { vl::test::talk (48000.0, 3.0, { { 0.5, 2.5 } }) });
    editor->updateWhileRecording();
    ASSERT_EQ (editor->recordingPeaks.size(), 1u);
    // 3 s at 48 kHz is 144000 samples, which integer division makes 562 whole blocks of 256.
    EXPECT_EQ (editor->recordingPeaks[0].size(), 3u * 48000u / 256u);
    EXPECT_EQ (editor->timeline.liveLength, 3 * 48000);
    // The playhead follows the end of what has been recorded so far.
    EXPECT_EQ (editor->timeline.playhead, 3 * 48000);

    editor->stopRecording (true);

    EXPECT_FALSE (editor->recorder.isRecording());
    EXPECT_TRUE (editor->recordingTrackIds.empty());
    EXPECT_TRUE (editor->recordingPeaks.empty());
    EXPECT_EQ (editor->timeline.liveLength, 0);
    EXPECT_FALSE (editor->recordButton.showOn);

    const auto folders = takesFolder().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    const auto take = folders[0].getChildFile ("speaker 2.wav");
    EXPECT_TRUE (take.existsAsFile());
    EXPECT_EQ (status(), "Recorded 0:03.00 to " + folders[0].getFullPathName() + ".");

    const auto& track = session().tracks[1];
    EXPECT_EQ (track.audio->path, take.getFullPathName());
    EXPECT_EQ (track.audio->size(), 3 * 48000);
    // A take is marked as synced by same length with offset 0, because it was recorded in step
    // with the others.
    EXPECT_EQ (track.syncInfo.method, (int32_t) vl::SyncMethod::SameLength);
    EXPECT_TRUE (track.syncInfo.checked) << "a take was recorded in step with the others";
    EXPECT_EQ (session().edit.syncs[1].offset, 0);
    EXPECT_FALSE (session().edit.clips.empty());
    EXPECT_EQ (session().tracks[0].audio, first);
    EXPECT_TRUE (track.armed) << "the arming outlives the recording";
}

// Used to go wrong: take folders were named to the second, so a second recording started in the
// same second wrote into the first one's folder, over its takes.
TEST_F (RecordingTest, RegressionTwoRecordingsNeverShareAFolder)
{
    makeTracks (2);
    arm (1, 0);
    // Two recordings made one right after the other, most likely within the same second.
    record (0.6);
    record (0.7);

    const auto folders = takesFolder().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 2);
    for (const auto& f : folders)
        EXPECT_TRUE (f.getChildFile ("speaker 2.wav").existsAsFile()) << f.getFullPathName();
}

TEST_F (RecordingTest, TooShortATakeIsThrownAwayWithItsFolder)
{
    makeTracks (2);
    arm (1, 0);
    const auto audio = session().tracks[1].audio;

    record (0.3);

    EXPECT_EQ (status(), "Too short to keep: nothing recorded.");
    // The recursive search finding nothing shows that the take's folder went along with the file.
    EXPECT_TRUE (takesFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_EQ (session().tracks[1].audio, audio);
}

// Used to go wrong: throwing a short take away deleted its folder with whatever else it held.
TEST_F (RecordingTest, RegressionThrowingAShortTakeAwayDeletesOnlyItsOwnFiles)
{
    makeTracks (2);
    arm (1, 0);
    editor->startRecording (true);
    const auto folders = takesFolder().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    const auto folder = folders[0];
    const auto other = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (other.replaceWithText ("keep me"));
    // 9600 samples is 0.2 s at 48 kHz, shorter than the 0.3 s take the test above throws away.
    vl::test::feedRecorder (*editor, { std::vector<float> (9600, 0.1f) });
    editor->stopRecording (true);

    EXPECT_FALSE (folder.getChildFile ("speaker 2.wav").exists());
    EXPECT_TRUE (other.existsAsFile());
}

TEST_F (RecordingTest, ArmingSaysWhatIsNeededAndIsNoEdit)
{
    makeTracks (2);
    session().tracks[0].input = 2;
    // Both flags are cleared first, so any arming that counted as an edit would show as set.
    editor->titleMarkedUnsaved = editor->editedSinceOpen = false;

    struct Case
    {
        int track;
        const char* text;
    };
    // Input 2 is shown as "In 3". The third case toggles the second track again and so disarms it.
    const Case cases[] = {
        { 0, "Armed speaker 1 (In 3): Record (Ctrl+R) records over it." },
        { 1, "Armed speaker 2: pick its input (right-click its name > Input), then press Record." },
        { 1, "speaker 2 is no longer armed." },
    };
    for (const auto& c : cases)
    {
        editor->toggleArm (c.track);
        EXPECT_EQ (status(), c.text);
    }

    EXPECT_TRUE (session().tracks[0].armed);
    EXPECT_FALSE (session().tracks[1].armed);
    // The single history entry shows that arming and disarming added no undo steps.
    EXPECT_EQ (editor->history.entries.size(), 1u);
    EXPECT_FALSE (editor->titleMarkedUnsaved);
    EXPECT_FALSE (editor->editedSinceOpen);

    // An index with no track leaves the status as the last case left it.
    editor->toggleArm (5);
    EXPECT_EQ (status(), cases[2].text);
}

TEST_F (RecordingTest, AFullDiskIsReportedAndWhatReachedItIsKept)
{
    makeTracks (2);
    arm (1, 0);
    editor->startRecording (true);
    ASSERT_TRUE (editor->recorder.isRecording());
    {
        // A 30000-byte cap is far less than 2 s of audio needs. The limit is lifted at the end of
        // the scope, before the stop.
        const vl::test::ScopedFileSizeLimit limit (30000);
        ASSERT_TRUE (limit.isActive());
        vl::test::feedRecorder (*editor, { vl::test::talk (48000.0, 2.0, { { 0.1, 1.9 } }) });
        // The write happens on the recorder's side, so the test pumps until the recorder raises
        // writeFailed.
        ASSERT_TRUE (vl::test::pumpUntil ([&] { return editor->recorder.writeFailed.load(); }));
    }
    // When the take was cut short, stopRecording returns the same text it puts in the status line.
    EXPECT_EQ (editor->stopRecording (true), status()) << "a take cut short is the stop's failure";

    const auto& audio = *session().tracks[1].audio;
    EXPECT_TRUE (audio.path.endsWith ("speaker 2.wav")) << "the take is read in";
    EXPECT_GT (audio.size(), 0);
    EXPECT_LT (audio.size(), 10000) << "with the samples the disk took";

    // It used to say "Recorded 0:02.00 to ..." of a take that kept a fifth of that: what each file
    // kept is said, at the recording rate (the session's here).
    EXPECT_EQ (status(), "Kept " + juce::String ((double) audio.size() / 48000.0, 2) + " s of speaker 2.wav in "
                             + juce::File (audio.path).getParentDirectory().getFullPathName()
                             + " (0:02.00 recorded). Couldn't write speaker 2.wav (it is larger than this process may write).");
}

// A take read in at once that couldn't be read (the disk was full before its first sample) said why
// in the status line, and the recording's own text replaced that at once: nothing said the track
// kept its old audio.
TEST_F (RecordingTest, RegressionATakeThatCouldNotBeReadInSaysWhy)
{
    makeTracks (2);
    arm (1, 0);
    const auto before = session().tracks[1].audio;
    editor->startRecording (true);
    ASSERT_TRUE (editor->recorder.isRecording());
    const auto folders = takesFolder().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    const auto take = folders[0].getChildFile ("speaker 2.wav");
    {
        // Not a byte past the header the take has on the disk already.
        const vl::test::ScopedFileSizeLimit limit (take.getSize());
        ASSERT_TRUE (limit.isActive());
        vl::test::feedRecorder (*editor, { vl::test::talk (48000.0, 2.0, { { 0.1, 1.9 } }) });
        ASSERT_TRUE (vl::test::pumpUntil ([&] { return editor->recorder.writeFailed.load(); }));
    }

    EXPECT_EQ (editor->stopRecording (true), status());
    EXPECT_TRUE (status().startsWith ("Kept 0.00 s of speaker 2.wav in " + folders[0].getFullPathName()
                                      + " (0:02.00 recorded). Couldn't write speaker 2.wav (it is larger than this process may write). "
                                      "The take speaker 2.wav was kept in its folder but couldn't be read into its track: "))
        << status();
    EXPECT_EQ (session().tracks[1].audio, before) << "the track keeps what it had";
}

TEST_F (RecordingTest, TakesAreNotReadIntoAnotherSession)
{
    makeTracks (2);
    arm (1, 0);
    editor->startRecording (true);

    // An open that finishes while recording installs other tracks.
    vl::Session other;
    for (int i = 0; i < 2; ++i)
    {
        vl::Track t;
        // Each track gets a distinct name, so the check of the second track's name shows that the
        // installed session is still in place.
        t.audio = vl::makeEmptyTrackAudio ("other " + juce::String (i + 1), 48000.0);
        other.tracks.push_back (t);
        // One sync entry per track, matching the tracks pushed above.
        other.edit.syncs.emplace_back();
    }
    // Installed while the recorder runs, so the stop below finds different tracks.
    editor->installSession (std::move (other), {});

    vl::test::feedRecorder (*editor, { vl::test::talk (48000.0, 1.0, { { 0.2, 0.8 } }) });
    editor->stopRecording (true);

    EXPECT_EQ (trackName (1), "other 2");
    EXPECT_TRUE (status().endsWith ("The session changed while recording: the takes were not read in.")) << status();
    // The take stays on disk even though it was not read into any track.
    EXPECT_EQ (takesFolder().findChildFiles (juce::File::findFiles, true, "*.wav").size(), 1) << "the take is kept";
}

} // namespace

namespace
{
TEST (AudioSetup, TheDeviceSetupIsWrittenBackOnlyWhenThereIsOne)
{
    // The temporary home keeps this test's settings folder apart from the user's own.
    vl::test::TempHome home;
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto file = vl::settingsFolder().getChildFile ("audio-setup.xml");

    {
        // A headless editor, and one with audio but no saved setup, both write nothing.
        MainComponent headless (false);
        headless.saveAudioSetup();
        MainComponent withoutSavedSetup (true);
        withoutSavedSetup.saveAudioSetup();
        EXPECT_FALSE (file.exists()) << "nothing chosen, nothing written";
    }

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Nowhere\" "
                                       "audioDeviceRate=\"44100.0\"/>\n"));
    // Built while the file exists so it loads that setup. The file is then deleted, so whatever
    // exists after saveAudioSetup was written by the save.
    MainComponent editor (true);
    ASSERT_TRUE (file.deleteFile());

    editor.saveAudioSetup();
    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "DEVICESETUP");
    // The device name loaded from the file is the one written back.
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "Nowhere");
}
} // namespace
