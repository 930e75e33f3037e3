#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vl
{

/** Splits a command line that arrives as one text: blanks, tabs, CR and LF separate tokens, two
    separators in a row leave an empty token, and a double-quoted part stays in one token together
    with its quotes. */
juce::StringArray splitCommandLine (const juce::String& commandLine);

/** The arguments of a command line that arrives as one text (another instance's): its tokens, each
    without one pair of surrounding quotes. */
juce::StringArray argumentsFromText (const juce::String& commandLine);

/** The program's arguments as the system gave them (argv[0] to argv[argc - 1]), sorted before
    anything reads one as text. */
struct SortedArguments
{
    /** For the framework, which reads every argument as UTF-8 text: the program's name ("velmora"
        when it isn't text) and the arguments that are text, in order, then a null. */
    std::vector<const char*> text;

    /** The arguments that are not UTF-8 text, each with its bytes beyond plain ASCII written as
        \xNN: no path or script can be taken from them as written. */
    juce::StringArray notText;
};

SortedArguments sortArguments (int argc, const char* const* argv);

/** "" when the home folder's name ($HOME) and the working folder's are UTF-8 text, which the
    settings folder, the cache and every relative name are made from; else, in one line, the first
    that isn't: "the home folder's name is not UTF-8 text: /x/h\xe9" (or "the working folder's").
    A home folder named relative to a working folder that is gone is found nowhere: that is said as
    workingFolderGone says it. */
juce::String folderNameNotText();

/** "" when the working folder can be found; else why not, in one line: "the working folder is gone
    (deleted?): /x/d", with the name the system kept for it. A relative name then stands for no file:
    the framework would take it against the root. */
juce::String workingFolderGone();

/** The file a name the user gave stands for: itself when absolute, else in the working folder. While
    the working folder can't be found a relative name stands for none: an invalid File, and why in
    `why` (as workingFolderGone says it). */
juce::File fileFromName (const juce::String& name, juce::String& why);

/** What a command line names to open. */
struct CommandLineFiles
{
    juce::Array<juce::File> files;  // existing files that are not folders, in command-line order
    juce::StringArray leftOut;      // the other paths, each with why: "/x/a.wav (not found)", "tracks (a folder)",
                                    // "/x/aaa...a.wav (its name is too long for this system)"
};

/** The files the arguments name, each argument taken as it stands, against the current folder when
    relative. Options ("--original") and empty arguments are passed over without a word. The
    arguments that were not text (SortedArguments::notText) are left out: "a\xffb.wav (not UTF-8 text)";
    so is a relative one while the working folder is gone: "a.wav (the working folder is gone ...)". */
CommandLineFiles filesFromCommandLine (const juce::StringArray& arguments, const juce::StringArray& notText = {});

/** True when exactly one file was named and its extension is a session's ("vl", "velmora"; any
    letter case). */
bool isSingleSessionFile (const juce::Array<juce::File>& files);

} // namespace vl
