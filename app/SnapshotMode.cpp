#include "app/SnapshotMode.h"

#include "app/CommandLine.h"
#include "app/HeadlessExport.h"
#include "app/KeyScript.h"
#include "app/PictureFile.h"
#include "app/ScriptText.h"
#include "app/StandardDescriptors.h"
#include "app/TestHold.h"
#include "main/EditingTimeLog.h"
#include "main/ExportToFolder.h"
#include "main/MainComponent.h"
#include "main/OpeningAndSaving.h"
#include "session/Interrupt.h"
#include "session/SafeFile.h"

namespace vl
{

namespace
{
/** An interrupted run ends at once: the report held goes as far as standard output takes it at once,
    the editor goes (waiting for no more than a block of any work still running), nothing more is
    written, and the status is the shell's for the signal. */
int endInterrupted (std::unique_ptr<MainComponent>& editor)
{
    flushStandardOutput();
    editor.reset();
    sayInterrupted();
    return 128 + interruptSignal();
}
} // namespace

int runSnapshot (const SnapshotOptions& options)
{
    // Without a working folder the framework takes a relative name against the root: nothing is read
    // or made.
    if (const auto gone = workingFolderGone(); gone.isNotEmpty())
    {
        sayOnStandardError (gone);
        return 1;
    }

    if (! options.errors.isEmpty())
    {
        for (const auto& error : options.errors)
            sayOnStandardError (error);
        return 2;
    }

    int failures = 0;
    const auto failed = [&failures] (const juce::String& text)
    {
        sayOnStandardError (text);
        ++failures;
    };

    for (const auto& path : options.missing)
        failed ("no such file: " + path);
    for (const auto& path : options.folders)
        failed ("not a file: " + path + " is a folder");
    for (const auto& path : options.deadLinks)
        failed ("not a file: " + path + " is a link that leads nowhere");
    for (const auto& pathAndWhy : options.tooLong)
        failed ("couldn't read " + pathAndWhy);

    // No window ever opens: each alert is answered at once, and what it said goes to standard error.
    auto editor = std::make_unique<MainComponent> (false);
    editor->headless = true;
    editor->onUnshownAlert = [&failed] (const juce::String& line, bool failure)
    {
        if (failure)
            failed (line);
        else
            sayOnStandardError ("warning: " + line);
    };
    editor->setSize (options.width, options.height);

    if (! options.files.isEmpty())
    {
        const int before = failures;
        const bool opened = editor->openFiles (options.files);
        if (interrupted())
            return endInterrupted (editor);
        if (! opened && failures == before)
            failed ("couldn't open the files: " + editor->statusLine.getText());
    }

    if (! options.strike.empty())
    {
        auto& clips = editor->session.edit.clips;
        for (const int index : options.strike)
            if (index >= 0 && index < (int) clips.size())
                clips[(size_t) index].struck = true;
        editor->retime();
        editor->pushUndo ("Mark bad takes");
    }

    if (options.original)
        editor->setTimedView (false);

    if (options.script.isNotEmpty())
        failures += runKeyScript (*editor, options.script);

    // A take the script left running is closed on disk here, as the window's close closes it (not
    // read in): what the disk couldn't take is a failure, never said otherwise.
    if (editor->recorder.isRecording() && ! interrupted())
        if (const auto takes = editor->recorder.finish(); takes.writeError.isNotEmpty())
            failed ("the recording the script left running was cut short: it kept " + takes.describeKept() + " ("
                    + juce::String (takes.lengthSeconds(), 2) + " s recorded). " + takes.writeError);

    if (interrupted())
        return endInterrupted (editor);

    if (options.exportFolder != juce::File())
    {
        const auto folder = options.exportFolder.getFullPathName();
        const auto why = makeFolder (options.exportFolder);
        const auto failure = why.isNotEmpty()
                               ? "couldn't make the export folder " + folder + ": " + why
                               : exportAndWait (*editor, [&editor, &folder] { exportToFolder (*editor, folder); });
        if (interrupted())
            return endInterrupted (editor);

        // A clean export has logged its row on its own thread: the line only says the summary.
        std::string line;
        if (failure.isNotEmpty())
        {
            failed (failure);
            line = "export: " + script::utf8 (script::oneLine (failure)) + "\n";
        }
        else
        {
            line = "export:" + script::utf8 (editingTimeSummary (editor->session)) + "\n";
        }
        writeStandardOutput (line);
        flushStandardOutput();
    }

    // The picture listens too: a stop heard in its painting or its encoding drops it.
    const auto image = paintPicture (*editor, interruptCheck (paintingWork));
    if (interrupted())
        return endInterrupted (editor);

    if (options.picture != juce::File())
    {
        // The old picture stays until the new one is whole; a recording is never replaced.
        const auto error = ! image.isValid() ? juce::String ("no picture was made for " + options.picture.getFullPathName())
                         : isRecordingOf (editor->session, options.picture)
                             ? "not writing the picture over " + options.picture.getFullPathName()
                                   + ": it's one of the session's recordings"
                             : writePictureFile (image, options.picture);
        if (interrupted())
            return endInterrupted (editor);
        if (error.isNotEmpty())
            failed (error);
    }

    // Standard output that couldn't take the report (closed, a file past the size limit, a full disk,
    // a pipe whose reader has gone) fails the run, said here unless its script said it: the lines it
    // lost are not said otherwise.
    flushStandardOutput();
    if (const auto failure = takeStandardOutputFailure(); failure.isNotEmpty())
        failed (failure);

    editor.reset();
    return failures > 0 ? 1 : 0;
}

void runSnapshotMode (const juce::StringArray& tokens, const juce::StringArray& notText)
{
    // Ctrl+C and a termination stop the run at its next step or block of work (the program has held
    // both back until now), and are heard up to the process's exit.
    installInterruptHandlers ("velmora: interrupted\n");

    auto options = readSnapshotOptions (tokens, notText);
    juce::String holdError;
    const auto hold = TestHold::fromEnvironment (holdError);
    if (holdError.isNotEmpty())
        options.errors.add (holdError);
    const int status = statusAtTheEnd (runSnapshot (options));
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue (status);
    juce::JUCEApplicationBase::quit();
}

} // namespace vl
