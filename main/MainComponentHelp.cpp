#include "main/MainComponent.h"

#include "main/HelpWindows.h"
#include "session/Settings.h"

// The help windows. Each is created on demand, modal while open and deleted when dismissed; the
// editor keeps no pointer to it. Where no window may open (the headless editor) none opens; their
// contents still paint on their own.

namespace
{
/** An alert window around a custom component, modal and deleted when dismissed; the callback
    keeps the component alive until then. */
void showAlertAround (juce::Component& editor, const juce::String& title, std::shared_ptr<juce::Component> content,
                      const juce::String& buttonText, int buttonResult, const juce::KeyPress& key1,
                      const juce::KeyPress& key2 = {})
{
    auto* window = new juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon, &editor);
    window->addCustomComponent (content.get());

    window->addButton (buttonText, buttonResult, key1, key2);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([content] (int) {}), true);
}
} // namespace

std::shared_ptr<juce::Component> MainComponent::aboutBox()
{
    return std::make_shared<vl::help::AboutContent> (vl::help::aboutTitle(),
                                                     vl::help::aboutBody (vl::settingsFolder().getFullPathName()));
}

void MainComponent::showAbout()
{
    if (! mayOpenWindows())
        return;

    showAlertAround (*this, "About Velmora", aboutBox(), "OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
}

std::shared_ptr<juce::Component> MainComponent::shortcutSheet()
{
    return std::make_shared<vl::help::ShortcutSheet>();
}

void MainComponent::showShortcutSheet()
{
    if (! mayOpenWindows())
        return;

    // Return closes it like Escape.
    showAlertAround (*this, "Keyboard Shortcuts", shortcutSheet(), "Close", 0,
                     juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
}

void MainComponent::showHowToUse()
{
    if (! mayOpenWindows())
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "How to use Velmora",
                                            vl::help::howToUseText(), {}, this);
}

void MainComponent::showAudioSetup()
{
    if (! withAudio || ! mayOpenWindows())
        return;

    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 64, 2, 2, false, false,
                                                                          false, false);
    selector->setSize (560, 520);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio Setup";
    options.dialogBackgroundColour = juce::Colour (0xff000000);
    options.useNativeTitleBar = true;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    options.componentToCentreAround = this;
    options.launchAsync();
}
