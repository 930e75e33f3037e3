#include "tests/main/EditorRig.h"

#include "main/OpeningAndSaving.h"
#include "session/SessionFile.h"
#include "session/Settings.h"
#include "tests/support/AudioFiles.h"

#include <gtest/gtest.h>

using namespace vl;
using vl::test::EditorRig;

namespace
{
const juce::Array<juce::File>& scene()
{
    return test::sceneRecordings().files;
}

juce::Array<juce::File> reversed (juce::Array<juce::File> files)
{
    std::reverse (files.begin(), files.end());
    return files;
}

/** Every line as (its recording, start, end, left out), in a fixed order: the same speakers' lines
    compare equal whatever order the tracks are in. */
std::vector<std::tuple<juce::String, int64_t, int64_t, bool>> linesBySpeaker (const Session& session)
{
    std::vector<std::tuple<juce::String, int64_t, int64_t, bool>> lines;
    for (const auto& clip : session.edit.clips)
        lines.emplace_back (session.tracks[(size_t) clip.track].audio->path, clip.start, clip.end, clip.struck);
    std::sort (lines.begin(), lines.end());
    return lines;
}

int trackOf (const Session& session, const juce::File& file)
{
    for (size_t i = 0; i < session.tracks.size(); ++i)
        if (session.tracks[i].audio->path == file.getFullPathName())
            return (int) i;
    return -1;
}
} // namespace

TEST (OpenTracks, twoSceneRecordingsOpenAsSyncedTracksWithLines)
{
    EditorRig rig;
    auto& editor = rig.editor();

    editor.importAudioFiles (scene());
    EXPECT_EQ (editor.progressText, "Reading 2 files...");
    EXPECT_GE (editor.progress, 0.0f);
    EXPECT_TRUE (editor.session.tracks.empty()) << "the old session stays until the new one is ready";
    ASSERT_TRUE (rig.waitForOpen());

    EXPECT_TRUE (rig.alerts.empty());
    const auto& session = editor.session;
    ASSERT_EQ (session.tracks.size(), 2u);
    EXPECT_EQ (session.sampleRate, 48000.0);
    EXPECT_GT (session.edit.clips.size(), 6u);
    for (const auto& track : session.tracks)
    {
        EXPECT_EQ (track.peakMax.size(), (size_t) ((track.audio->size() + 255) / 256));
        EXPECT_NE (track.roomTone, nullptr);
    }
    EXPECT_NEAR ((double) session.edit.syncs[1].offset / session.sampleRate, test::sceneRecordings().secondOffsetSeconds,
                 0.02);

    // Installed as new: one undo step, nothing unsaved, no file, the loop off around everything.
    EXPECT_EQ (editor.history.entries.size(), 1u);
    EXPECT_FALSE (editor.titleMarkedUnsaved || editor.editedSinceOpen);
    EXPECT_TRUE (editor.sessionFile.isEmpty());
    EXPECT_FALSE (editor.timeline.loopOn);
    EXPECT_EQ (editor.timeline.loopEnd, editor.timeline.contentLength());
    EXPECT_TRUE (editor.statusLine.getText().startsWith ("ben: ")) << editor.statusLine.getText();
}

TEST (OpenTracks, whatCannotBeReadIsSaidInOneAlertAndChangesNothing)
{
    EditorRig rig;
    auto& editor = rig.editor();
    const auto folder = rig.home.folder();

    // A pipe named like a recording must never be opened for reading: that would wait forever.
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not audio");

    struct Case
    {
        juce::Array<juce::File> files;
        juce::String error;
    };
    // Each file that can't be read is named, with why.
    const Case cases[] = {
        { { pipe }, "Couldn't read these files as audio.\npipe.wav: it isn't a regular file." },
        { { text, folder.getChildFile ("missing.wav") },
          "Couldn't read these files as audio.\nnotes.wav: it isn't audio Velmora reads (WAV, AIFF, FLAC, MP3 or Ogg "
          "Vorbis).\nmissing.wav: it isn't there (moved, renamed or deleted?)." },
        { { scene()[0], pipe }, "Couldn't read pipe.wav: it isn't a regular file.\nThe other file wasn't opened either." },
    };

    for (const auto& c : cases)
    {
        editor.importAudioFiles (c.files);
        ASSERT_TRUE (rig.waitForOpen());
        ASSERT_EQ (rig.alerts.size(), 1u) << c.error;
        EXPECT_EQ (rig.alerts[0].title, "Couldn't open");
        EXPECT_EQ (rig.alerts[0].text, c.error);
        rig.answer (0);
        EXPECT_TRUE (editor.session.tracks.empty());
    }

    // Only audio files are taken from a drop; none at all is nothing.
    EXPECT_FALSE (editor.isInterestedInFileDrag ({ "/a/notes.txt", "/a/b" }));
    for (const char* path : { "/a/A.WAV", "/a/b.Flac", "/a/s.velmora", "/a/folder.wav" })
        EXPECT_TRUE (editor.isInterestedInFileDrag ({ "/a/notes.txt", path })) << path;
    editor.filesDropped ({ text.withFileExtension ("txt").getFullPathName() }, 0, 0);
    EXPECT_EQ (editor.openWorker, nullptr);
    EXPECT_TRUE (rig.alerts.empty());
}

