#include "app/VelmoraApplication.h"

#include "app/CommandLine.h"
#include "app/DarkTitleBar.h"
#include "app/SnapshotMode.h"
#include "app/StandardDescriptors.h"
#include "main/MainComponent.h"
#include "session/Interrupt.h"
#include "ui/Palette.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
/** True when there is a screen to put the window on. An unset DISPLAY means none (the framework would
    otherwise try ":0"); a display that cannot be opened leaves the framework's list of screens empty,
    where the window would centre itself on a screen that isn't there. */
bool hasDisplay()
{
    const auto* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

VelmoraApplication::VelmoraApplication (juce::StringArray notText, juce::String folder)
    : argumentsNotText (std::move (notText)), folderNotText (std::move (folder))
{
}

VelmoraApplication::~VelmoraApplication()
{
    folderAlert.reset();
    eventWaker.reset();
    mainWindow.reset();
}

void VelmoraApplication::initialise (const juce::String& commandLine)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // The arguments as the shell split them, each untouched: joining them into one text and splitting
    // that again would cut a path with a blank in it.
    juce::ignoreUnused (commandLine);
    const auto arguments = getCommandLineParameterArray();

    if (arguments.contains ("--snapshot"))
    {
        vl::runSnapshotMode (arguments, argumentsNotText);
        return;
    }

    // Xlib keeps data of its own (its locale, input methods) in its globals for the process's life,
    // and the framework unloads it at shutdown, which would leave that data unreferenced (a leak to
    // the sanitizers): the window keeps it loaded.
    ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);

    // The window leaves Ctrl+C to the framework, which quits, and keeps an ignore it inherited; a
    // termination quits the same way (timerCallback).
    vl::releaseInterruptSignals();
    startTimer (100);

    // Every window of ours, the folder's alert too, needs the display's events that wait unread
    // handled: a close request taken in with the answer to a question the framework asked the
    // display would wait there for the next event.
    const bool display = hasDisplay();
    if (display)
        eventWaker = std::make_unique<vl::QueuedEventWaker>();

    if (folderNotText.isNotEmpty())
    {
        vl::sayOnStandardError (folderNotText);
        setApplicationReturnValue (1);
        if (! display)
            quit();
        else
            showFolderAlert();
        return;
    }

    if (! display)
    {
        vl::sayOnStandardError ("no display to open the window on (the headless mode is --snapshot)");
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow = std::make_unique<MainWindow> (juce::String ("Velmora v") + version);
    openFilesFromCommandLine (arguments, argumentsNotText);
}

void VelmoraApplication::showFolderAlert()
{
    // Owned here rather than by the modal loop, so that it goes at shutdown as the main window does.
    const auto message = folderNotText.substring (0, 1).toUpperCase() + folderNotText.substring (1);
    folderAlert = std::make_unique<juce::AlertWindow> ("Couldn't start", message, juce::MessageBoxIconType::WarningIcon);
    folderAlert->addButton ("Quit", 0, juce::KeyPress (juce::KeyPress::returnKey),
                            juce::KeyPress (juce::KeyPress::escapeKey));
    folderAlert->enterModalState (true, juce::ModalCallbackFunction::create ([] (int) { quit(); }), false);
}

void VelmoraApplication::timerCallback()
{
    // A logout, a shutdown or a kill: the editor's shutdown writes the autosave and finishes a take.
    if (vl::terminationRequested())
    {
        stopTimer();
        quit();
    }
}

void VelmoraApplication::shutdown()
{
    stopTimer();

    // A quit that didn't ask about the unsaved edits (a termination, Ctrl+C) counts on the autosave
    // to keep them: one that couldn't is said, and the program ends with 1.
    if (auto* editor = getEditor(); editor != nullptr && ! quitAsked)
        editor->onEditsNotKept = [this] (const juce::String& words)
        {
            vl::sayOnStandardError (words);
            setApplicationReturnValue (1);
        };

    folderAlert.reset();
    eventWaker.reset();
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VelmoraApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    // Made of that instance's arguments that were text: its main() gave its framework no others.
    openFilesFromCommandLine (vl::argumentsFromText (commandLine), {});
}

void VelmoraApplication::systemRequestedQuit()
{
    auto* editor = getEditor();
    if (editor == nullptr)
    {
        quit();
        return;
    }

    editor->askToSaveChanges ([this]
    {
        quitAsked = true;
        quit();
    });
}

MainComponent* VelmoraApplication::getEditor() const
{
    return mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr;
}

void VelmoraApplication::openFilesFromCommandLine (const juce::StringArray& arguments, const juce::StringArray& notText)
{
    const auto named = vl::filesFromCommandLine (arguments, notText);
    auto* editor = getEditor();
    if ((named.files.isEmpty() && named.leftOut.isEmpty()) || editor == nullptr)
        return;

    // Paths that name no file are said with whatever opens.
    if (vl::isSingleSessionFile (named.files))
        editor->openSession (named.files.getReference (0), false, named.leftOut);
    else
        editor->importAudioFiles (named.files, named.leftOut);
}

//==============================================================================
VelmoraApplication::MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, vl::ui::palette::bg, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (true), true);
    setResizable (true, true);
    setResizeLimits (1260, 560, 10000, 10000);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    setFullScreen (true);

    if (auto* peer = getPeer())
        vl::applyDarkTitleBar (peer->getNativeHandle());
}

VelmoraApplication::MainWindow::~MainWindow() = default;

bool VelmoraApplication::MainWindow::keyPressed (const juce::KeyPress& key)
{
    // Keys the editor or one of its controls passed on are not handed back to it.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* editor = getContentComponent();
    if (editor != nullptr && editor->isShowing() && (focused == nullptr || focused == this))
    {
        editor->grabKeyboardFocus();
        if (editor->keyPressed (key))
            return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

void VelmoraApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
