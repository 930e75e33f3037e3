#include "app/KeyScript.h"

namespace vl
{

juce::StringArray splitScript (const juce::String& script)
{
    juce::StringArray tokens;
    if (script.isEmpty())
        return tokens;

    // Each token is taken whole from the script: built a character at a time, a long one would be
    // copied again for every character it has.
    auto start = script.getCharPointer();
    bool quoted = false;
    for (auto p = start; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"')
            quoted = ! quoted;

        if (c == ' ' && ! quoted)
        {
            tokens.add (juce::String (start, p));
            start = p + 1;
        }
    }
    tokens.add (juce::String (start));
    return tokens;
}

juce::String tokenWithUnclosedQuote (const juce::String& script)
{
    const auto tokens = splitScript (script);
    const auto& last = tokens[tokens.size() - 1];
    int quotes = 0;
    for (auto p = last.getCharPointer(); ! p.isEmpty(); ++p)
        quotes += *p == '"' ? 1 : 0;
    if (quotes % 2 == 0)
        return {};

    const int blank = last.indexOfChar (last.lastIndexOfChar ('"'), ' ');
    return blank < 0 ? last : last.substring (0, blank);
}

} // namespace vl
