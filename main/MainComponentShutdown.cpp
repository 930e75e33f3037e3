#include "main/MainComponent.h"

// Shutdown: every thread of the editor's stops and the audio chain lets go before the members go.

MainComponent::~MainComponent()
{
    stopTimer();
    removeMouseListener (&activity);
    juce::Desktop::getInstance().removeFocusChangeListener (&focusKeeper);

    // A whole-mix measurement stops at its next block.
    if (loudnessCancel != nullptr)
        loudnessCancel->store (true);
    loudnessPool.removeAllJobs (true, 5000);

    // The open workers hear their cancel flags at their next report; their results are never posted.
    cancelOpenWorker();
    for (auto& worker : cancelledWorkers)
        if (worker->joinable())
            worker->join();
    cancelledWorkers.clear();

    // An export can't be cancelled: it finishes writing its files.
    if (exportThread != nullptr && exportThread->joinable())
        exportThread->join();

    if (editedSinceOpen)
        autosave();

    if (withAudio)
    {
        // A take in progress ends closed on disk but isn't read in.
        recorder.stop();
        deviceManager.removeChangeListener (&deviceWatcher);
        deviceManager.removeAudioCallback (&recorder);
        deviceManager.removeAudioCallback (&player);
    }
}
