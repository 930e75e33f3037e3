#include "main/MainComponent.h"

// Session files, dropped files and the file choosers.

// Stand-in: will say whether a drag holds files the editor opens.
bool MainComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}

// Stand-in: will open the dropped files.
void MainComponent::filesDropped (const juce::StringArray&, int, int)
{
    fileDragOver = false;
    repaint();
}

// Stand-in: will open a session file.
void MainComponent::openSession (const juce::File&) {}

// Stand-in: will ask for tracks to open.
void MainComponent::chooseTracksToOpen() {}

// Stand-in: will ask for a session to open.
void MainComponent::chooseSessionToOpen() {}

// Stand-in: will open the chosen tracks.
void MainComponent::onTracksChosen (const juce::FileChooser&) {}

// Stand-in: will open the chosen session.
void MainComponent::onSessionChosen (const juce::FileChooser&) {}