// Files an open left out used to go unsaid: a dropped .txt was ignored silently, a session file
// dropped with recordings too, and command-line paths that name no file were dropped without a word.
// Each is now named with why, beside what the open did.
TEST (OpenTracks, regressionFilesLeftOutOfAnOpenAreNamed)
{
    EditorRig rig;
    auto& editor = rig.editor();
    const auto folder = rig.home.folder();
    const auto notes = folder.getChildFile ("notes.txt");
    notes.replaceWithText ("notes");
    const auto show = folder.getChildFile ("show.vl");
    show.replaceWithText ("{}");

    // Nothing left to open: the status line says what was left out, and nothing else happens.
    editor.filesDropped ({ notes.getFullPathName() }, 0, 0);
    EXPECT_EQ (editor.openWorker, nullptr);
    EXPECT_EQ (editor.statusLine.getText(), "Not opened: notes.txt (not a WAV, AIFF, FLAC, MP3 or Ogg Vorbis file).");

    // The recordings open; what was left out is said after the open's own status.
    auto files = scene();
    files.add (notes);
    files.add (show);
    editor.importAudioFiles (files, { "/gone/take.wav (not found)" });
    ASSERT_TRUE (rig.waitForOpen());
    EXPECT_EQ (editor.session.tracks.size(), 2u);
    EXPECT_TRUE (rig.alerts.empty());
    const auto status = editor.statusLine.getText();
    EXPECT_TRUE (status.startsWith ("ben: ")) << status;
    EXPECT_TRUE (status.endsWith ("Not opened: /gone/take.wav (not found), notes.txt (not a WAV, AIFF, FLAC, MP3 or Ogg "
                                  "Vorbis file), show.vl (a session: open it on its own)."))
        << status;

    // An open that fails says it in the same alert.
    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    editor.importAudioFiles ({ text, notes });
    ASSERT_TRUE (rig.waitForOpen());
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].text, "Couldn't read these files as audio.\n"
                                   "text.wav: it isn't audio Velmora reads (WAV, AIFF, FLAC, MP3 or Ogg Vorbis).\n\n"
                                   "Not opened: notes.txt (not a WAV, AIFF, FLAC, MP3 or Ogg Vorbis file).");

    // Continuing earlier work still says what was left out (the continued text used to replace it).
    rig.alerts.clear();
    editor.pushUndo ("Mark bad take"); // edited, so the next open autosaves and offers it back
    files = scene();
    files.add (notes);
    editor.importAudioFiles (files);
    ASSERT_TRUE (rig.waitForOpen());
    ASSERT_EQ (rig.alerts.size(), 1u);
    ASSERT_EQ (rig.alerts[0].title, "Carry on?");
    rig.answer (1);
    EXPECT_EQ (editor.statusLine.getText(),
               "Continued where you left off.  Not opened: notes.txt (not a WAV, AIFF, FLAC, MP3 or Ogg Vorbis file).");
}

TEST (OpenTracks, damagedRecordingsOpenWithEveryWarningInOneAlert)
{
    EditorRig rig;
    juce::Array<juce::File> cut;
    for (const auto& file : scene())
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto copy = rig.home.folder().getChildFile (file.getFileName());
        ASSERT_TRUE (copy.replaceWithData (bytes.getData(), bytes.getSize() * 2 / 3));
        cut.add (copy);
    }

    ASSERT_TRUE (rig.importAndWait (cut));
    EXPECT_EQ (rig.editor().session.tracks.size(), 2u);
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, mendedTitle);
    for (const char* warning : { "ana.wav ends early", "ben.wav ends early" })
        EXPECT_TRUE (rig.alerts[0].text.contains (warning)) << rig.alerts[0].text;
}

