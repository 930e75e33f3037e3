#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

class MainComponent;

namespace vl
{

/** Where a key script's output goes: its lines (UTF-8, each ending in a line break) and its
    failures (one sentence each, no line break). endToken, when set, is called after each token's
    lines; a failure it returns (the lines couldn't be written) is the token's. */
struct ScriptOutput
{
    std::function<void (const std::string& text)> print;
    std::function<void (const juce::String& failure)> fail;
    std::function<juce::String()> endToken;
};

/** A script's tokens: only the blank separates, a double-quoted part stays in one token with its
    quotes, and two blanks in a row make an empty token. */
juce::StringArray splitScript (const juce::String& script);

/** The token whose double quote is never closed, up to the first blank after that quote (where a
    closing quote was most likely forgotten); empty when every quote is closed. */
juce::String tokenWithUnclosedQuote (const juce::String& script);

/** Plays a script of keys, pointer gestures and commands against the editor, reporting a line after
    every token. Returns the number of failures (a refused export, a file that could not be
    written, ...), each also passed to output.fail. Message thread; runs synchronously. */
int runKeyScript (MainComponent& editor, const juce::String& script, const ScriptOutput& output);

/** The same, printing to standard output, a token's lines together, and each failure to standard
    error; flushes both. */
int runKeyScript (MainComponent& editor, const juce::String& script);

} // namespace vl
