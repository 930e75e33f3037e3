#include "main/MainComponent.h"

#include "main/OpeningAndSaving.h"

// Alerts and file choosers: the framework's, the seams that tests set, or, where no window may
// open, the answer a person closing each at once would give.

namespace
{
/** The alert's title and text on one line. */
juce::String alertLine (const MainComponent::Alert& alert)
{
    auto lines = juce::StringArray::fromLines (alert.text);
    lines.trim();
    lines.removeEmptyStrings();
    const auto text = lines.joinIntoString (" ");
    if (alert.title.isEmpty())
        return text;
    return alert.title + (alert.title.endsWithChar ('?') ? " " : ": ") + text;
}
} // namespace

bool MainComponent::mayOpenWindows() const
{
    return ! headless && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

void MainComponent::showAlert (Alert alert)
{
    if (onAlert)
    {
        onAlert (std::move (alert));
        return;
    }

    if (! mayOpenWindows())
    {
        answerUnshown (std::move (alert));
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

void MainComponent::answerUnshown (Alert alert)
{
    // A question is answered with its last button, the one that changes nothing. What was mended
    // while opening is a warning; anything else an alert says is a failure.
    const bool question = alert.icon == juce::MessageBoxIconType::QuestionIcon;
    const bool failure =
        ! question && alert.title != vl::mendedTitle && alert.icon == juce::MessageBoxIconType::WarningIcon;

    auto line = alertLine (alert);
    if (question && ! alert.buttons.isEmpty())
        line << " (answered " << alert.buttons[alert.buttons.size() - 1] << ")";

    if (onUnshownAlert)
        onUnshownAlert (line, failure);
    if (alert.onAnswer)
        alert.onAnswer (0);
}

void MainComponent::showFileChooser (FileRequest request)
{
    if (onFileRequest)
    {
        onFileRequest (std::move (request));
        return;
    }

    // Nobody is there to choose: the chooser is cancelled.
    if (! mayOpenWindows())
    {
        if (request.onChosen)
            request.onChosen ({});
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
