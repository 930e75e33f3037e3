// Feeds arbitrary bytes to the program's command line as a headless run reads it: the bytes are the
// arguments, each ended by a NUL (the last by the end), sorted as main() sorts them, then read as
// the framework and the headless mode read them (readSnapshotOptions). Whatever the bytes, nothing
// reads out of bounds; an argument that is not text is refused by its one line alone, and each
// text argument reaches the options byte for byte; a refusal says each mistake on a line; and a
// script that is taken splits into tokens that join back to it, each with its quotes closed, whose
// command arguments split at "," and join back and read as finite numbers. Any broken rule aborts,
// which libFuzzer reports as a crash.

#include "app/CommandLine.h"
#include "app/KeyScript.h"
#include "app/ScriptText.h"
#include "app/SnapshotOptions.h"
#include "session/Settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void require (bool ok, const char* rule)
{
    if (! ok)
    {
        std::fprintf (stderr, "the options broke a rule: %s\n", rule);
        std::abort();
    }
}

bool isPrintableAscii (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p >= 0x7f)
            return false;
    return true;
}

int quotesIn (const juce::String& text)
{
    int quotes = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        quotes += *p == '"' ? 1 : 0;
    return quotes;
}

void checkScript (const vl::SnapshotOptions& options)
{
    const auto& script = options.script;
    const auto tokens = vl::splitScript (script);
    require (tokens.joinIntoString (" ") == script, "the tokens join back to the script");

    const auto open = vl::tokenWithUnclosedQuote (script);
    if (open.isNotEmpty())
    {
        require (tokens[tokens.size() - 1].startsWith (open), "the quote never closed is named by the last token");
        require (options.errors.contains ("--keys has a quote that is never closed in " + open), "a quote never closed is refused");
        return;
    }

    for (const auto& token : tokens)
    {
        require (quotesIn (token) % 2 == 0, "every token has its quotes closed");

        // A command's arguments, after its word.
        const auto arguments = token.fromFirstOccurrenceOf (":", false, false);
        const auto pieces = vl::splitAtEvery (arguments, ',');
        require (pieces.joinIntoString (",") == arguments, "the arguments join back");
        for (const auto& piece : pieces)
        {
            require (std::isfinite (vl::script::readDouble (piece)), "a number is finite");
            vl::script::readInt (piece);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<std::string> words { "velmora" };
    if (size > 0)
        words.emplace_back();
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += (char) data[i];
    }

    std::vector<const char*> argv;
    for (const auto& word : words)
        argv.push_back (word.c_str());
    argv.push_back (nullptr);

    const auto sorted = vl::sortArguments ((int) words.size(), argv.data());
    require (sorted.text.size() >= 2 && sorted.text.back() == nullptr, "the framework's arguments end in a null");
    require (sorted.text.size() - 2 + (size_t) sorted.notText.size() == words.size() - 1, "every argument is sorted");

    // As the framework takes them.
    juce::StringArray tokens;
    for (size_t i = 1; i + 1 < sorted.text.size(); ++i)
    {
        tokens.add (juce::CharPointer_UTF8 (sorted.text[i]));
        require (tokens[tokens.size() - 1].toStdString() == sorted.text[i], "a text argument reads back byte for byte");
    }

    const auto options = vl::readSnapshotOptions (tokens, sorted.notText);

    if (! sorted.notText.isEmpty())
    {
        require (options.errors.size() == sorted.notText.size(), "only the arguments that are not text are refused");
        for (const auto& error : options.errors)
            require (error.startsWith ("an argument is not UTF-8 text: ") && isPrintableAscii (error),
                     "an argument that is not text is named in plain ASCII");
        return 0;
    }

    for (const auto& error : options.errors)
        require (error.isNotEmpty(), "a mistake is said");
    require (options.width >= 1 && options.width <= vl::maxSnapshotSide && options.height >= 1
                 && options.height <= vl::maxSnapshotSide,
             "the picture's size");
    checkScript (options);
    return 0;
}
