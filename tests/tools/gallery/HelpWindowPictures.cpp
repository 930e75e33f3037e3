// The help windows: the About box, the keyboard shortcut sheet, the how-to text and the audio
// setup. Alert windows need a display, so each content is shown in a frame drawn the way the
// editor's look draws an alert: the title above, the buttons below.

#include "main/HelpWindows.h"
#include "tests/tools/gallery/Gallery.h"
#include "ui/Palette.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
/** A dialog's frame around a content component: title, content, then its buttons. */
class DialogFrame : public juce::Component
{
public:
    DialogFrame (const juce::String& titleText, std::unique_ptr<juce::Component> contentToShow,
                 juce::StringArray buttonNames)
        : title (titleText), content (std::move (contentToShow))
    {
        addAndMakeVisible (*content);
        for (const auto& name : buttonNames)
            addAndMakeVisible (buttons.add (new juce::TextButton (name)));

        const int buttonRow = buttons.isEmpty() ? 0 : 48;
        setSize (content->getWidth() + 2 * margin, titleHeight + content->getHeight() + buttonRow + margin);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (vl::ui::palette::bg);
        g.setColour (vl::ui::palette::outline);
        g.drawRect (getLocalBounds());
        g.setColour (vl::ui::palette::text);
        g.setFont (getLookAndFeel().getAlertWindowTitleFont());
        g.drawText (title, margin, 0, getWidth() - 2 * margin, titleHeight, juce::Justification::centredLeft);
    }

    void resized() override
    {
        content->setTopLeftPosition (margin, titleHeight);
        int x = getWidth() - margin;
        for (int i = buttons.size(); --i >= 0;)
        {
            x -= 90;
            buttons[i]->setBounds (x, content->getBottom() + 12, 80, 28);
        }
    }

private:
    static constexpr int margin = 20, titleHeight = 48;
    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::OwnedArray<juce::TextButton> buttons;
};

/** The how-to text as the alert box holds it, scrolled to its end when asked. */
std::unique_ptr<juce::Component> howTo (bool atTheEnd)
{
    auto content = std::make_unique<vl::help::HowToContent> (640, vl::help::HowToContent::tallestView);
    if (atTheEnd)
        content->view.setViewPosition (0, content->getTextHeight());
    return std::make_unique<DialogFrame> ("How to use Velmora", std::move (content), juce::StringArray { "OK" });
}

/** The device selector on a device manager that has opened nothing (as on a machine without a
    sound card). */
class AudioSetup : public juce::Component
{
public:
    AudioSetup()
    {
        addAndMakeVisible (selector);
        selector.setSize (560, 520);
        setSize (560, 520);
    }

private:
    juce::AudioDeviceManager devices;
    juce::AudioDeviceSelectorComponent selector { devices, 0, 64, 2, 2, false, false, false, false };
};

/** The shortcut dialog's content on a screen of the given size (the dialog's title is the
    system's: drawn here in the frame). */
std::unique_ptr<juce::Component> sheet (int screenWidth, int screenHeight)
{
    return std::make_unique<DialogFrame> ("Keyboard Shortcuts",
                                          std::make_unique<vl::help::ShortcutSheetPanel> (
                                              juce::Rectangle<int> (0, 40, screenWidth, screenHeight - 40)),
                                          juce::StringArray {});
}

const vl::gallery::Pictures helpWindowPictures {
    { "HelpWindows", "about",
      []
      {
          auto content = std::make_unique<vl::help::AboutContent> (vl::help::aboutTitle(),
                                                                   vl::help::aboutBody ("/home/anna/.config/LUMEQ/Velmora"));
          return std::make_unique<DialogFrame> ("About Velmora", std::move (content), juce::StringArray { "OK" });
      } },
    { "HelpWindows", "shortcuts", [] { return sheet (1280, 800); } },
    { "HelpWindows", "shortcuts-small-screen", [] { return sheet (800, 600); } },
    { "HelpWindows", "how-to", [] { return howTo (false); } },
    { "HelpWindows", "how-to-end", [] { return howTo (true); } },
    { "HelpWindows", "audio-setup",
      [] { return std::make_unique<DialogFrame> ("Audio Setup", std::make_unique<AudioSetup>(), juce::StringArray {}); } },
};
} // namespace