TEST (OpenTracks, regressionCarryOnKeepsLinesOnTheirSpeakersInEitherOrder)
{
    // "Carry on?" used to copy the saved tracks by position: the same recordings opened in another
    // order put the lines on the wrong speakers.
    EditorRig rig;
    auto& editor = rig.editor();
    ASSERT_TRUE (rig.importAndWait (scene()));
    ASSERT_FALSE (editor.session.edit.clips.empty());

    // Edits: one of Ben's lines left out, Ana turned down, a rule changed.
    const auto ben = trackOf (editor.session, scene()[1]);
    for (auto& clip : editor.session.edit.clips)
        if (clip.track == ben)
        {
            clip.struck = true;
            break;
        }
    editor.session.tracks[(size_t) trackOf (editor.session, scene()[0])].gain = -4.0f;
    editor.session.edit.rules.maxPause = 0.8f;
    editor.retime();
    editor.pushUndo ("Mark bad take");
    const auto edited = linesBySpeaker (editor.session);

    for (const auto& order : { reversed (scene()), scene() })
    {
        // Leaving the edited session autosaves it; opening the same recordings offers it back.
        ASSERT_TRUE (rig.importAndWait (order));
        ASSERT_EQ (rig.alerts.size(), 1u);
        EXPECT_EQ (rig.alerts[0].title, "Carry on?");
        EXPECT_EQ (rig.alerts[0].buttons, juce::StringArray ({ "Continue", "Start Fresh" }));
        rig.answer (1);

        EXPECT_EQ (editor.statusLine.getText(), "Continued where you left off.");
        EXPECT_EQ (editor.session.tracks[0].audio->path, order[0].getFullPathName());
        EXPECT_EQ (linesBySpeaker (editor.session), edited);
        EXPECT_EQ (editor.session.tracks[(size_t) trackOf (editor.session, scene()[0])].gain, -4.0f);
        EXPECT_EQ (editor.session.tracks[(size_t) trackOf (editor.session, scene()[1])].gain, 0.0f);
        EXPECT_EQ (editor.session.edit.rules.maxPause, 0.8f);
        EXPECT_NEAR ((double) editor.session.edit.syncs[(size_t) trackOf (editor.session, scene()[1])].offset
                         - (double) editor.session.edit.syncs[(size_t) trackOf (editor.session, scene()[0])].offset,
                     test::sceneRecordings().secondOffsetSeconds * 48000.0, 0.02 * 48000.0);
        EXPECT_EQ (editor.history.entries.size(), 1u);
        editor.pushUndo ("Mark bad take"); // edited again, so the next open autosaves it
    }

    // Start Fresh takes the new analysis.
    ASSERT_TRUE (rig.importAndWait (scene()));
    rig.answer (2);
    EXPECT_EQ (editor.session.edit.rules.maxPause, TimingRules().maxPause);
    for (const auto& clip : editor.session.edit.clips)
        EXPECT_FALSE (clip.struck && ! clip.bleed);
}

TEST (OpenTracks, carryOnInARotatedOrderGivesEverySpeakerBackTheirLinesAndSettings)
{
    // Three speakers, so that the saved order applied the wrong way round can't pass for the right
    // one (with two, a swap is its own inverse).
    EditorRig rig;
    auto& editor = rig.editor();
    const auto folder = rig.home.folder().getChildFile ("show");
    ASSERT_TRUE (folder.createDirectory());
    juce::Array<juce::File> files;
    for (int k = 0; k < 3; ++k)
    {
        // Each speaker talks for a second at a time of their own.
        std::vector<float> samples (6 * 48000);
        const auto voice = test::sine (48000, 180.0 + 40.0 * k, 48000.0, 0.3f);
        std::copy (voice.begin(), voice.end(), samples.begin() + (size_t) (24000 + 72000 * k));
        files.add (folder.getChildFile (juce::StringArray { "ana.wav", "ben.wav", "cy.wav" }[k]));
        ASSERT_TRUE (test::writeAudioFile (files.getLast(), { samples }, 48000.0, 16));
    }

    struct Speaker
    {
        int lineId;
        bool muted, solo;
        float gain, pan;
        uint32_t colour;
    };
    const Speaker speakers[] = {
        { 11, true, false, -3.0f, -0.5f, 0xff3366ccu },
        { 12, false, true, 2.0f, 0.25f, 0xffcc6633u },
        { 13, true, true, -7.5f, 0.75f, 0xff66cc33u },
    };

    // Each speaker's work: one line of their own (ids 11 to 13, each at its own place) and every
    // track setting different.
    ASSERT_TRUE (rig.importAndWait (files));
    editor.session.edit.clips.clear();
    for (int k = 0; k < 3; ++k)
    {
        const auto track = trackOf (editor.session, files[k]);
        ASSERT_GE (track, 0);
        const auto& s = speakers[k];
        auto& t = editor.session.tracks[(size_t) track];
        t.muted = s.muted;
        t.solo = s.solo;
        t.gain = s.gain;
        t.pan = s.pan;
        t.colour = s.colour;
        Clip line;
        line.id = s.lineId;
        line.track = track;
        line.audioStart = line.start = 20000 + 72000 * k;
        line.end = line.audioEnd = 76000 + 72000 * k;
        editor.session.edit.clips.push_back (line);
    }
    editor.session.edit.nextId = 14;
    editor.retime();
    editor.pushUndo ("Mark bad take");

    // The same recordings again, rotated: leaving the edited session autosaves it, and it is offered.
    const juce::Array<juce::File> rotated { files[1], files[2], files[0] };
    ASSERT_TRUE (rig.importAndWait (rotated));
    ASSERT_EQ (rig.alerts.size(), 1u);
    ASSERT_EQ (rig.alerts[0].title, "Carry on?");
    rig.answer (1);

    const auto& session = editor.session;
    ASSERT_EQ (session.tracks.size(), 3u);
    ASSERT_EQ (session.edit.clips.size(), 3u);
    EXPECT_EQ (session.tracks[0].audio->path, files[1].getFullPathName());
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (files[k].getFileName());
        const auto track = trackOf (session, files[k]);
        const auto& s = speakers[k];
        const auto* line = findClip (session.edit.clips, s.lineId);
        ASSERT_NE (line, nullptr);
        EXPECT_EQ (line->track, track);
        EXPECT_EQ (line->start, 20000 + 72000 * k);

        const auto& t = session.tracks[(size_t) track];
        EXPECT_EQ (t.muted, s.muted);
        EXPECT_EQ (t.solo, s.solo);
        EXPECT_EQ (t.gain, s.gain);
        EXPECT_EQ (t.pan, s.pan);
        EXPECT_EQ (t.colour, s.colour);
    }
}

