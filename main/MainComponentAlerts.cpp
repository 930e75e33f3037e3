#include "main/MainComponent.h"

// Alerts and file choosers: the framework's, or the seams that tests and the headless mode set.

void MainComponent::showAlert (Alert alert)
{
    if (onAlert)
    {
        onAlert (std::move (alert));
        return;
    }

    auto options = juce::MessageBoxOptions()
                       .withIconType (alert.icon)
                       .withTitle (alert.title)
                       .withMessage (alert.text)
                       .withAssociatedComponent (this);

    if (alert.buttons.isEmpty())
        options = options.withButton ("OK");
    for (const auto& button : alert.buttons)
        options = options.withButton (button);

    // The framework answers 1, 2, ... for the buttons in order and 0 for the last one, as Alert does.
    juce::AlertWindow::showAsync (options, [answer = std::move (alert.onAnswer),
                                            safe = juce::Component::SafePointer<MainComponent> (this)] (int result)
                                  {
                                      if (answer)
                                          answer (result);
                                      if (safe != nullptr)
                                          safe->takeKeyboardFocusBack();
                                  });
}

void MainComponent::showFileChooser (FileRequest request)
{
    if (onFileRequest)
    {
        onFileRequest (std::move (request));
        return;
    }

    // Making a new chooser ends the previous one.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns, true);
    fileChooser->launchAsync (request.flags,
                              [safe = juce::Component::SafePointer<MainComponent> (this),
                               chosen = std::move (request.onChosen)] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr && chosen)
                                      chosen (chooser.getResults());
                                  if (safe != nullptr)
                                      safe->takeKeyboardFocusBack();
                              });
}

void MainComponent::takeKeyboardFocusBack()
{
    // Later, once the window that closed has gone; not while another is up (the answer may have
    // opened one).
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
                                     {
                                         if (safe != nullptr && safe->isShowing()
                                             && juce::Component::getCurrentlyModalComponent() == nullptr)
                                             safe->grabKeyboardFocus();
                                     });
}

void MainComponent::FocusKeeper::globalFocusChanged (juce::Component* focused)
{
    // Only the editor's own window itself, never a control of the editor or another window.
    if (focused != nullptr && focused != &editor && focused == editor.getTopLevelComponent() && editor.isShowing()
        && juce::Component::getCurrentlyModalComponent() == nullptr)
        editor.grabKeyboardFocus();
}

void MainComponent::takeKeyboardFocusBackAfter (juce::Component* window)
{
    if (window != nullptr)
        juce::ModalComponentManager::getInstance()->attachCallback (
            window, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<MainComponent> (this)] (int)
                                                         {
                                                             if (safe != nullptr)
                                                                 safe->takeKeyboardFocusBack();
                                                         }));
}
