#include "main/MainComponent.h"

#include "main/OpeningAndSaving.h"

// Shutdown: every thread of the editor's stops and the audio chain lets go before the members go.

MainComponent::~MainComponent()
{
    stopTimer();
    removeMouseListener (&activity);
    juce::Desktop::getInstance().removeFocusChangeListener (&focusKeeper);

    // Every job that can be cut short is told to stop first, so that they all wind down together: a
    // whole-mix measurement and a full warp render at their next block, the open workers and the
    // track reads at their next report. Nothing they would post is posted any more.
    if (loudnessCancel != nullptr)
        loudnessCancel->store (true);
    if (warpRenderCancel != nullptr)
        warpRenderCancel->store (true);
    loudnessWorker.requestStop();
    warpRenderWorker.requestStop();
    for (auto& reader : trackReaders)
        reader->requestStop();
    cancelOpenWorker();

    // Then each is waited for, however long a busy machine keeps its thread from running: a thread
    // is never killed, which would end the program.
    loudnessWorker.stop();
    warpRenderWorker.stop();
    trackReaders.clear();
    cancelledWorkers.clear();

    // An export isn't cut short: it finishes writing its files (only an interrupt of the process
    // stops it, at its next block).
    if (exportThread != nullptr)
        exportThread->finish();

    // The last autosave. When it can't keep edits that neither a file nor the autosave on disk holds
    // (one is due, or the last couldn't be written), the words go where they are asked for: the
    // status line goes with the window.
    if (editedSinceOpen)
    {
        const bool keptNowhere = titleMarkedUnsaved && (autosaveDueTime != 0 || autosaveFailureSaid);
        if (const auto error = autosave(); error.isNotEmpty() && keptNowhere && onEditsNotKept)
            onEditsNotKept (vl::editsNotKeptText (error, autosaveFile()));
    }

    if (withAudio)
    {
        // A take in progress ends closed on disk but isn't read in. Its drain thread, too, is waited
        // for without a time limit.
        recorder.stop();
        deviceManager.removeChangeListener (&deviceWatcher);
        deviceManager.removeAudioCallback (&recorder);
        deviceManager.removeAudioCallback (&player);
    }
}
