/*
 * Makes the shared on-disk recordings and a rig around the main component. sceneRecordings renders
 * a two-speaker scene into a temporary folder once, keeps it in a function-local static, and
 * deletes the folder at program exit. EditorRig keeps the editor's alerts and file requests in
 * vectors for the test to answer. It drives the message loop itself, because worker results arrive
 * as posted messages; runUntil underlies waitForOpen and importAndWait.
 */
#include "tests/main/EditorRig.h"

#include "session/SessionFile.h"
#include "tests/support/Scene.h"
#include "tests/support/SceneFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vl::test
{

namespace
{
struct SceneFolder
{
    SceneFolder()
    {
        recordings.folder = makeTemporaryFolder ("velmora-editor-scene-");
        // An empty File means no folder was made: the error is kept and nothing is rendered, so
        // files stays empty.
        if (recordings.folder == juce::File())
        {
            error = "couldn't make a folder for the scene";
            return;
        }

        auto spec = makeSceneSpec (2, 30.0, 3);
        spec.leakDb = -25.0f;
        spec.speakers[1].startSeconds = 1.5;
        spec.speakers[0].name = "ana";
        spec.speakers[1].name = "ben";
        const auto scene = renderScene (spec);
        // A rendering error takes precedence over the result of writing the files.
        error = scene.error.isNotEmpty() ? scene.error : writeSceneFiles (scene, recordings.folder, 16);

        // Both paths are added even when writing failed, so the list always has two entries once
        // the folder exists.
        for (int t = 0; t < 2; ++t)
            recordings.files.add (sceneTrackFile (scene, recordings.folder, t));
        if (scene.truth.tracks.size() > 1)
            recordings.secondOffsetSeconds = scene.truth.tracks[1].offsetSeconds;
    }

    ~SceneFolder() { recordings.folder.deleteRecursively(); }

    SceneRecordings recordings;
    juce::String error;
};
} // namespace

const SceneRecordings& sceneRecordings()
{
    // Made on the first call and reused by every later one.
    static SceneFolder scene;
    // Checked on every call, so each test that uses the scene fails when making it failed.
    EXPECT_TRUE (scene.error.isEmpty()) << scene.error;
    return scene.recordings;
}

EditorRig::EditorRig (bool withAudio)
    : main (std::make_unique<MainComponent> (withAudio))
{
    main->onAlert = [this] (MainComponent::Alert alert) { alerts.push_back (std::move (alert)); };
    main->onFileRequest = [this] (MainComponent::FileRequest request) { fileRequests.push_back (std::move (request)); };
}

EditorRig::~EditorRig()
{
    main.reset();
    // Runs the loop for a short time after the editor is gone, so messages its workers posted are
    // delivered and dropped while the rig still exists.
    settle (20);
}

bool EditorRig::runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (uint32_t) timeoutMs;
    while (! done())
    {
        // The deadline is checked only after done() was false, so a condition that already holds
        // returns true at once.
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool EditorRig::waitForOpen()
{
    // An open counts as finished when no worker is left and the progress is negative.
    return runUntil ([this] { return main->openWorker == nullptr && main->progress < 0.0f; });
}

void EditorRig::settle (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool EditorRig::importAndWait (const juce::Array<juce::File>& files)
{
    main->importAudioFiles (files);
    return waitForOpen();
}

void EditorRig::answer (int button)
{
    if (alerts.empty())
    {
        ADD_FAILURE() << "no alert to answer";
        return;
    }

    // Taken off the queue before the answer runs, so any alert the answer raises is appended to a
    // queue that is already up to date.
    auto alert = std::move (alerts.front());
    alerts.erase (alerts.begin());
    if (alert.onAnswer)
        alert.onAnswer (button);
}

juce::String savedState (const Session& session)
{
    return writeSessionJson (session);
}

} // namespace vl::test
