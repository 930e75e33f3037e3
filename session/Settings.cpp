/*
 * Names the settings folder and parses settings lines: splitting text at a separator and reading a
 * leading decimal integer, both without throwing on odd input.
 */
#include "Settings.h"

#include <algorithm>
#include <limits>

namespace vl
{

juce::File settingsFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // An empty application-data path falls back to the temporary folder.
    if (base.getFullPathName().isEmpty())
        base = juce::File::getSpecialLocation (juce::File::tempDirectory);

    return base.getChildFile ("LUMEQ").getChildFile ("Velmora");
}

juce::StringArray splitAtEvery (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;

    if (text.isEmpty())
        return pieces;

    for (int start = 0;;)
    {
        const int at = text.indexOfChar (start, separator);

        if (at < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }

        pieces.add (text.substring (start, at));
        // A trailing separator leaves an empty last piece: "a,b," gives "a", "b", "".
        start = at + 1;
    }
}

int32_t leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    int64_t value = 0;

    // Capping at 2^31 lets "-2147483648" negate to exactly the minimum, and keeps value * 10 far
    // inside int64.
    const int64_t beyond = (int64_t) std::numeric_limits<int32_t>::max() + 1;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t> (value * 10 + (int64_t) (*p - '0'), beyond);

    value = negative ? -value : value;
    // "99999999999" saturates to 2147483647, "-99999999999" to -2147483648.
    return (int32_t) std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

} // namespace vl
