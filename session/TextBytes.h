#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** True when bytes are well-formed UTF-8: no stray or missing continuation byte, no overlong form,
    no surrogate, nothing beyond U+10FFFF. Only such bytes may be read as text: the framework reads a
    character as long as its first byte says, past the end of bytes cut short. */
bool isUtf8Text (const char* bytes);

/** bytes as plain ASCII, each byte beyond it and each control byte written as \xNN. */
juce::String escapedBytes (const char* bytes);

/** The same for size bytes, which may hold NUL. */
juce::String escapedBytes (const char* bytes, size_t size);

} // namespace vl
