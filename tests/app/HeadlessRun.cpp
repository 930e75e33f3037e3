#include "tests/app/HeadlessRun.h"

#include "tests/support/Scene.h"
#include "tests/support/SceneFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vl::test
{

ProgramOutcome runProgram (const juce::File& folder, const juce::StringArray& arguments, bool display)
{
    const auto out = folder.getChildFile ("stdout.txt"), err = folder.getChildFile ("stderr.txt");
    juce::StringArray command;
    if (! display)
        command.addArray ({ "/usr/bin/env", "-u", "DISPLAY" });
    command.addArray ({ "/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\" >\"$OUT\" 2>\"$ERR\"", "sh",
                        folder.getFullPathName(), VELMORA_PROGRAM });
    command.addArray (arguments);

    // The file names reach the shell through its environment, never through its command text.
    setenv ("OUT", out.getFullPathName().toRawUTF8(), 1);
    setenv ("ERR", err.getFullPathName().toRawUTF8(), 1);

    ProgramOutcome outcome;
    juce::ChildProcess program;
    if (program.start (command, 0))
    {
        // A generous limit for a loaded machine: it waits for the program, it doesn't time it.
        if (program.waitForProcessToFinish (300'000))
            outcome.status = (int) program.getExitCode();
        else
            program.kill();
    }
    unsetenv ("OUT");
    unsetenv ("ERR");

    outcome.lines = juce::StringArray::fromLines (out.loadFileAsString());
    if (! outcome.lines.isEmpty() && outcome.lines[outcome.lines.size() - 1].isEmpty())
        outcome.lines.remove (outcome.lines.size() - 1);
    outcome.errors = err.loadFileAsString();
    return outcome;
}

bool splitIntoSteps (const juce::StringArray& lines, const juce::StringArray& tokens, std::vector<ScriptStep>& steps,
                     juce::StringArray& rest)
{
    steps.clear();
    int line = 0;
    for (const auto& token : tokens)
    {
        // The report line: the token padded to eight characters, a blank, the position, " | ", the status.
        const auto lead = token.paddedRight (' ', 8) + " ";
        ScriptStep step;
        step.token = token;
        for (; line < lines.size(); ++line)
        {
            const auto& text = lines[line];
            const int bar = text.indexOf (lead.length(), " | ");
            if (text.startsWith (lead) && bar >= 0)
            {
                step.position = text.substring (lead.length(), bar);
                step.status = text.substring (bar + 3);
                break;
            }
            step.output.push_back (text.toStdString());
        }
        if (line++ >= lines.size())
            return false;
        steps.push_back (std::move (step));
    }
    rest = juce::StringArray();
    for (; line < lines.size(); ++line)
        rest.add (lines[line]);
    return true;
}

namespace
{
struct Conversation
{
    Conversation()
    {
        folder = makeTemporaryFolder ("velmora-conversation-");
        if (folder == juce::File())
        {
            error = "couldn't make a folder for the conversation";
            return;
        }
        auto spec = makeSceneSpec (2, 60.0, 3);
        spec.leakDb = -25.0f;
        spec.speakers[1].startSeconds = 1.5;
        spec.countIn.enabled = true;
        const auto scene = renderScene (spec);
        error = scene.error.isNotEmpty() ? scene.error : writeSceneFiles (scene, folder, 16);
        for (int t = 0; t < 2; ++t)
            files.add (sceneTrackFile (scene, folder, t));
    }

    ~Conversation() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<juce::File> files;
    juce::String error;
};
} // namespace

juce::Array<juce::File> conversationFiles()
{
    static Conversation conversation;
    EXPECT_TRUE (conversation.error.isEmpty()) << conversation.error;
    return conversation.files;
}

} // namespace vl::test
