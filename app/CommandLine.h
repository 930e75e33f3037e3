#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** Splits a command line: blanks, tabs, CR and LF separate tokens, two separators in a row leave an
    empty token, and a double-quoted part stays in one token together with its quotes. */
juce::StringArray splitCommandLine (const juce::String& commandLine);

/** The files a command line names: each token without one pair of surrounding quotes, taken
    against the current folder when relative, kept when it names an existing file that is not a
    folder. Options, missing paths and folders are dropped. */
juce::Array<juce::File> filesFromCommandLine (const juce::StringArray& tokens);

/** True when exactly one file was named and its extension is a session's ("vl", "velmora"; any
    letter case). */
bool isSingleSessionFile (const juce::Array<juce::File>& files);

} // namespace vl
