#include "app/CommandLine.h"

#include "session/SafeFile.h"
#include "session/TextBytes.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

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

SortedArguments sortArguments (int argc, const char* const* argv)
{
    SortedArguments sorted;
    const bool named = argc > 0 && argv != nullptr && argv[0] != nullptr && isUtf8Text (argv[0]);
    sorted.text.push_back (named ? argv[0] : "velmora");

    for (int i = 1; i < argc && argv != nullptr; ++i)
    {
        if (argv[i] == nullptr)
            continue;
        if (isUtf8Text (argv[i]))
            sorted.text.push_back (argv[i]);
        else
            sorted.notText.add (escapedBytes (argv[i]));
    }

    sorted.text.push_back (nullptr);
    return sorted;
}

juce::String folderNameNotText()
{
    if (const auto* home = std::getenv ("HOME"); home != nullptr && ! isUtf8Text (home))
        return "the home folder's name is not UTF-8 text: " + escapedBytes (home);

    const std::unique_ptr<char, decltype (&std::free)> working (::getcwd (nullptr, 0), &std::free);
    if (working != nullptr && ! isUtf8Text (working.get()))
        return "the working folder's name is not UTF-8 text: " + escapedBytes (working.get());

    return {};
}

CommandLineFiles filesFromCommandLine (const juce::StringArray& arguments, const juce::StringArray& notText)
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
        else if (const auto part = tooLongPart (file); part != TooLong::nothing)
            named.leftOut.add (file.getFullPathName() + " (" + tooLongText (part) + ")");
        else
            named.leftOut.add (file.getFullPathName() + " (not found)");
    }

    for (const auto& argument : notText)
        named.leftOut.add (argument + " (not UTF-8 text)");

    return named;
}

bool isSingleSessionFile (const juce::Array<juce::File>& files)
{
    return files.size() == 1 && files.getReference (0).hasFileExtension ("vl;velmora");
}

} // namespace vl
