/*
 * Plays a key script against the editor one token at a time. runKeyScript splits the script into
 * tokens and hands each one to a KeyScriptRun. The run tries, in order, a seek, a named key, its
 * command table (built from the editing and tool commands), a Ctrl chord, and failing all of these
 * types the token's characters as key presses. It then prints one line with the position and
 * status. Failures are counted in the run and passed to the output, and once the process is
 * interrupted nothing more is printed or counted.
 */
#include "app/KeyScript.h"

#include "app/CommandLine.h"
#include "app/KeyScriptRun.h"
#include "app/PictureFile.h"
#include "app/StandardDescriptors.h"
#include "main/OpeningAndSaving.h"
#include "main/Shortcuts.h"
#include "session/Interrupt.h"
#include "session/Settings.h"

namespace vl
{

int runKeyScript (MainComponent& editor, const juce::String& script, const ScriptOutput& output)
{
    KeyScriptRun run (editor, output);
    // An interrupt stops the run before the next token, so the count returned holds only failures
    // reported up to then.
    for (const auto& token : splitScript (script))
    {
        if (interrupted())
            break;
        run.perform (token);
        // endToken runs after every token, including one whose own step failed, so a failure to
        // write the token's lines is counted on top of the step's.
        if (output.endToken)
            if (const auto failure = output.endToken(); failure.isNotEmpty())
                run.fail (failure);
    }
    return run.failures;
}

int runKeyScript (MainComponent& editor, const juce::String& script)
{
    ScriptOutput output;
    output.print = [] (const std::string& text) { writeStandardOutput (text); };
    output.fail = [] (const juce::String& failure) { sayOnStandardError (failure); };
    // A token's lines go out together; standard output that couldn't take them fails the token.
    output.endToken = []
    {
        flushStandardOutput();
        return takeStandardOutputFailure();
    };
    return runKeyScript (editor, script, output);
}

//==============================================================================
KeyScriptRun::KeyScriptRun (MainComponent& editorToUse, const ScriptOutput& outputToUse)
    : editor (editorToUse), output (outputToUse)
{
    // Editing commands go in first, and perform takes the first entry that matches, so an earlier
    // word wins over a later one that also matches.
    addEditingCommands (commands);
    addToolCommands (commands);
}

void KeyScriptRun::perform (const juce::String& token)
{
    bool done = false;

    // A token starting with @ is a seek: "@12.5" reads 12.5 seconds and moves there, and no
    // command or key is tried after it.
    if (token.startsWithChar ('@'))
    {
        editor.seekTo (samples (script::readDouble (token.substring (1))));
        done = true;
    }
    else if (token == "tab" || token == "esc" || token == "del")
    {
        const int code = token == "tab" ? juce::KeyPress::tabKey
                       : token == "esc" ? juce::KeyPress::escapeKey
                                        : juce::KeyPress::deleteKey;
        pressKey (juce::KeyPress (code, juce::ModifierKeys(), 0));
        done = true;
    }

    // A word ending in a colon matches any token that starts with it, and its handler gets the
    // rest, so "sel:1-2" calls the sel: handler with "1-2". Any other word must equal the whole
    // token and its handler gets an empty rest.
    for (size_t i = 0; i < commands.size() && ! done; ++i)
    {
        const juce::String word (commands[i].word);
        if (word.endsWithChar (':') ? token.startsWith (word) : token == word)
        {
            commands[i].handler (*this, token.substring (word.length()));
            done = true;
        }
    }

    // Commands are tried before the caret. "^s" is Ctrl+S and "^+z" is Ctrl+Shift+Z; only the last
    // character gives the key, upper-cased, so "^ab" is Ctrl+B. A lone "^" is typed instead.
    if (! done && token.startsWithChar ('^') && token.length() >= 2)
    {
        int modifiers = juce::ModifierKeys::ctrlModifier;
        if (token[1] == '+')
            modifiers |= juce::ModifierKeys::shiftModifier;
        const auto code = (int) juce::CharacterFunctions::toUpperCase (token.getLastCharacter());
        pressKey (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0));
        done = true;
    }

    // Whatever is left is typed, so "ab" presses a and then b.
    if (! done)
        typeCharacters (token);

    // Every token, whatever it did, ends with this line: the token padded to eight columns, the
    // editor's position, then its status line.
    print (script::padRight (token, 8) + " " + script::utf8 (editor.positionText()) + " | "
           + script::utf8 (editor.statusLine.getText()) + "\n");
}

