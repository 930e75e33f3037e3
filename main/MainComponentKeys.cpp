#include "main/MainComponent.h"

// Keyboard shortcuts.

// Stand-in: will handle the editor's shortcuts.
bool MainComponent::keyPressed (const juce::KeyPress&)
{
    lastActivityTime = juce::Time::getMillisecondCounter();
    return false;
}
