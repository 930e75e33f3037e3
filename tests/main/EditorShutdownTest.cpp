#include "tests/main/EditorRig.h"
#include "tests/main/MainTestKit.h"
#include "tests/main/WarpRig.h"
#include "tests/support/HeldWorker.h"

#include "session/PrerenderCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vl;
using vl::test::EditorRig;
using vl::test::HeldWorker;

namespace
{
/** The sample frames of a WAV file; -1 when it can't be read. */
int64_t wavLength (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    return reader != nullptr ? (int64_t) reader->lengthInSamples : -1;
}

/** The two-speaker session of word-like bursts, its first line warped: a marker 0.1 s later. */
Session warpedSession()
{
    auto session = test::twoSpeakers();
    session.warpOn = true;
    auto& clip = session.edit.clips[0];
    const auto middle = (clip.audioStart + clip.audioEnd) / 2;
    clip.warp = { { clip.audioStart, clip.audioStart }, { middle, middle + test::at (0.1) },
                  { clip.audioEnd, clip.audioEnd } };
    return session;
}

/** What a case checks once the editor has gone; may be empty. */
using Afterwards = std::function<void()>;

/** Starts an export of the two speakers' mix into folder, as "everyone.wav". */
Afterwards startMixExport (EditorRig& rig, const juce::File& folder)
{
    auto& editor = rig.editor();
    test::showSession (editor, test::twoSpeakers());
    ExportChoice choice;
    choice.mix = true;
    choice.folder = folder.getFullPathName();
    choice.mixName = "everyone";
    editor.exportWith (choice);
    EXPECT_TRUE (editor.exporting);
    return [length = editor.timedLayout.length, file = folder.getChildFile ("everyone.wav")]
    {
        // The close waited for the export: its mix is whole.
        EXPECT_EQ (wavLength (file), length);
    };
}

struct Case
{
    const char* what;
    juce::String worker;
    HeldWorker::At at;
    int n;
    std::function<Afterwards (EditorRig&, const juce::File& folder)> start;
    bool finished = false;  // the close finishes the job rather than stopping it: it checks on to its end
};
} // namespace

// Used to go wrong: under load, closing the editor aborted the program ("killing thread by force",
// then "exception not rethrown"). Its pools and the recorder's thread gave a thread a few seconds to
// stop and then killed it, idle or busy, and a thread the scheduler had not run by then was killed.
// Here each job is held before its next check (or its thread before it takes a job, or ends), as a
// busy machine would hold it, and let go only once the close has begun to wait for it.
TEST (EditorShutdown, regressionClosingWhileEachJobIsStarvedWaitsForItAndKillsNoThread)
{
    const Case cases[] = {
        { "a whole-mix measurement, in its third block", "Velmora loudness", HeldWorker::At::check, 3,
          [] (EditorRig& rig, const juce::File&) -> Afterwards
          {
              test::showSession (rig.editor(), test::twoSpeakers());
              rig.editor().startLoudnessJob();
              return {};
          } },
        { "the loudness worker's thread, ending after its measurement", "Velmora loudness", HeldWorker::At::take, 2,
          [] (EditorRig& rig, const juce::File&) -> Afterwards
          {
              auto& editor = rig.editor();
              test::showSession (editor, test::twoSpeakers());
              editor.startLoudnessJob();
              EXPECT_TRUE (rig.runUntil ([&] { return editor.wholeShow.measured; }));
              return {};
          } },
        { "a full warp render, inside the clip's stretch", "Velmora warp render", HeldWorker::At::check, 3,
          [] (EditorRig& rig, const juce::File&) -> Afterwards
          {
              test::showSession (rig.editor(), warpedSession());
              clearPrerenderCaches();  // rendered for playback just now: it must be rendered again
              rig.editor().startFullWarpRender();
              return {};
          } },
        { "an open, at its second report", "Velmora open", HeldWorker::At::check, 2,
          [] (EditorRig& rig, const juce::File&) -> Afterwards
          {
              rig.editor().importAudioFiles (test::sceneRecordings().files);
              return {};
          } },
        { "a read into a track, at its second report", "Velmora track read", HeldWorker::At::check, 2,
          [] (EditorRig& rig, const juce::File&) -> Afterwards
          {
              test::showSession (rig.editor(), test::twoSpeakers());
              rig.editor().replaceTrackAudio (1, test::sceneRecordings().files[1], false, false);
              return {};
          } },
        { "an export, before it begins", "Velmora export", HeldWorker::At::take, 1, startMixExport, true },
        { "an export, after its first block", "Velmora export", HeldWorker::At::check, 1, startMixExport, true },
        { "a recording, its writer before its next drain", "Velmora recorder", HeldWorker::At::check, 2,
          [] (EditorRig& rig, const juce::File& folder) -> Afterwards
          {
              auto& recorder = rig.editor().recorder;
              const auto take = folder.getChildFile ("take.wav");
              recorder.mapInputsDirectly (1);
              EXPECT_EQ (recorder.start ({ 0 }, { take }, 48000.0), "");
              std::vector<float> block (480, 0.25f);
              const float* inputs[] = { block.data() };
              for (int i = 0; i < 100; ++i)
                  recorder.pushInputs (inputs, 1, 480);
              return [take]
              {
                  // The close stopped the recording and its writer wrote every sample taken.
                  EXPECT_EQ (wavLength (take), 48000);
              };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int threadsBefore = WorkerThread::threadsRunning();
        const auto folder = juce::File::createTempFile ("");
        ASSERT_TRUE (folder.createDirectory());

        Afterwards afterwards;
        {
            // Made before the editor and gone after it; the thread it holds is let go once the
            // close (or a failing test's end) stops the worker.
            HeldWorker held (c.worker, c.at, c.n);
            held.releaseWhenStopping();
            EditorRig rig;
            afterwards = c.start (rig, folder);
            ASSERT_TRUE (held.waitUntilHeld());

            rig.destroyEditor();

            EXPECT_TRUE (held.wasHeld());
            EXPECT_TRUE (held.stopBegan()) << "the close waited for the held thread";
            EXPECT_EQ (WorkerThread::threadsRunning(), threadsBefore) << "no thread of the editor's outlives it";
            if (c.finished)
                EXPECT_GT (held.checksAfterRelease(), 0) << "the export went on to its end";
            else
                EXPECT_EQ (held.checksAfterRelease(), 0) << "the job heard its stop at the check it was held at";

            // Whatever the workers posted before they heard the stop finds the editor gone.
            rig.settle (50);
            EXPECT_TRUE (rig.alerts.empty());
        }

        if (afterwards)
            afterwards();
        folder.deleteRecursively();
    }
}
