#include "main/MainComponent.h"

// The help windows.

// Stand-in: will show the About box.
void MainComponent::showAbout() {}

// Stand-in: will make the keyboard-shortcut sheet.
std::shared_ptr<juce::Component> MainComponent::shortcutSheet()
{
    return {};
}

// Stand-in: will show the keyboard-shortcut sheet.
void MainComponent::showShortcutSheet() {}

// Stand-in: will show how to use the editor.
void MainComponent::showHowToUse() {}

// Stand-in: will show the audio device window.
void MainComponent::showAudioSetup() {}
