#include "ExportFormat.h"

#include <algorithm>
#include <limits>

namespace vl
{

namespace
{
/** The decimal number at the start of a token: leading white space and a sign allowed, stops at the
    first non-digit, 0 without digits. Saturates at the int32 limits instead of overflowing. */
int32_t leadingInteger (const juce::String& token)
{
    auto p = token.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    int64_t value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t> (value * 10 + (int64_t) (*p - '0'), (int64_t) std::numeric_limits<int32_t>::max() + 1);

    value = negative ? -value : value;
    return (int32_t) std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}
} // namespace

juce::String ExportFormat::name() const
{
    switch (format)
    {
        case 1: return "AIFF";
        case 2: return "FLAC";
        default: return "WAV";
    }
}

juce::String formatExportSettings (const ExportFormat& format)
{
    return juce::String (format.format) + " " + juce::String (format.sampleRate) + " " + juce::String (format.bitDepth)
         + " " + (format.dither ? "1" : "0");
}

ExportFormat parseExportSettings (const juce::String& text)
{
    juce::StringArray tokens;

    // Only the blank separates, and every blank does: "0  48000" has an empty token in the middle.
    if (text.isNotEmpty())
    {
        int start = 0;

        for (;;)
        {
            const int blank = text.indexOfChar (start, ' ');

            if (blank < 0)
            {
                tokens.add (text.substring (start));
                break;
            }

            tokens.add (text.substring (start, blank));
            start = blank + 1;
        }
    }

    ExportFormat result;

    if (tokens.size() < 4)
        return result;

    result.format = std::clamp (leadingInteger (tokens[0]), 0, 2);

    const auto rate = leadingInteger (tokens[1]);
    result.sampleRate = rate > 0 ? rate : 0;

    const auto bits = leadingInteger (tokens[2]);
    result.bitDepth = (bits == 16 || bits == 24 || bits == 32) ? bits : 0;

    result.dither = leadingInteger (tokens[3]) != 0;
    return result;
}

} // namespace vl
