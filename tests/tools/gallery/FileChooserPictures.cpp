// The framework's own file chooser (used where the desktop offers none), as the editor's look draws
// it: over a folder of recordings, for opening tracks and for saving a session.

#include "tests/tools/gallery/Gallery.h"
#include "ui/Palette.h"

namespace
{
/** A folder of a few recordings and a subfolder, made once. */
juce::File showFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-gallery-show");
        f.deleteRecursively();
        f.getChildFile ("Ep12").createDirectory();
        for (const char* name : { "ana.wav", "ben.wav", "intro music.flac", "notes.txt" })
            f.getChildFile (name).replaceWithText ("x");
        return f;
    }();
    return folder;
}

/** The chooser's window inside a stand-in for the editor, as large as it opens, once the folder has
    been read. */
class ChooserOnTheEditor : public juce::Component
{
public:
    ChooserOnTheEditor (const juce::String& title, int flags, const juce::String& patterns, const juce::File& start)
        : filter (patterns, "*", {}), browser (flags, start, &filter, nullptr)
    {
        setSize (680, 560);
        box = std::make_unique<juce::FileChooserDialogBox> (title, juce::String(), browser,
                                                            (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                                                            browser.findColour (juce::AlertWindow::backgroundColourId), this);
        box->setBounds (40, 30, 600, 500);

        // The folder is read on the browser's own thread; the list shows it once told.
        auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());
        for (int i = 0; i < 200 && list != nullptr && list->getModel() != nullptr && list->getModel()->getNumRows() < 3; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    void paint (juce::Graphics& g) override { g.fillAll (vl::ui::palette::bg); }

private:
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    std::unique_ptr<juce::FileChooserDialogBox> box;
};

const vl::gallery::Pictures fileChooserPictures {
    { "FileChooser", "open-tracks",
      []
      {
          return std::make_unique<ChooserOnTheEditor> (
              "Open one file per speaker",
              juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::canSelectMultipleItems,
              "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg", showFolder());
      } },
    { "FileChooser", "save-session",
      []
      {
          return std::make_unique<ChooserOnTheEditor> (
              "Save the session", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
              "*.vl", showFolder().getChildFile ("show.vl"));
      } },
};
} // namespace