void KeyScriptRun::pressKey (const juce::KeyPress& key)
{
    // The keys that write files fail the script as the commands that write them do. Ctrl+R and Space
    // stop a recording as the window's do, but read its takes in at once: a read left to the event
    // loop never arrives here.
    const auto action = shortcutFor (key, trackCount() > 0);
    // In this case the key is never passed on to the editor: stopRecording(true) takes its place,
    // and its failure is the script's.
    if ((action == KeyAction::record || action == KeyAction::togglePlay) && editor.recorder.isRecording())
    {
        if (const auto failure = editor.stopRecording (true); failure.isNotEmpty())
            fail (failure);
        return;
    }

    // The file name is taken before the key is handled, so the failure names the file the save was
    // aimed at.
    const auto file = editor.sessionFile;
    // A save key counts as writing only with tracks open and an absolute session file name; in any
    // other case a saveError left after the key does not fail the script.
    const bool writesSession = action == KeyAction::save && trackCount() > 0 && juce::File::isAbsolutePath (file);
    editor.keyPressed (key);
    if (writesSession && editor.saveError.isNotEmpty())
        fail ("couldn't save the session to " + file + ": " + editor.statusLine.getText());
}

void KeyScriptRun::typeCharacters (const juce::String& token)
{
    // Each character becomes one key press whose key code and text character are both that
    // character.
    for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
        pressKey (juce::KeyPress ((int) *p, juce::ModifierKeys(), *p));
}

//==============================================================================
// Once the process is interrupted, the step under way was cut short: what it would say is not so.
void KeyScriptRun::print (const std::string& text) const
{
    if (output.print && ! interrupted())
        output.print (text);
}

void KeyScriptRun::fail (const juce::String& failure)
{
    if (interrupted())
        return;
    ++failures;
    if (output.fail)
        output.fail (failure);
}

double KeyScriptRun::rate() const
{
    // With no positive session rate, 48000 is used, so converting between seconds and samples and
    // printing times never divides by zero.
    return editor.session.sampleRate > 0.0 ? editor.session.sampleRate : 48000.0;
}

std::vector<KeptClip> KeyScriptRun::listA() const
{
    return keptLinesInTimedOrder (editor.session, editor.timedLayout);
}

std::vector<KeptClip> KeyScriptRun::listB() const
{
    return keptClipsInTimelineOrder (editor.session, editor.timedLayout);
}

std::vector<int> KeyScriptRun::idsOf (const std::vector<int>& indices) const
{
    const auto& clips = editor.session.edit.clips;
    std::vector<int> ids;
    for (const int i : indices)
        if (i >= 0 && i < (int) clips.size())
            ids.push_back (clips[(size_t) i].id);
    return ids;
}

int KeyScriptRun::lineClip (int n) const
{
    const auto list = listA();
    // Returns -1 for a line number outside listA; the callers then return without a word.
    return n >= 0 && n < (int) list.size() ? list[(size_t) n].clip : -1;
}

void KeyScriptRun::writePicture (const juce::Image& image, const juce::String& path)
{
    if (! image.isValid())
    {
        fail ("no picture to write to " + path);
        return;
    }

    const auto file = fileNamed (path);
    // fileNamed has already reported why when it returns an invalid file.
    if (file == juce::File())
        return;
    // The picture is refused before writing, so a script can't overwrite one of the session's
    // recordings.
    if (isRecordingOf (editor.session, file))
    {
        fail ("not writing a picture over " + file.getFullPathName() + ": it's one of the session's recordings");
        return;
    }
    const auto error = writePictureFile (image, file);
    if (error.isNotEmpty())
        fail (error);
}

juce::File KeyScriptRun::fileNamed (const juce::String& path, juce::String* failure)
{
    juce::String why;
    const auto file = fileFromName (path, why);
    // For an absolute name why stays empty and the file comes back as it is.
    if (why.isNotEmpty())
    {
        const auto said = "couldn't use " + path + ": " + why;
        fail (said);
        if (failure != nullptr)
            *failure = said;
    }
    return file;
}

juce::String KeyScriptRun::undoLabel() const
{
    return editor.history.undoLabel();
}

juce::StringArray KeyScriptRun::arguments (const juce::String& text)
{
    return splitAtEvery (text, ',');
}

juce::String KeyScriptRun::piece (const juce::StringArray& pieces, int index)
{
    // A missing piece reads as an empty string, so an omitted optional argument is simply empty.
    return index < pieces.size() ? pieces[index] : juce::String();
}

std::pair<double, double> KeyScriptRun::range (const juce::String& text)
{
    // Searching from index 1 keeps a leading minus as the number's sign: "-2-5" gives -2 and 5,
    // "1.5--2" gives 1.5 and -2, and "3" alone gives 3 and 0.
    const int dash = text.indexOfChar (1, '-');
    if (dash < 0)
        return { script::readDouble (text), 0.0 };
    return { script::readDouble (text.substring (0, dash)), script::readDouble (text.substring (dash + 1)) };
}

} // namespace vl
