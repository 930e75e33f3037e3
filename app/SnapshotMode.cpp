#include "app/SnapshotMode.h"

#include "app/HeadlessExport.h"
#include "app/KeyScript.h"
#include "app/ScriptText.h"
#include "app/TestHold.h"
#include "audio/ExportFiles.h"
#include "main/EditingTimeLog.h"
#include "main/ExportToFolder.h"
#include "main/MainComponent.h"
#include "main/OpeningAndSaving.h"
#include "session/Interrupt.h"
#include "session/SafeFile.h"
#include "session/Settings.h"

#include <cstdio>

namespace vl
{

namespace
{
const juce::StringArray optionNames { "--snapshot", "--original", "--keys", "--export", "--strike", "--size" };

juce::File fileFromArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

/** Width and height from "WIDTHxHEIGHT"; false unless both are whole numbers from 1 to the limit. */
bool parseSize (const juce::String& text, int& width, int& height)
{
    const int x = text.indexOfChar ('x');
    if (x <= 0)
        return false;
    const auto w = text.substring (0, x), h = text.substring (x + 1);
    const auto isSide = [] (const juce::String& side)
    {
        return side.isNotEmpty() && side.length() <= 6 && side.containsOnly ("0123456789")
            && side.getIntValue() >= 1 && side.getIntValue() <= maxSnapshotSide;
    };
    if (! isSide (w) || ! isSide (h))
        return false;
    width = w.getIntValue();
    height = h.getIntValue();
    return true;
}

/** What an option's value is, for the message when it is missing. */
juce::String whatFollows (const juce::String& option)
{
    if (option == "--snapshot")
        return "the path of the picture to write";
    if (option == "--keys")
        return "a script";
    if (option == "--export")
        return "a folder";
    if (option == "--strike")
        return "clip numbers joined by \",\"";
    return "WIDTHxHEIGHT";
}

/** Appends the clip numbers of one "--strike" value. An empty piece is clip 0; a piece that is not a
    whole number is a mistake. */
void readStrike (const juce::String& value, SnapshotOptions& options)
{
    for (const auto& piece : splitAtEvery (value, ','))
    {
        const auto digits = piece.startsWithChar ('-') || piece.startsWithChar ('+') ? piece.substring (1) : piece;
        if (piece.isNotEmpty() && (digits.isEmpty() || ! digits.containsOnly ("0123456789")))
        {
            options.errors.add ("--strike wants clip numbers joined by \",\", not " + value);
            return;
        }
        options.strike.push_back (script::readInt (piece));
    }
}

void printError (const juce::String& text)
{
    const auto line = "velmora: " + script::utf8 (script::oneLine (text)) + "\n";
    std::fflush (stdout);
    std::fwrite (line.data(), 1, line.size(), stderr);
    std::fflush (stderr);
}

/** An interrupted run ends at once: the editor goes (waiting for no more than a block of any work
    still running), nothing more is written, and the status is the shell's for the signal. */
int endInterrupted (std::unique_ptr<MainComponent>& editor)
{
    editor.reset();
    printError ("interrupted");
    return 128 + interruptSignal();
}
} // namespace

SnapshotOptions parseSnapshotOptions (const juce::StringArray& tokens)
{
    SnapshotOptions options;

    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];

        if (token == "--original")
        {
            options.original = true;
            continue;
        }

        if (optionNames.contains (token))
        {
            const bool hasValue = i + 1 < tokens.size() && ! optionNames.contains (tokens[i + 1]);
            if (! hasValue)
            {
                options.errors.add (token + " needs " + whatFollows (token)
                                    + (i + 1 < tokens.size() ? " before " + tokens[i + 1] : juce::String()));
                continue;
            }

            const auto& value = tokens[++i];
            // An empty path would be the current folder itself: a variable left unset, most likely.
            if (value.isEmpty() && (token == "--snapshot" || token == "--export"))
            {
                options.errors.add (token + " needs " + whatFollows (token) + ", not an empty argument");
                continue;
            }
            if (token == "--snapshot")
                options.picture = fileFromArgument (value);
            else if (token == "--keys")
                options.script = value;
            else if (token == "--export")
                options.exportFolder = fileFromArgument (value);
            else if (token == "--strike")
                readStrike (value, options);
            else if (! parseSize (value, options.width, options.height))
                options.errors.add ("--size wants WIDTHxHEIGHT, each from 1 to " + juce::String (maxSnapshotSide)
                                    + " pixels, not " + value);
            continue;
        }

