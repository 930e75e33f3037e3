#include "app/CommandLine.h"

#include "session/SafeFile.h"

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

bool isUtf8Text (const char* bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    while (*p != 0)
    {
        const unsigned int lead = *p++;
        const int more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : -1;
        if (more < 0)
            return false;

        unsigned int value = more == 0 ? lead : lead & (0x3fu >> more);
        for (int i = 0; i < more; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (*p & 0x3fu);
        }

        const unsigned int least[] = { 0, 0x80, 0x800, 0x10000 };
        if (value < least[more] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }
    return true;
}

juce::String escapedBytes (const char* bytes)
{
    juce::String out;
    for (const auto* p = reinterpret_cast<const unsigned char*> (bytes); *p != 0; ++p)
        out << (*p >= 0x20 && *p < 0x7f ? juce::String::charToString ((juce::juce_wchar) *p)
                                        : "\\x" + juce::String::toHexString ((int) *p).paddedLeft ('0', 2));
    return out;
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
