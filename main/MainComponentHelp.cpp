#include "main/MainComponent.h"

#include "main/HelpWindows.h"
#include "session/Settings.h"
#include "ui/Palette.h"

#include <algorithm>

// The help windows. Each is created on demand, modal while open and deleted when dismissed; the
// editor keeps no pointer to it. Where no window may open (the headless editor) none opens; their
// contents still paint on their own.

namespace
{
/** An alert window around a custom component, modal and deleted when dismissed; the callback keeps
    the component alive until then and gives the keyboard back to the editor. */
void showAlertAround (MainComponent& editor, const juce::String& title, std::shared_ptr<juce::Component> content,
                      juce::MessageBoxIconType icon, const juce::String& buttonText, int buttonResult,
                      const juce::KeyPress& key1, const juce::KeyPress& key2 = {})
{
    auto* window = new juce::AlertWindow (title, {}, icon, &editor);
    window->addCustomComponent (content.get());

    window->addButton (buttonText, buttonResult, key1, key2);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, safe = juce::Component::SafePointer<MainComponent> (&editor)] (int)
                                 {
                                     if (safe != nullptr)
                                         safe->takeKeyboardFocusBack();
                                 }),
                             true);
}

/** The part of the screen the editor is on that a window of its may cover. */
juce::Rectangle<int> screenAreaOf (const juce::Component& editor)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds()))
        return display->userArea;
    return { 0, 0, 1280, 800 };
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

    showAlertAround (*this, "About Velmora", aboutBox(), juce::MessageBoxIconType::NoIcon, "OK", 1,
                     juce::KeyPress (juce::KeyPress::returnKey));
}

std::shared_ptr<juce::Component> MainComponent::shortcutSheet()
{
    return std::make_shared<vl::help::ShortcutSheet>();
}

void MainComponent::showShortcutSheet()
{
    if (! mayOpenWindows())
        return;

    // A dialog of its own rather than an alert box, which the framework keeps to 70 % of the
    // screen's width: the sheet is shown whole on a 1280 px screen. The title bar is the system's.
    const auto titleBar = 40;
    auto panel = std::make_unique<vl::help::ShortcutSheetPanel> (screenAreaOf (*this).withTrimmedTop (titleBar));

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Keyboard Shortcuts";
    options.dialogBackgroundColour = vl::ui::palette::bg;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = this;
    auto* shown = panel.get();
    options.content.setOwned (panel.release());

    auto* window = options.launchAsync();
    shown->onClose = [window = juce::Component::SafePointer<juce::Component> (window)]
    {
        if (window != nullptr)
            window->exitModalState (0);
    };
    shown->grabKeyboardFocus();
    takeKeyboardFocusBackAfter (window);
}

void MainComponent::showHowToUse()
{
    if (! mayOpenWindows())
        return;

    // The alert box is kept to the screen's height and to 70 % of its width; the text scrolls
    // inside it rather than being cut at its bottom.
    const auto screen = screenAreaOf (*this);
    const int width = std::min (640, (int) ((float) screen.getWidth() * 0.7f * 0.8f));
    const int height = std::min ((int) vl::help::HowToContent::tallestView, screen.getHeight() - 240);
    showAlertAround (*this, "How to use Velmora", std::make_shared<vl::help::HowToContent> (width, height),
                     juce::MessageBoxIconType::InfoIcon, "OK", 1, juce::KeyPress (juce::KeyPress::returnKey),
                     juce::KeyPress (juce::KeyPress::escapeKey));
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
    takeKeyboardFocusBackAfter (options.launchAsync());
}
