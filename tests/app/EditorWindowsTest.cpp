// The editor in a real window on the virtual display, with the framework's own alerts, choosers
// and dialogs: what they look like and where the keyboard goes when they close.

#include "analysis/TrackLoader.h"
#include "app/QueuedEventWaker.h"
#include "main/ExportPlan.h"
#include "main/HelpWindows.h"
#include "main/MainComponent.h"
#include "tests/app/WindowWatch.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Clips.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#undef KeyPress  // Xlib's event name, not the framework's class

#include <functional>
#include <optional>

#include <unistd.h>

namespace vl
{
namespace
{

/** The editor as the application shows it: in a window on the desktop, with the keyboard, and with
    the application's waker of events that wait unread. */
struct EditorWindow
{
    EditorWindow()
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&editor, true);
        window.setResizable (true, false);
        window.centreWithSize (1400, 820);
        window.setVisible (true);
        runUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; });
        editor.grabKeyboardFocus();
        runUntil ([this] { return editor.hasKeyboardFocus (true); });
    }

    ~EditorWindow()
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            test::deliverPosted();
        }
        window.clearContentComponent();
        test::deliverPosted();
    }

    /** Runs the message loop until done() holds, for 20 s at most. */
    static bool runUntil (const std::function<bool()>& done) { return test::runMessagesUntil (done, 20'000); }

    /** The modal window now open, once it is on the screen. */
    static juce::Component* openModal()
    {
        runUntil ([] { auto* m = juce::Component::getCurrentlyModalComponent(); return m != nullptr && m->isShowing(); });
        return juce::Component::getCurrentlyModalComponent();
    }

    /** Once the display has given shown (a window on the desktop) the keyboard, and the framework
        has handled that and everything it led to (it hands the keyboard to a control of that window). */
    bool waitForTheKeyboardOn (juce::Component& shown)
    {
        const auto handle = (test::WindowWatch::Window) shown.getPeer()->getNativeHandle();
        const bool focused = runUntil ([&] { return display.focusedTopLevel() == handle; });
        test::handleDisplayEvents (waker);
        return focused;
    }

    bool waitForTheKeyboardOnTheWindow() { return waitForTheKeyboardOn (window); }

    test::TempHome home;
    test::ScopedGui gui;
    MainComponent editor { true };
    juce::DocumentWindow window { "Velmora v0.055", juce::Colours::black, 0 };
    QueuedEventWaker waker;
    test::WindowWatch display;
};

/** The button of window showing text; null when it has none. */
juce::Button* findButton (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* inner = findButton (*child, text))
            return inner;
    }
    return nullptr;
}

/** The first component of type T in window, depth first; null when there is none. */
template <typename T>
T* findChild (juce::Component& window)
{
    for (auto* child : window.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child))
            return found;
        if (auto* inner = findChild<T> (*child))
            return inner;
    }
    return nullptr;
}

/** Keeps a picture of what the test saw beside the gallery, for a person to look at. */
void keepScreenshot (const juce::Image& shot, const juce::String& name)
{
    const auto folder = vl::test::buildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (shot, out);
}

/** True when there is a display to open windows on (the app tests run on a virtual one). A window
    manager makes the atoms that the framework uses only when they already exist when it connects;
    without one they are made here, before any test starts the framework. The connection stays open
    for the program's life: the virtual display forgets its atoms when its last client leaves. */
bool prepareDisplay()
{
    static auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
    return true;
}

const bool hasDisplay = prepareDisplay();

