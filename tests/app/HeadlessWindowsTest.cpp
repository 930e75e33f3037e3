// The editor's windows on a real display (these tests run under Xvfb): the headless editor opens none
// of them, while an editor built without audio opens its help windows like the window's editor.

#include "main/MainComponent.h"
#include "main/Shortcuts.h"
#include "tests/app/WindowWatch.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

/** The title of the window that is modal now; "" when none is. */
juce::String modalTitle()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr ? modal->getName() : juce::String();
}

/** Closes the modal window as its last button would, and lets it go. */
void dismissModal()
{
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);
    test::deliverPosted();
}

struct WindowsEditor
{
    explicit WindowsEditor (bool headless)
    {
        editor.headless = headless;
        editor.setSize (1400, 820);
        const auto recording = home.folder().getChildFile ("tone.wav");
        EXPECT_TRUE (test::writeAudioFile (recording, { test::sine (96000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
        EXPECT_TRUE (editor.openFiles ({ recording }));
    }

    test::TempHome home;
    test::ScopedGui gui;
    MainComponent editor { false };
};

// The About box, the shortcut sheet and the how-to window used to do nothing in an editor built
// without audio; only the audio setup needs the audio device.
TEST (EditorWindows, RegressionHelpWindowsOpenInAnEditorWithoutAudio)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (the test program runs under Xvfb)";

    WindowsEditor e (false);
    ASSERT_TRUE (e.editor.mayOpenWindows());

    const std::pair<const char*, std::function<void()>> windows[] = {
        { "About Velmora", [&] { e.editor.showAbout(); } },
        { "Keyboard Shortcuts", [&] { e.editor.showShortcutSheet(); } },
        { "How to use Velmora", [&] { e.editor.showHowToUse(); } },
    };
    for (const auto& [title, show] : windows)
    {
        show();
        EXPECT_EQ (modalTitle(), title);
        dismissModal();
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << title;
    }

    e.editor.showAudioSetup();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no audio device to set up";
}

// With a display as well, the headless editor opens no window whatever it is asked: alerts are
// answered, choosers cancelled, dialogs and menus stay shut.
TEST (EditorWindows, RegressionAHeadlessEditorOpensNoWindowEvenWithADisplay)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (the test program runs under Xvfb)";

    WindowsEditor e (true);
    auto& editor = e.editor;
    ASSERT_FALSE (editor.mayOpenWindows());
    const int before = juce::Desktop::getInstance().getNumComponents();
    int answered = 0;
    editor.onUnshownAlert = [&answered] (const juce::String&, bool) { ++answered; };

    const std::pair<const char*, std::function<void()>> asks[] = {
        { "open tracks", [&] { editor.chooseTracksToOpen(); } },
        { "open a session", [&] { editor.chooseSessionToOpen(); } },
        { "save as", [&] { editor.saveSession (true, nullptr); } },
        { "import into a track", [&] { editor.importAudioIntoTrack (0); } },
        { "export dialog", [&] { editor.showExportDialog(); } },
        { "marker name", [&] { editor.addMarker (0, -1, {}, true); } },
        { "About", [&] { editor.showAbout(); } },
        { "shortcut sheet", [&] { editor.showShortcutSheet(); } },
        { "how-to", [&] { editor.showHowToUse(); } },
        { "track menu", [&] { editor.showTrackMenu (0); } },
        { "empty-area menu", [&] { editor.showEmptyAreaMenu(); } },
        { "an alert", [&] { editor.showAlert ({ juce::MessageBoxIconType::WarningIcon, "Couldn't open", "x", {}, {} }); } },
    };
    for (const auto& [what, ask] : asks)
    {
        ask();
        test::deliverPosted();
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before) << what;
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << what;
        EXPECT_EQ (editor.fileChooser, nullptr) << what;
    }
    EXPECT_EQ (answered, 1);
}

// The keys a script has no form for (F1, Home, End, the arrows) and every mix of Shift, Ctrl and Alt:
// each key press the shortcut table maps, sent to the headless editor, opens no window.
TEST (EditorWindows, EveryShortcutWithEveryModifierOpensNoWindowInTheHeadlessEditor)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (the test program runs under Xvfb)";

    WindowsEditor e (true);
    auto& editor = e.editor;
    const int before = juce::Desktop::getInstance().getNumComponents();
    editor.onUnshownAlert = [] (const juce::String&, bool) {};

    std::vector<int> codes;
    for (int c = 1; c < 128; ++c)
        codes.push_back (c);
    for (const int named : { juce::KeyPress::F1Key, juce::KeyPress::homeKey, juce::KeyPress::endKey, juce::KeyPress::leftKey,
                             juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey,
                             juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey, juce::KeyPress::returnKey })
        codes.push_back (named);

    int pressed = 0;
    for (const int code : codes)
        for (int mods = 0; mods < 8; ++mods)
        {
            const juce::KeyPress key (code,
                                      juce::ModifierKeys ((mods & 1 ? juce::ModifierKeys::shiftModifier : 0)
                                                          | (mods & 2 ? juce::ModifierKeys::ctrlModifier : 0)
                                                          | (mods & 4 ? juce::ModifierKeys::altModifier : 0)),
                                      code < 128 && (mods & 2) == 0 ? (juce::juce_wchar) code : 0);
            if (shortcutFor (key, true) == KeyAction::none)
                continue;
            ++pressed;
            editor.keyPressed (key);
            test::deliverPosted();
            EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before) << key.getTextDescription();
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << key.getTextDescription();
            EXPECT_EQ (editor.fileChooser, nullptr) << key.getTextDescription();
        }
    EXPECT_GT (pressed, 100);
}

} // namespace
} // namespace vl
