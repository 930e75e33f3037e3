#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace vl
{

/** How far parseJson trusts its text. */
struct JsonLimits
{
    int maxDepth = 64;  // objects and arrays nested deeper than this are refused

    /** When not empty, object members whose names aren't listed are checked but left out, so text
        from outside can't fill the framework's pool of names. Must stay sorted. */
    std::vector<std::string_view> keys;
};

/** Parses JSON text into a juce::var shaped as the framework's parser shapes it: objects become
    DynamicObjects with their members in text order (a repeated name keeps its last value), arrays
    Array<var>, whole numbers int when they fit 32 bits and int64 when they fit 64, every other number
    a double (one too large for a double is infinite), true and false bools, null a void var.

    Unlike juce::JSON::parse it is safe on any text: it never reads past the end, nests no deeper than
    the limits allow, never overflows a number, and refuses malformed UTF-8, NUL characters and
    anything after the value but white space. Besides standard JSON it takes the framework writer's
    "\a" escape, and reads a lone "\udc80" to "\udcff" as the byte 0x80 to 0xff: the patched
    framework reads a byte that isn't part of well-formed UTF-8 as U+DC00 + the byte, and its writer
    escapes that, so a String holding such bytes (a path from the disk) reads back as it was. Any
    other lone UTF-16 surrogate becomes U+FFFD. A leading byte-order mark is skipped.

    Returns "" on success, else what is wrong and where (result is then void). Pure; any thread. */
juce::String parseJson (const juce::String& text, juce::var& result, const JsonLimits& limits = {});

/** True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
    U+10FFFF) without NUL characters. Check bytes from outside with it before taking them as text:
    the framework reads each byte of a malformed sequence as a character of its own. */
bool isWellFormedUtf8 (const char* data, size_t size) noexcept;

} // namespace vl
