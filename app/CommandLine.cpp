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

juce::Array<juce::File> filesFromCommandLine (const juce::StringArray& tokens)
{
    juce::Array<juce::File> files;

    for (auto token : tokens)
    {
        if (token.length() >= 2 && token.startsWithChar ('"') && token.endsWithChar ('"'))
            token = token.substring (1, token.length() - 1);

        if (token.isEmpty())
            continue;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (token);
        if (file.existsAsFile())
            files.add (file);
    }

    return files;
}

bool isSingleSessionFile (const juce::Array<juce::File>& files)
{
    return files.size() == 1 && files.getReference (0).hasFileExtension ("vl;velmora");
}

} // namespace vl
