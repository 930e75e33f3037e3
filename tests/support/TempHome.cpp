#include "TempHome.h"

#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace vl::test
{

juce::File makeTemporaryFolder (const juce::String& prefix)
{
    // mkdtemp creates the folder atomically: test processes running side by side by ctest must never
    // pick the same name (and delete each other's files).
    const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile (prefix + "XXXXXX")
                             .getFullPathName();
    std::vector<char> path (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
    return ::mkdtemp (path.data()) != nullptr ? juce::File (juce::String::fromUTF8 (path.data())) : juce::File();
}

TempHome::TempHome()
{
    if (const char* old = std::getenv ("HOME"))
    {
        previous = juce::String::fromUTF8 (old);
        hadPrevious = true;
    }

    home = makeTemporaryFolder ("velmora-home-");
    if (home == juce::File())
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