TEST (OpenWorker, aNewOpenCancelsTheOneUnderWay)
{
    EditorRig rig;
    auto& editor = rig.editor();

    // The first open is cancelled while it reads; only the second is installed, and nothing is said.
    editor.importAudioFiles ({ scene()[0] });
    editor.importAudioFiles (scene());
    ASSERT_TRUE (rig.waitForOpen());
    rig.settle();
    EXPECT_TRUE (rig.alerts.empty());
    EXPECT_EQ (editor.session.tracks.size(), 2u);
    EXPECT_TRUE (editor.cancelledWorkers.empty());
}

TEST (OpenTracks, regressionOpenFilesDoesNotWaitForTheWorkerNorLetItsResultLandLater)
{
    // openFiles used to join the running worker (blocking until its whole analysis ended) and that
    // worker's result then replaced the files just opened.
    EditorRig rig;
    auto& editor = rig.editor();

    editor.importAudioFiles (scene());
    ASSERT_TRUE (editor.openFiles ({ scene()[1] }));
    EXPECT_EQ (editor.session.tracks.size(), 1u);
    EXPECT_NE (editor.openCancel, nullptr);
    EXPECT_TRUE (editor.openCancel->load()) << "the worker was told to stop";

    rig.settle (500);
    ASSERT_TRUE (rig.waitForOpen());
    EXPECT_EQ (editor.session.tracks.size(), 1u);
    EXPECT_EQ (editor.session.tracks[0].audio->path, scene()[1].getFullPathName());
    EXPECT_TRUE (rig.alerts.empty());

    // An empty list is no audio at all.
    EXPECT_FALSE (editor.openFiles ({}));
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].text, "Couldn't read these files as audio.");
}

TEST (OpenTracks, regressionDroppingFilesWhileRecordingKeepsTheTakes)
{
    // A drop while recording used to stop the recording and then cancel the open of its takes.
    EditorRig rig;
    auto& editor = rig.editor();
    const auto take = rig.home.folder().getChildFile ("take").getChildFile ("speaker 1.wav");
    ASSERT_EQ (editor.recorder.start ({ 0 }, { take }, 48000.0), "");

    editor.filesDropped ({ scene()[0].getFullPathName(), scene()[1].getFullPathName() }, 0, 0);
    EXPECT_EQ (editor.openWorker, nullptr) << "the dropped files wait";
    EXPECT_EQ (editor.openCancel, nullptr) << "nothing was cancelled";
    EXPECT_TRUE (editor.statusLine.getText().startsWith ("Recording stopped")) << editor.statusLine.getText();
    editor.recorder.stop();
}

TEST (OpenWorker, closingWhileAWorkerRunsEndsCleanly)
{
    EditorRig rig;
    rig.editor().importAudioFiles (scene());
    rig.settle (30);
    rig.destroyEditor();

    // What the worker posted before it heard the cancel finds the editor gone.
    rig.settle (300);
    EXPECT_TRUE (rig.alerts.empty());
}
