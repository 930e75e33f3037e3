#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace vl::script
{

/** Report texts are built as UTF-8 bytes by plain concatenation: the framework's printf-style
    formatting loses non-ASCII arguments on Linux, and the C library's follows the locale. Numbers
    here never depend on the locale. */

/** value with exactly `decimals` digits after the point ("-0.00" keeps its sign, as printf does);
    "nan", "inf" or "-inf" for values that are not finite. */
std::string fixed (double value, int decimals);

/** A whole number in decimal. */
std::string integer (int64_t value);

/** The text's UTF-8 bytes. */
std::string utf8 (const juce::String& text);

/** text followed by blanks up to `width` characters; a longer text is kept whole. */
std::string padRight (const juce::String& text, int width);

/** The integer at the start of text (an optional sign, then digits); 0 when there is none. Values
    beyond the int range are pinned to it. */
int readInt (const juce::String& text);

/** The decimal number at the start of text (sign, digits, point, exponent); 0 when there is none
    or when it is not finite. Never depends on the locale. */
double readDouble (const juce::String& text);

/** llrint (seconds * rate), pinned well inside the 64-bit range so that a huge time cannot
    overflow; 0 for a value that is not finite. */
int64_t secondsToSamples (double seconds, double rate);

/** Removes one pair of surrounding double quotes. */
juce::String unquoted (const juce::String& text);

/** The text's lines, trimmed, joined by single blanks: a message fit for one output line. */
juce::String oneLine (const juce::String& text);

} // namespace vl::script
