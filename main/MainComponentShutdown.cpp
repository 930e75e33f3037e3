#include "main/MainComponent.h"

// Shutdown: the workers stop and the audio chain lets go before the members go.

MainComponent::~MainComponent()
{
    // Stand-in: will also cancel the loudness job, wait for an export, autosave and stop a recording.
    stopTimer();
    cancelOpenWorker();
    if (exportThread != nullptr && exportThread->joinable())
        exportThread->join();
    loudnessPool.removeAllJobs (true, 5000);

    if (withAudio)
    {
        deviceManager.removeChangeListener (&deviceWatcher);
        deviceManager.removeAudioCallback (&recorder);
        deviceManager.removeAudioCallback (&player);
    }

    removeMouseListener (&activity);
}