TEST (EditorWindows, regressionTheKeyboardComesBackAfterAnAlert)
{
    // After "Carry on?" (or any alert) closed, keys did nothing until the window was clicked.
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    EditorWindow shown;
    auto& editor = shown.editor;
    ASSERT_TRUE (editor.hasKeyboardFocus (true)) << "the editor takes the keyboard in its window";

    int answered = -1;
    editor.showAlert ({ juce::MessageBoxIconType::QuestionIcon, "Carry on?", "Continue with your edits, or start fresh?",
                        { "Continue", "Start Fresh" }, [&answered] (int answer) { answered = answer; } });
    auto* alert = dynamic_cast<juce::AlertWindow*> (EditorWindow::openModal());
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (EditorWindow::runUntil ([&] { return alert->hasKeyboardFocus (true); }));
    EXPECT_FALSE (editor.hasKeyboardFocus (true)) << "the alert has the keyboard while it is up";

    // Continue, as a click on it does.
    auto* button = findButton (*alert, "Continue");
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    ASSERT_TRUE (EditorWindow::runUntil ([&] { return answered >= 0 && juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_EQ (answered, 1);
    EXPECT_TRUE (EditorWindow::runUntil ([&] { return editor.hasKeyboardFocus (true); }))
        << "the editor has the keyboard again";

    // And keeps it once the system's focus events have come in (the framework hands the keyboard
    // to the window itself when its window gets the focus back), so keys reach the editor.
    EXPECT_TRUE (shown.waitForTheKeyboardOnTheWindow());
    EXPECT_TRUE (editor.hasKeyboardFocus (true)) << juce::Component::getCurrentlyFocusedComponent();
}

TEST (EditorWindows, theKeyboardComesBackAfterAFileChooser)
{
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    EditorWindow shown;
    auto& editor = shown.editor;
    editor.chooseSessionToOpen();
    auto* chooser = EditorWindow::openModal();
    ASSERT_NE (chooser, nullptr);
    EXPECT_TRUE (EditorWindow::runUntil ([&] { return chooser->hasKeyboardFocus (true); }));
    EXPECT_FALSE (editor.hasKeyboardFocus (true));

    auto* cancel = findButton (*chooser, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (EditorWindow::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (EditorWindow::runUntil ([&] { return editor.hasKeyboardFocus (true); }));
    EXPECT_TRUE (shown.waitForTheKeyboardOnTheWindow());
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
}

TEST (EditorWindows, regressionAKeyTakenInWithAnAnswerIsHandledWithoutMoreInput)
{
    // The framework reads the display's connection only when it has new bytes, and a question it
    // asks the display takes in, with the answer, the events that came before it: a key typed then
    // waited for the next input, so Escape left the file chooser open until the pointer moved (and
    // now and then a key typed into the program went nowhere).
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    EditorWindow shown;
    shown.editor.chooseTracksToOpen();
    auto* chooser = EditorWindow::openModal();
    ASSERT_NE (chooser, nullptr);
    const auto chooserWindow = (test::WindowWatch::Window) chooser->getPeer()->getNativeHandle();
    ASSERT_TRUE (EditorWindow::runUntil ([&] { return shown.display.focusedTopLevel() == chooserWindow; }));

    shown.display.type ("Escape");
    (void) juce::Desktop::getMousePosition();  // a question to the display, whose answer brings the key in
    EXPECT_TRUE (EditorWindow::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }))
        << "Escape waits for more input";
}

TEST (EditorWindows, regressionTheAlertIconIsDrawnSmallInsideTheAlert)
{
    // The icon was drawn 130 px wide from outside the box's top left corner, far larger than the
    // alert's text and half cut off.
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    EditorWindow shown;
    struct Case
    {
        juce::MessageBoxIconType icon;
        const char* title;
        juce::Colour colour;
        const char* picture;
    };
    const Case cases[] = {
        { juce::MessageBoxIconType::WarningIcon, "Couldn't open", ui::palette::amber, "alert-warning.png" },
        { juce::MessageBoxIconType::QuestionIcon, "Carry on?", ui::palette::accent, "alert-question.png" },
    };

    for (const auto& c : cases)
    {
        shown.editor.showAlert ({ c.icon, c.title, "Couldn't read these files as audio.", {}, {} });
        auto* alert = EditorWindow::openModal();
        ASSERT_NE (alert, nullptr) << c.title;
        const auto shot = alert->createComponentSnapshot (alert->getLocalBounds());
        keepScreenshot (shot, c.picture);

        const auto icon = test::whereColourIs (shot, c.colour);
        EXPECT_FALSE (icon.isEmpty()) << c.title << ": no icon";
        EXPECT_TRUE (alert->getLocalBounds().reduced (8).contains (icon)) << c.title << ": " << icon.toString();
        EXPECT_LE (icon.getWidth(), 40) << c.title;
        EXPECT_LE (icon.getHeight(), 40) << c.title;
        EXPECT_EQ (ui::Look::alertIconArea().toNearestInt().getUnion (icon), ui::Look::alertIconArea().toNearestInt())
            << c.title << ": where the look puts it";

        alert->exitModalState (0);
        EditorWindow::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }
}

/** Opens each recording (paths under folder) as the loader does, a track each with two lines of
    its 3 s, into the editor as an open leaves it. */
void openTones (MainComponent& editor, const juce::File& folder, const std::vector<const char*>& recordings)
{
    constexpr double rate = 48000.0;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Session session;
    session.sampleRate = rate;
    int32_t id = 1;
    for (const auto* name : recordings)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (test::writeAudioFile (file, { test::sine (144000, 300.0, rate, 0.4f) }, rate, 16));
        Track track;
        track.audio = std::make_shared<TrackAudio>();
        ASSERT_EQ (loadTrackAudio (formats, file, rate, *track.audio, {}), "");
        const auto t = (int32_t) session.tracks.size();
        session.tracks.push_back (std::move (track));
        session.edit.syncs.push_back ({});
        session.edit.clips.push_back (test::makeLine (t, 12000, 60000, id++));
        session.edit.clips.push_back (test::makeLine (t, 90000, 130000, id++));
    }
    session.edit.nextId = id;
    editor.session = std::move (session);
    editor.history.reset (editor.session.edit);
    editor.retime();
}

/** An export from a window's editor, and what it says in an alert. */
struct ExportCase
{
    const char* what;
    std::vector<const char*> recordings;  // opened, under the folder given to exportThem
    std::function<void (MainComponent&, const juce::File& folder)> exportThem;
    const char* said;  // in the alert; null: no alert
};

void exportTo (MainComponent& editor, const juce::File& folder)
{
    ExportChoice choice;
    choice.folder = folder.getFullPathName();
    editor.exportWith (choice);
}

/** Runs the case in a window of its own and looks at the alert it leaves up, kept as the picture named. */
void expectExportSaid (const ExportCase& c, const juce::String& picture)
{
    EditorWindow shown;
    auto& editor = shown.editor;
    const auto folder = shown.home.folder().getChildFile ("recordings");
    openTones (editor, folder, c.recordings);
    c.exportThem (editor, folder);
    ASSERT_TRUE (EditorWindow::runUntil ([&] { return ! editor.exporting; }));

    if (c.said == nullptr)
    {
        test::deliverPosted();
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_TRUE (editor.statusLine.getText().startsWith ("Exported Ana_vl.wav")) << editor.statusLine.getText();
        return;
    }

    auto* alert = dynamic_cast<juce::AlertWindow*> (EditorWindow::openModal());
    ASSERT_NE (alert, nullptr) << "no alert";
    EXPECT_EQ (alert->getName(), exportTexts::failedTitle);
    // The framework keeps the message for screen readers, after the title.
    const auto message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
    EXPECT_TRUE (message.contains (c.said)) << message;
    EXPECT_TRUE (editor.statusLine.getText().startsWith (message)) << "the status line's text, whole: " << message;
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (alert->getScreenBounds())->userArea;
    EXPECT_TRUE (screen.contains (alert->getScreenBounds())) << alert->getScreenBounds().toString();
    keepScreenshot (alert->createComponentSnapshot (alert->getLocalBounds()), picture);

    alert->exitModalState (0);
    EXPECT_TRUE (EditorWindow::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}

// A failed export was said only on the status line, where the window's edge cut it before its
// reason ("Couldn't read a.wav: it changed after it was opened (it got sh..."). Now an export that
// fails, leaves a track out or is refused from the dialog says so whole in an alert; one that
// worked says nothing more than the status line.
TEST (EditorWindows, regressionAFailedExportIsSaidWholeInAnAlert)
{
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    const ExportCase cases[] = {
        { "a recording changed after it was opened", { "rec/Ana.wav", "rec/Ben.wav" },
          [] (MainComponent& editor, const juce::File& folder)
          {
              ASSERT_EQ (::truncate (folder.getChildFile ("rec/Ana.wav").getFullPathName().toRawUTF8(), 40000), 0);
              exportTo (editor, folder.getChildFile ("out"));
          },
          "Couldn't read Ana.wav: it changed after it was opened (it got shorter), so Ana_vl.wav wasn't written." },
        { "a track left out, the other exported", { "rec/Ana.wav", "other/Ana.wav", "rec/Ben.wav" },
          [] (MainComponent& editor, const juce::File& folder) { exportTo (editor, folder.getChildFile ("out")); },
          "Not exported " },
        { "a mix over a recording, refused from the dialog", { "rec/Ana.wav", "rec/Ben.wav" },
          [] (MainComponent& editor, const juce::File& folder)
          {
              ExportChoice choice;
              choice.mix = true;
              choice.mixName = "Ana";
              choice.folder = folder.getChildFile ("rec").getFullPathName();
              editor.onExportChosen (choice);
          },
          "Not exported: Ana.wav would write over a recording." },
        { "an export that worked", { "rec/Ana.wav", "rec/Ben.wav" },
          [] (MainComponent& editor, const juce::File& folder) { exportTo (editor, folder.getChildFile ("out")); },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectExportSaid (c, "alert-export-" + juce::String ((int) (&c - cases)) + ".png");
    }
}

/** An editor in a window with two recordings open (under folder/rec), and how often the caller of
    its question went on (the window that asked before closing, say). */
struct Answering
{
    Answering() { openTones (editor, folder, { "rec/Ana.wav", "rec/Ben.wav" }); }

    EditorWindow shown;
    MainComponent& editor = shown.editor;
    const juce::File folder = shown.home.folder().getChildFile ("recordings");
    int wentOn = 0;
};

/** One thing a person does to the window on top: presses a button, types a key, or types a text
    over what its first text field holds. */
struct Step
{
    const char* press = nullptr;  // the button showing this text
    const char* key = nullptr;    // a key by its X name
    const char* text = nullptr;   // lower-case letters and blanks
};

/** Does step to the window on top and waits for what it did: the text in the field, or the window
    closed or covered by the one it opened. False, with the failure added, when it couldn't. */
bool take (Answering& a, const Step& step)
{
    juce::Component::SafePointer<juce::Component> window (EditorWindow::openModal());
    if (window == nullptr)
    {
        ADD_FAILURE() << "no window to answer";
        return false;
    }
    const auto gone = [&window] { return window == nullptr || juce::Component::getCurrentlyModalComponent() != window; };

    if (step.press != nullptr)
    {
        auto* button = findButton (*window, step.press);
        if (button == nullptr)
        {
            ADD_FAILURE() << "no button " << step.press;
            return false;
        }
        button->triggerClick();
        EXPECT_TRUE (EditorWindow::runUntil (gone)) << step.press << " left its window up";
        return true;
    }

    // Keys go to the window that has the keyboard on the display.
    if (! a.shown.waitForTheKeyboardOn (*window))
    {
        ADD_FAILURE() << "the window never had the keyboard";
        return false;
    }

    if (step.key != nullptr)
    {
        a.shown.display.type (step.key);
        test::handleDisplayEvents (a.shown.waker);
        EXPECT_TRUE (EditorWindow::runUntil (gone)) << step.key << " left its window up";
        return true;
    }

    auto* field = findChild<juce::TextEditor> (*window);
    if (field == nullptr)
    {
        ADD_FAILURE() << "no text field";
        return false;
    }
    field->grabKeyboardFocus();
    a.shown.display.type ("a", { "Control_L" });
    for (const auto* c = step.text; *c != 0; ++c)
        a.shown.display.type (*c == ' ' ? "space" : std::string (1, *c).c_str());
    EXPECT_TRUE (EditorWindow::runUntil ([&] { test::handleDisplayEvents (a.shown.waker); return field->getText() == step.text; }))
        << "the field shows \"" << field->getText() << "\"";
    return true;
}

/** A question or dialog whose answer makes an edit or a choice: asked, answered as a person does,
    and what the editor made of the answer. */
struct AnswerCase
{
    const char* what;
    std::function<void (Answering&)> ask;
    std::vector<Step> steps;
    std::function<void (Answering&)> check;  // once every window has closed
};

void addMarkerAskingItsName (Answering& a)
{
    a.editor.addMarker (24000, -1, {}, true);
}

void expectMarkerNamed (Answering& a, const juce::String& name, const juce::String& undoLabel)
{
    ASSERT_EQ (a.editor.session.edit.markers.size(), 1u);
    EXPECT_EQ (a.editor.session.edit.markers[0].name, name);
    EXPECT_EQ (a.editor.history.undoLabel(), undoLabel);
}

juce::File exportFolder (Answering& a) { return a.folder.getChildFile ("out"); }

void showExportDialogTo (Answering& a, const juce::File& folder)
{
    a.editor.exportChoice.folder = folder.getFullPathName();
    a.editor.showExportDialog();
}

void expectExportedTo (Answering& a, const juce::File& folder)
{
    EXPECT_TRUE (EditorWindow::runUntil ([&] {
        return ! a.editor.exporting && a.editor.statusLine.getText().startsWith ("Exported Ana_vl.wav");
    })) << a.editor.statusLine.getText();
    EXPECT_TRUE (folder.getChildFile ("Ana_vl.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Ben_vl.wav").existsAsFile());
}

juce::File showFile (Answering& a) { return a.folder.getChildFile ("show.vl"); }

/** The session has a file and an edit not saved in it; closing asks whether to save it. */
void askToSaveBeforeClosing (Answering& a)
{
    a.editor.sessionFile = showFile (a).getFullPathName();
    a.editor.addMarker (24000, -1, {}, false);
    ASSERT_TRUE (a.editor.titleMarkedUnsaved);
    a.editor.askToSaveChanges ([&a] { ++a.wentOn; });
}

// The answer given in an alert or a dialog came to the editor from no real window in any test: the
// marker's OK could drop the name typed, and the export dialog's buttons could leave it open, with
// every test passing. Each row answers the framework's own window on the display.
TEST (EditorWindows, anAnswerGivenInItsWindowIsTheOneTheEditorActsOn)
{
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    const AnswerCase cases[] = {
        { "the marker's name typed, and OK", addMarkerAskingItsName, { { .text = "cough at the start" }, { .press = "OK" } },
          [] (Answering& a) { expectMarkerNamed (a, "cough at the start", "Rename marker"); } },
        { "the marker's name typed, and Cancel", addMarkerAskingItsName, { { .text = "cough" }, { .press = "Cancel" } },
          [] (Answering& a) { expectMarkerNamed (a, "Marker 1", "Add marker"); } },
        { "the marker's name typed, and Escape", addMarkerAskingItsName, { { .text = "cough" }, { .key = "Escape" } },
          [] (Answering& a) { expectMarkerNamed (a, "Marker 1", "Add marker"); } },
        { "the export dialog's Cancel", [] (Answering& a) { showExportDialogTo (a, exportFolder (a)); },
          { { .press = "Cancel" } },
          [] (Answering& a)
          {
              test::deliverPosted();
              EXPECT_FALSE (a.editor.exporting);
              EXPECT_FALSE (exportFolder (a).exists());
          } },
        { "the export dialog's Export", [] (Answering& a) { showExportDialogTo (a, exportFolder (a)); },
          { { .press = "Export 2 Tracks" } }, [] (Answering& a) { expectExportedTo (a, exportFolder (a)); } },
        { "the export dialog's folder chosen in its chooser, then Export",
          [] (Answering& a)
          {
              ASSERT_TRUE (a.folder.getChildFile ("rec/chosen").createDirectory());
              showExportDialogTo (a, a.folder.getChildFile ("rec"));
          },
          { { .press = "Choose..." }, { .text = "chosen" }, { .press = "Open" }, { .press = "Export 2 Tracks" } },
          [] (Answering& a) { expectExportedTo (a, a.folder.getChildFile ("rec/chosen")); } },
        { "Save changes?, Save", askToSaveBeforeClosing, { { .press = "Save" } },
          [] (Answering& a)
          {
              EXPECT_EQ (a.wentOn, 1);
              EXPECT_TRUE (showFile (a).existsAsFile());
              EXPECT_FALSE (a.editor.titleMarkedUnsaved);
          } },
        { "Save changes?, Don't Save", askToSaveBeforeClosing, { { .press = "Don't Save" } },
          [] (Answering& a)
          {
              EXPECT_EQ (a.wentOn, 1);
              EXPECT_FALSE (showFile (a).exists());
          } },
        { "Save changes?, Cancel", askToSaveBeforeClosing, { { .press = "Cancel" } },
          [] (Answering& a)
          {
              EXPECT_EQ (a.wentOn, 0);
              EXPECT_FALSE (showFile (a).exists());
              EXPECT_TRUE (a.editor.titleMarkedUnsaved);
          } },
        { "the save chooser, a name typed and Save",
          [] (Answering& a) { a.editor.saveSession (true, [&a] (bool saved) { a.wentOn += saved ? 1 : 0; }); },
          { { .text = "kept" }, { .press = "Save" } },
          [] (Answering& a)
          {
              const auto kept = a.folder.getChildFile ("rec/kept.vl");
              EXPECT_EQ (a.wentOn, 1);
              EXPECT_TRUE (kept.existsAsFile());
              EXPECT_EQ (a.editor.sessionFile, kept.getFullPathName());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Answering a;
        c.ask (a);
        for (const auto& step : c.steps)
            if (! take (a, step))
                break;
        EXPECT_TRUE (EditorWindow::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }))
            << "a window is still up";
        test::deliverPosted();
        c.check (a);
    }
}

TEST (EditorWindows, theHowToBoxFitsTheScreenAndScrollsToItsEnd)
{
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    EditorWindow shown;
    shown.editor.showHowToUse();
    auto* alert = EditorWindow::openModal();
    ASSERT_NE (alert, nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (alert->getScreenBounds())->userArea;
    EXPECT_TRUE (screen.contains (alert->getScreenBounds())) << alert->getScreenBounds().toString();

    auto* content = findChild<help::HowToContent> (*alert);
    auto* ok = findButton (*alert, "OK");
    ASSERT_NE (content, nullptr);
    ASSERT_NE (ok, nullptr);
    EXPECT_TRUE (alert->getLocalBounds().contains (content->getBoundsInParent()));
    EXPECT_LE (content->getBottom(), ok->getY()) << "the OK button covers none of the text";

    // Scrolled to its end, the closing paragraph is in view.
    content->view.setViewPosition (0, content->getTextHeight());
    EXPECT_EQ (content->view.getViewArea().getBottom(), content->getTextHeight());
    keepScreenshot (alert->createComponentSnapshot (alert->getLocalBounds()), "how-to-end.png");

    // Return closes it, and the keyboard is the editor's again.
    EXPECT_TRUE (alert->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (EditorWindow::runUntil ([&] { return shown.editor.hasKeyboardFocus (true); }));
}

TEST (EditorWindows, theShortcutSheetOpensWholeAndEscapeGivesTheKeyboardBack)
{
    if (! hasDisplay)
        GTEST_SKIP() << "no display";

    EditorWindow shown;
    shown.editor.showShortcutSheet();
    auto* dialog = dynamic_cast<juce::DialogWindow*> (EditorWindow::openModal());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Keyboard Shortcuts");
    auto* panel = findChild<help::ShortcutSheetPanel> (*dialog);
    ASSERT_NE (panel, nullptr);
    auto* sheet = panel->view.getViewedComponent();
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (panel->view.getViewArea(), sheet->getLocalBounds()) << "whole, with nothing to scroll";
    EXPECT_LE (dialog->getWidth(), 1280) << "a 1280 px screen shows it whole too";
    EXPECT_LE (dialog->getHeight(), 800 - 40);
    keepScreenshot (dialog->createComponentSnapshot (dialog->getLocalBounds()), "shortcut-sheet.png");

    EXPECT_TRUE (panel->hasKeyboardFocus (true)) << "its keys work at once";
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (EditorWindow::runUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (EditorWindow::runUntil ([&] { return shown.editor.hasKeyboardFocus (true); }));
}

} // namespace
} // namespace vl
