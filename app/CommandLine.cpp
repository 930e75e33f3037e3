#include "app/CommandLine.h"

namespace vl
{

juce::StringArray splitCommandLine (const juce::String& commandLine)
{
    juce::StringArray tokens;
    juce::String token;
    bool quoted = false;

    for (auto p = commandLine.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '"')
            quoted = ! quoted;

        if (! quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            tokens.add (token);
            token.clear();
            continue;
        }

        token += c;
    }

    if (token.isNotEmpty() || ! tokens.isEmpty())
        tokens.add (token);

    return tokens;
}

juce::StringArray argumentsFromText (const juce::String& commandLine)
{
    juce::StringArray arguments;
    for (const auto& token : splitCommandLine (commandLine))
        arguments.add (token.length() >= 2 && token.startsWithChar ('"') && token.endsWithChar ('"')
                           ? token.substring (1, token.length() - 1)
                           : token);
    return arguments;
}

CommandLineFiles filesFromCommandLine (const juce::StringArray& arguments)
{
    CommandLineFiles named;

    for (const auto& argument : arguments)
    {
        if (argument.isEmpty() || argument.startsWith ("--"))
            continue;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        if (file.existsAsFile())
            named.files.add (file);
        else if (file.isDirectory())
            named.leftOut.add (file.getFileName() + " (a folder)");
        else
            named.leftOut.add (file.getFullPathName() + " (not found)");
    }

    return named;
}

bool isSingleSessionFile (const juce::Array<juce::File>& files)
{
    return files.size() == 1 && files.getReference (0).hasFileExtension ("vl;velmora");
}

} // namespace vl
