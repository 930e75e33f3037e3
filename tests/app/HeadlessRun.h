#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vl::test
{

/** How a run of the real program ended. */
struct ProgramOutcome
{
    int status = -1;
    juce::StringArray lines;  // standard output
    juce::String errors;      // standard error
};

/** Runs the real program in folder (its working folder) with the test's HOME; standard output and
    error are kept apart. Without a display DISPLAY is taken out of its environment. */
ProgramOutcome runProgram (const juce::File& folder, const juce::StringArray& arguments, bool display = true);

/** What one script token printed: its own lines, then the position and status of its report line. */
struct ScriptStep
{
    juce::String token;
    std::vector<std::string> output;
    juce::String position, status;
};

/** Standard output cut into one step per token, in order, by the report lines. Lines after the last
    report line (the headless "export:" line) are left in `rest`. False when a report line is missing. */
bool splitIntoSteps (const juce::StringArray& lines, const juce::StringArray& tokens, std::vector<ScriptStep>& steps,
                     juce::StringArray& rest);

/** A one-minute conversation of Ana and Ben, Ben's recorder 1.5 s late, a three-word count-in before
    it: Ana.wav and Ben.wav (16-bit mono WAV), written once per test program and read-only. */
juce::Array<juce::File> conversationFiles();

} // namespace vl::test
