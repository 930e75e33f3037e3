#include "main/MainComponent.h"

// Opening tracks: the worker that decodes and analyses, and installing the result.

// Stand-in: will open the audio files on the worker thread (a single session file as a session).
void MainComponent::importAudioFiles (const juce::Array<juce::File>&) {}

// Stand-in: will open the files at once on this thread; true when they opened.
bool MainComponent::openFiles (const juce::Array<juce::File>&)
{
    return false;
}

// Stand-in: will cancel and join the open worker.
void MainComponent::cancelOpenWorker()
{
    if (openCancel != nullptr)
        openCancel->store (true);
    if (openWorker != nullptr && openWorker->joinable())
        openWorker->join();
    openWorker.reset();
}

// Stand-in: will decode and analyse the files (any thread).
void MainComponent::analyseFiles (Analysed& out, const juce::Array<juce::File>&, const vl::ProgressCallback&, bool)
{
    out.error = "cancelled";
}

// Stand-in: will show an open's progress.
void MainComponent::showOpenProgress (const juce::String&, float) {}

// Stand-in: will turn an analysis into a session and install it.
void MainComponent::finishOpen (Analysed&&, bool) {}

// Stand-in: will carry on with the autosave or start fresh.
void MainComponent::onCarryOnChoice (int) {}

// Stand-in: will put a new session into the editor.
void MainComponent::installSession (vl::Session&& newSession, const juce::String& statusText)
{
    session = std::move (newSession);
    history.reset (session.edit);
    retime();
    updateControls();
    updateTitle();
    statusLine.setText (statusText, juce::dontSendNotification);
}
