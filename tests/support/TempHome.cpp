#include "TempHome.h"

#include <cstdlib>

namespace vl::test
{

TempHome::TempHome()
{
    if (const char* old = std::getenv ("HOME"))
    {
        previous = juce::String::fromUTF8 (old);
        hadPrevious = true;
    }

    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("velmora-home", "", false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

TempHome::~TempHome()
{
    if (hadPrevious)
        ::setenv ("HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");

    home.deleteRecursively();
}

} // namespace vl::test
