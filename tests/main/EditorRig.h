#pragma once

#include "main/MainComponent.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <functional>
#include <memory>
#include <vector>

namespace vl::test
{

/** Two recordings of a 30-second conversation on disk, made once per test program: each speaker
    heard 25 dB down in the other's microphone, the second recorder started 1.5 s late. */
struct SceneRecordings
{
    juce::File folder;
    juce::Array<juce::File> files;      // ana.wav, ben.wav
    double secondOffsetSeconds = 0.0;   // where the second track belongs on the timeline
};
const SceneRecordings& sceneRecordings();

/** The main component as a user meets it, without a sound card or a window: a fresh HOME (settings,
    cache and autosaves start empty), the editor's look, and its alerts and file choosers held here
    for the test to answer. Message thread. */
class EditorRig
{
public:
    explicit EditorRig (bool withAudio = true);
    ~EditorRig();

    MainComponent& editor() { return *main; }

    /** Runs the message loop until done() holds; false when it still doesn't after timeoutMs. */
    bool runUntil (const std::function<bool()>& done, int timeoutMs = 180000);

    /** Runs the message loop until no open is under way (nor its result waiting). */
    bool waitForOpen();

    /** Runs the message loop for a while, letting whatever was posted arrive. */
    void settle (int milliseconds = 100);

    /** Opens the files on the worker and waits for it; false when it didn't finish. */
    bool importAndWait (const juce::Array<juce::File>& files);

    /** Answers the oldest alert and forgets it. */
    void answer (int button);

    /** Ends the editor as closing the window does. */
    void destroyEditor() { main.reset(); }

    TempHome home;
    ScopedGui gui;
    std::vector<MainComponent::Alert> alerts;
    std::vector<MainComponent::FileRequest> fileRequests;

private:
    std::unique_ptr<MainComponent> main;
};

/** The whole saved state of a session as its file's text: for comparing two sessions. */
juce::String savedState (const Session& session);

} // namespace vl::test