        if (token.isEmpty())
            continue;

        const auto file = fileFromArgument (token);
        if (file.existsAsFile())
            options.files.add (file);
        else if (token.startsWith ("--"))
            options.errors.add ("unknown option " + token);
        else if (file.isDirectory())
            options.folders.add (file.getFullPathName());
        else if (file.isSymbolicLink())
            options.deadLinks.add (file.getFullPathName());
        else
            options.missing.add (file.getFullPathName());
    }

    // The rest of the script would be one token, typed or taken as a file name.
    if (const auto open = tokenWithUnclosedQuote (options.script); open.isNotEmpty())
        options.errors.add ("--keys has a quote that is never closed in " + open);

    for (const auto& file : options.files)
        if (options.picture != juce::File() && isSameFile (options.picture, file))
            options.errors.add ("--snapshot would write the picture over " + file.getFullPathName()
                                + ", a file to open");

    return options;
}

int runSnapshot (const SnapshotOptions& options)
{
    if (! options.errors.isEmpty())
    {
        for (const auto& error : options.errors)
            printError (error);
        return 2;
    }

    int failures = 0;
    const auto failed = [&failures] (const juce::String& text)
    {
        printError (text);
        ++failures;
    };

    for (const auto& path : options.missing)
        failed ("no such file: " + path);
    for (const auto& path : options.folders)
        failed ("not a file: " + path + " is a folder");
    for (const auto& path : options.deadLinks)
        failed ("not a file: " + path + " is a link that leads nowhere");

    // No window ever opens: each alert is answered at once, and what it said goes to standard error.
    auto editor = std::make_unique<MainComponent> (false);
    editor->headless = true;
    editor->onUnshownAlert = [&failed] (const juce::String& line, bool failure)
    {
        if (failure)
            failed (line);
        else
            printError ("warning: " + line);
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
        std::fwrite (line.data(), 1, line.size(), stdout);
        std::fflush (stdout);
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    if (options.picture != juce::File())
    {
        // The old picture stays until the new one is whole; a recording is never replaced.
        const auto error = ! image.isValid() ? juce::String ("no picture was made for " + options.picture.getFullPathName())
                         : isRecordingOf (editor->session, options.picture)
                             ? "not writing the picture over " + options.picture.getFullPathName()
                                   + ": it's one of the session's recordings"
                             : replaceFileSafely (options.picture, [&image] (juce::OutputStream& out)
                                                                  { return juce::PNGImageFormat().writeImageToStream (image, out); });
        if (error.isNotEmpty())
            failed (error);
    }

    editor.reset();
    return failures > 0 ? 1 : 0;
}

void runSnapshotMode (const juce::StringArray& tokens, const juce::StringArray& notText)
{
    // Ctrl+C and a termination stop the run at its next step or block of work (the program has held
    // both back until now).
    installInterruptHandlers();

    auto options = parseSnapshotOptions (tokens);
    // Read as text, such an argument names another file or types other keys than it says.
    for (const auto& argument : notText)
        options.errors.add ("an argument is not UTF-8 text: " + argument);
    juce::String holdError;
    const auto hold = TestHold::fromEnvironment (holdError);
    if (holdError.isNotEmpty())
        options.errors.add (holdError);
    const int status = runSnapshot (options);
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue (status);
    juce::JUCEApplicationBase::quit();
}

} // namespace vl
