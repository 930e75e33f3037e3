#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vl
{

/** What a headless command line asks for. */
struct SnapshotOptions
{
    juce::File picture;       // the PNG to write; none when it is the default File
    bool original = false;    // show the Original view
    juce::String script;      // the key script; empty for none
    juce::File exportFolder;  // none when it is the default File
    std::vector<int> strike;  // clip indices to leave out, every "--strike" appended
    int width = 1400, height = 820;
    juce::Array<juce::File> files;  // to open, in command-line order
    juce::StringArray missing;      // paths that name nothing
    juce::StringArray folders;      // paths that name a folder, where a file to open was wanted
    juce::StringArray deadLinks;    // paths that name a link leading nowhere (to nothing, or round a loop)
    juce::StringArray tooLong;      // paths too long for the system, each with what of it: "/x/a.wav: its name is ..."
    juce::StringArray errors;       // mistakes in the options; nothing runs when there is one
};

/** The largest picture side the headless mode makes, in pixels (the window's own largest size). */
inline constexpr int maxSnapshotSide = 10000;

/** Reads the headless mode's options from the arguments as the program was given them, each one
    token taken as it stands (no quotes are removed). Relative paths are taken against the current
    folder. A misspelt option, an option without its value ("--snapshot" included), a value that is
    itself an option, an empty path for the picture or the export, a picture that would be written
    over a file to open, a "--strike" piece that is not a whole number (an empty piece is clip 0) and
    a size that is not WIDTHxHEIGHT with each side 1 to maxSnapshotSide are errors. */
SnapshotOptions parseSnapshotOptions (const juce::StringArray& tokens);

/** The headless mode's options from the program's arguments as main() sorted them: those that are
    text (tokens) and those that are not (notText, SortedArguments::notText). An argument that is not
    text is a mistake that nothing else is read past: the errors are then one "an argument is not
    UTF-8 text: " line for each, and the tokens are not read. */
SnapshotOptions readSnapshotOptions (const juce::StringArray& tokens, const juce::StringArray& notText);

} // namespace vl
