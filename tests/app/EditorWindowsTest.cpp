// The editor's windows on a real display (these tests run under Xvfb): the headless editor opens none
// of them, while an editor built without audio opens its help windows like the window's editor.

#include "main/MainComponent.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace vl
{
namespace
{

/** The framework ignores the X errors of a window manager's missing atoms only in a standalone
    application; in a test program this does it, as the real program's framework does. */
int ignoreXErrors (::Display*, XErrorEvent*)
{
    return 0;
}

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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

struct WindowsEditor
{
    explicit WindowsEditor (bool headless)
    {
        XSetErrorHandler (ignoreXErrors);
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before) << what;
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << what;
        EXPECT_EQ (editor.fileChooser, nullptr) << what;
    }
    EXPECT_EQ (answered, 1);
}

} // namespace
} // namespace vl
