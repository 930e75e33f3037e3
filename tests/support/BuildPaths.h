#pragma once

#include <juce_core/juce_core.h>

namespace vl::test
{

// A file by its path within the checkout, or within the build folder the tests were built in. Only
// BuildPaths.cpp knows where those are, so every other test object is the same in any checkout and
// the compiler cache hands one checkout's objects to another.
juce::File sourceFile (const juce::String& relativePath);
juce::File buildFile (const juce::String& relativePath);

} // namespace vl::test
