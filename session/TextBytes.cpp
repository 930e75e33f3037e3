/*
 * Checks and escapes raw byte strings, and cuts a string to a byte budget along the framework's
 * character boundaries.
 */
#include "TextBytes.h"

#include "Json.h"

#include <cstring>

namespace vl
{

bool isUtf8Text (const char* bytes)
{
    return isWellFormedUtf8 (bytes, std::strlen (bytes));
}

juce::String escapedBytes (const char* bytes)
{
    return escapedBytes (bytes, std::strlen (bytes));
}

juce::String escapedBytes (const char* bytes, size_t size)
{
    juce::String out;
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    for (size_t i = 0; i < size; ++i)
        out << (p[i] >= 0x20 && p[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) p[i])
                                            : "\\x" + juce::String::toHexString ((int) p[i]).paddedLeft ('0', 2));
    return out;
}

juce::String firstBytes (const juce::String& text, size_t maxBytes)
{
    const auto start = text.getCharPointer();
    auto end = start;

    // Advances one framework character at a time and keeps the end only while the bytes through it
    // fit: "aé" with maxBytes 2 keeps "a", since é takes two bytes.
    for (auto next = end; ! next.isEmpty() && (size_t) ((++next).getAddress() - start.getAddress()) <= maxBytes;)
        end = next;

    return juce::String::fromUTF8 (start.getAddress(), (int) (end.getAddress() - start.getAddress()));
}

} // namespace vl
