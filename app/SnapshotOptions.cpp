#include "app/SnapshotOptions.h"

#include "app/KeyScript.h"
#include "app/ScriptText.h"
#include "audio/ExportFiles.h"
#include "session/SafeFile.h"
#include "session/Settings.h"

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
        else if (const auto part = tooLongPart (file); part != TooLong::nothing)
            options.tooLong.add (file.getFullPathName() + ": " + tooLongText (part));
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

SnapshotOptions readSnapshotOptions (const juce::StringArray& tokens, const juce::StringArray& notText)
{
    if (notText.isEmpty())
        return parseSnapshotOptions (tokens);

    // Read as text, such an argument names another file or types other keys than it says; and the
    // other arguments would be read out of their places.
    SnapshotOptions options;
    for (const auto& argument : notText)
        options.errors.add ("an argument is not UTF-8 text: " + argument);
    return options;
}

} // namespace vl
