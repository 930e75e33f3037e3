/*
 * Centres the transport group in the window when it fits between the title's space and the tool
 * tabs. For example, width 1600, title 60 and tabs 200 give base 96, limit 811 and centred 527, so
 * 527.
 */
#include "main/MainLayout.h"

#include <algorithm>

namespace vl
{

int transportGroupLeft (int width, int titleWidth, int tabStripWidth)
{
    const int base = titleWidth + 4 > 90 ? 122 : titleWidth + 36;
    const int limit = std::max (0, width - 20) - tabStripWidth - 569;
    const int centred = width / 2 - 273;

    if (base > limit || centred < base)
        return base;

    return std::min (centred, limit);
}

} // namespace vl
