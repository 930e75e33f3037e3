#include "main/MainComponent.h"

// Saving, the autosave and the question before closing.

void MainComponent::markUnsaved()
{
    editedSinceOpen = true;
    if (! titleMarkedUnsaved)
    {
        titleMarkedUnsaved = true;
        updateTitle();
    }
}

// Stand-in: will save the session (asking for a file with saveAs or when it has none), then call then.
void MainComponent::saveSession (bool, std::function<void (bool saved)> then)
{
    if (then)
        then (false);
}

// Stand-in: will save to the chosen file.
void MainComponent::onSaveChosen (const juce::FileChooser&, std::function<void (bool saved)>) {}

// Stand-in: will write the session file and the autosave.
bool MainComponent::writeSessionFile()
{
    return false;
}

// Stand-in: will write the autosave of unsaved changes.
void MainComponent::autosave()
{
    autosaveDueTime = 0;
}

// Stand-in: will name the autosave of the current tracks.
juce::File MainComponent::autosaveFile() const
{
    return {};
}

// Stand-in: will ask "Save changes?" when there are unsaved changes; until then nothing is kept.
void MainComponent::askToSaveChanges (std::function<void()> then)
{
    if (then)
        then();
}

// Stand-in: will act on the answer to "Save changes?".
void MainComponent::onSaveChangesAnswer (int, std::function<void()>) {}
