/*
 * Formats numbers as text and reads them back without the C locale, for report lines and script
 * arguments. The writers use to_chars, and the readers take only the text's leading ASCII part,
 * pin out-of-range values and give 0 where nothing can be read.
 */
#include "app/ScriptText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vl::script
{

std::string fixed (double value, int decimals)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    // The widest fixed double (about 309 integer digits, a sign, a point and 17 decimals) fits in
    // 400.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed,
                                       std::clamp (decimals, 0, 17));
    // Falls back to "nan" if to_chars reports an error.
    return result.ec == std::errc() ? std::string (buffer, result.ptr) : std::string ("nan");
}

std::string integer (int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return std::string (buffer, result.ptr);
}

std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}

std::string padRight (const juce::String& text, int width)
{
    auto out = utf8 (text);
    // Pads by character count, so non-ASCII text gets fewer bytes than blanks.
    for (int i = text.length(); i < width; ++i)
        out += ' ';
    return out;
}

namespace
{
/** The text's leading ASCII part that a number could be read from; the rest cannot matter. */
std::string leadingAscii (const juce::String& text)
{
    std::string out;
    // Stops at the first non-ASCII character, or after 64 characters.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && out.size() < 64; ++p)
    {
        const auto c = *p;
        if (c > 127)
            break;
        out += (char) c;
    }
    return out;
}

/** Steps over a leading '+' or '-'; true for '-'. */
bool takeSign (const char*& begin, const char* end)
{
    if (begin == end || (*begin != '+' && *begin != '-'))
        return false;
    return *begin++ == '-';
}
} // namespace

int readInt (const juce::String& text)
{
    auto s = leadingAscii (text);
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    const bool negative = takeSign (begin, end);

    int64_t value = 0;
    for (; begin != end && *begin >= '0' && *begin <= '9'; ++begin)
        value = std::min<int64_t> (value * 10 + (*begin - '0'), (int64_t) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) std::clamp<int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

double readDouble (const juce::String& text)
{
    auto s = leadingAscii (text);
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    const bool negative = takeSign (begin, end);

    // from_chars would also take "inf", "nan" and a second sign: only a digit or a point may follow.
    if (begin == end || ! ((*begin >= '0' && *begin <= '9') || *begin == '.'))
        return 0.0;

    double value = 0.0;
    // "1e400" fails as out of range and reads as 0.
    const auto result = std::from_chars (begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return 0.0;
    return negative ? -value : value;
}

int64_t secondsToSamples (double seconds, double rate)
{
    const double samples = seconds * rate;
    if (! std::isfinite (samples))
        return 0;
    // 4e18 stays well under the int64 maximum of about 9.22e18, so llrint cannot overflow.
    constexpr double limit = 4.0e18;
    return (int64_t) std::llrint (std::clamp (samples, -limit, limit));
}

juce::String unquoted (const juce::String& text)
{
    // A lone `"` is left as it is.
    if (text.length() >= 2 && text.startsWithChar ('"') && text.endsWithChar ('"'))
        return text.substring (1, text.length() - 1);
    return text;
}

juce::String oneLine (const juce::String& text)
{
    // For example, "a\n\n  b " becomes "a b".
    auto lines = juce::StringArray::fromLines (text);
    lines.trim();
    lines.removeEmptyStrings();
    return lines.joinIntoString (" ");
}

} // namespace vl::script
