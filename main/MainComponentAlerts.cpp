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
    juce::AlertWindow::showAsync (options, [answer = std::move (alert.onAnswer)] (int result)
                                  {
                                      if (answer)
                                          answer (result);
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
                              });
}
