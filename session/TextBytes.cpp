#include "TextBytes.h"

#include <cstring>

namespace vl
{

bool isUtf8Text (const char* bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    while (*p != 0)
    {
        const unsigned int lead = *p++;
        const int more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : -1;
        if (more < 0)
            return false;

        unsigned int value = more == 0 ? lead : lead & (0x3fu >> more);
        for (int i = 0; i < more; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (*p & 0x3fu);
        }

        const unsigned int least[] = { 0, 0x80, 0x800, 0x10000 };
        if (value < least[more] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }
    return true;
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

} // namespace vl
