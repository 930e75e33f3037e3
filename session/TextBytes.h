#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** True when bytes are well-formed UTF-8 (isWellFormedUtf8 up to the terminating null): no stray or
    missing continuation byte, no overlong form, no surrogate, nothing beyond U+10FFFF. Only such
    bytes are taken as text: the framework keeps other bytes as they are, but reads each that isn't
    text as a character of its own, so a path or a script made of them isn't what it shows. */
bool isUtf8Text (const char* bytes);

/** bytes as plain ASCII, each byte beyond it and each control byte written as \xNN. */
juce::String escapedBytes (const char* bytes);

/** The same for size bytes, which may hold NUL. */
juce::String escapedBytes (const char* bytes, size_t size);

/** As much of the start of text as takes at most maxBytes bytes, cut between characters as the
    framework reads them: a well-formed sequence stays whole, any other byte is a character of its
    own. Every byte kept is as it was. */
juce::String firstBytes (const juce::String& text, size_t maxBytes);

} // namespace vl
