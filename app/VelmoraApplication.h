#pragma once

#include "app/QueuedEventWaker.h"
#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainComponent;

/** The application: owns the look every window draws with, runs the headless mode when the command
    line asks for it, and otherwise builds the main window around the editor, opens the files named
    on the command line and sends every request to quit through the editor's "Save changes?". Ctrl+C
    and a termination quit without asking, and say when the autosave couldn't keep the edits. */
class VelmoraApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    /** The main window: a document window whose content is the editor, with audio on. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& title);
        ~MainWindow() override;

        void closeButtonPressed() override;
        /** A key that reaches the window itself (when it, not the editor, has the keyboard, as
            just after another window closed) is the editor's; the editor takes the keyboard too. */
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    static constexpr const char* version = "0.055";

    /** argumentsNotText: the command line's arguments that are not UTF-8 text (sortArguments), which
        the framework was not given. folderNotText: why the home or working folder can't be used
        (folderNameNotText), which the window says instead of opening. */
    explicit VelmoraApplication (juce::StringArray argumentsNotText = {}, juce::String folderNotText = {});
    ~VelmoraApplication() override;

    const juce::String getApplicationName() override { return "Velmora"; }
    const juce::String getApplicationVersion() override { return version; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    /** Quits as after Ctrl+C once a termination was asked for (SIGTERM). */
    void timerCallback() override;

    /** Says why the home or working folder can't be used, and quits when it is closed. */
    void showFolderAlert();

    /** The main window's editor; null without one. */
    MainComponent* getEditor() const;

    void openFilesFromCommandLine (const juce::StringArray& arguments, const juce::StringArray& notText);

    const juce::StringArray argumentsNotText;
    const juce::String folderNotText;
    vl::ui::Look look;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::AlertWindow> folderAlert;
    std::unique_ptr<vl::QueuedEventWaker> eventWaker;
    bool quitAsked = false;  // the quit follows the editor's "Save changes?" (or had nothing to ask)
};
