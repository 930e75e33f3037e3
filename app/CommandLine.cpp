/*
 * Turns the program's arguments into files to open. sortArguments separates UTF-8 arguments from
 * those that aren't, splitCommandLine and argumentsFromText split one line of text into arguments,
 * and filesFromCommandLine resolves each name against the working folder. It sorts existing files
 * from the names it leaves out, each with a reason. The working folder comes from getcwd through
 * workingFolderName; when the folder is gone, the reason gives its old name where the kernel still
 * keeps it.
 */
#include "app/CommandLine.h"

#include "session/FileState.h"
#include "session/SafeFile.h"
#include "session/TextBytes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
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

        // Quotes toggle quoting and stay in the token; argumentsFromText strips them later.
        if (c == '"')
            quoted = ! quoted;

        // Each unquoted blank ends a token, so two blanks in a row give an empty token between
        // them.
        if (! quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            tokens.add (token);
            token.clear();
            continue;
        }

        token += c;
    }

    // A last token is added if it is not empty or if tokens came before it: "a " gives "a" and an
    // empty token, while an empty line gives none.
    if (token.isNotEmpty() || ! tokens.isEmpty())
        tokens.add (token);

    return tokens;
}

juce::StringArray argumentsFromText (const juce::String& commandLine)
{
    juce::StringArray arguments;
    // Only a token wholly enclosed in quotes loses them: a quoted my file becomes my file, while
    // a"b c" keeps both quotes.
    for (const auto& token : splitCommandLine (commandLine))
        arguments.add (token.length() >= 2 && token.startsWithChar ('"') && token.endsWithChar ('"')
                           ? token.substring (1, token.length() - 1)
                           : token);
    return arguments;
}

SortedArguments sortArguments (int argc, const char* const* argv)
{
    SortedArguments sorted;
    // argv[0] is kept only when it is present and UTF-8; otherwise a fixed name is used.
    const bool named = argc > 0 && argv != nullptr && argv[0] != nullptr && isUtf8Text (argv[0]);
    sorted.text.push_back (named ? argv[0] : "velmora");

    for (int i = 1; i < argc && argv != nullptr; ++i)
    {
        if (argv[i] == nullptr)
            continue;
        // Arguments that aren't UTF-8 are kept only as escaped text, for reporting; null entries
        // are skipped.
        if (isUtf8Text (argv[i]))
            sorted.text.push_back (argv[i]);
        else
            sorted.notText.add (escapedBytes (argv[i]));
    }

    // A null pointer ends the list, as argv itself is ended.
    sorted.text.push_back (nullptr);
    return sorted;
}

namespace
{
using SystemText = std::unique_ptr<char, decltype (&std::free)>;

/** Why getcwd failed with error, in one line. */
juce::String whyWorkingFolderNotFound (int error)
{
    if (error != ENOENT)
        return "the working folder can't be found (" + systemReason (error) + ")";

    // The kernel keeps the name it had, marked as deleted.
    char name[PATH_MAX + 1];
    // readlink doesn't end the name with a null byte, so its length builds the string; a failure
    // returns -1 and also takes the early return.
    const auto length = ::readlink ("/proc/self/cwd", name, PATH_MAX);
    if (length <= 0)
        return "the working folder is gone (deleted?)";
    std::string kept (name, (size_t) length);
    // The kernel adds " (deleted)" to a removed folder's name; the mark is cut off only when a
    // name comes before it.
    if (const std::string mark = " (deleted)"; kept.size() > mark.size() && kept.ends_with (mark))
        kept.resize (kept.size() - mark.size());
    return "the working folder is gone (deleted?): "
         + (isUtf8Text (kept.c_str()) ? juce::String::fromUTF8 (kept.c_str()) : escapedBytes (kept.c_str()));
}

/** The working folder's name as the system gives it; null when it can't be found, and why in `why`. */
SystemText workingFolderName (juce::String& why)
{
    // getcwd with a null buffer and size 0 allocates the name itself, and std::free releases it
    // when the pointer goes.
    SystemText name (::getcwd (nullptr, 0), &std::free);
    if (name == nullptr)
        why = whyWorkingFolderNotFound (errno);
    return name;
}
} // namespace

juce::String folderNameNotText()
{
    const auto* home = std::getenv ("HOME");
    if (home != nullptr && ! isUtf8Text (home))
        return "the home folder's name is not UTF-8 text: " + escapedBytes (home);

    juce::String notFound;
    const auto working = workingFolderName (notFound);
    if (working != nullptr && ! isUtf8Text (working.get()))
        return "the working folder's name is not UTF-8 text: " + escapedBytes (working.get());

    // A set, non-empty HOME that doesn't start with '/' would be read against the missing working
    // folder, so that failure is reported too.
    if (working == nullptr && home != nullptr && *home != 0 && *home != '/')
        return notFound;

    // Empty when there is nothing to report.
    return {};
}

juce::String workingFolderGone()
{
    juce::String why;
    workingFolderName (why);
    return why;
}

juce::File fileFromName (const juce::String& name, juce::String& why)
{
    // Absolute names need no working folder, so they still resolve when it is gone.
    if (juce::File::isAbsolutePath (name))
        return juce::File (name);
    // The framework's own working folder would be the root when it can't be found.
    const auto working = workingFolderName (why);
    return working != nullptr ? juce::File (juce::CharPointer_UTF8 (working.get())).getChildFile (name) : juce::File();
}

CommandLineFiles filesFromCommandLine (const juce::StringArray& arguments, const juce::StringArray& notText)
{
    CommandLineFiles named;

    for (const auto& argument : arguments)
    {
        // Empty arguments and those starting with -- are skipped as not naming files.
        if (argument.isEmpty() || argument.startsWith ("--"))
            continue;

        juce::String why;
        const auto file = fileFromName (argument, why);
        // why is only filled in when the working folder can't be found.
        if (why.isNotEmpty())
        {
            named.leftOut.add (argument + " (" + why + ")");
            continue;
        }

        // Checked in this order: file, folder, too-long name, not found. Folders are reported by
        // their last part only.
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
    // JUCE reads the semicolon-separated list as either extension, so a single file ending .vl or
    // .velmora counts.
    return files.size() == 1 && files.getReference (0).hasFileExtension ("vl;velmora");
}

} // namespace vl
