/*
 * Resolves relative paths against the source and build folders named by the VELMORA_SOURCE_DIR and
 * VELMORA_BINARY_DIR macros.
 */
#include "BuildPaths.h"

namespace vl::test
{

juce::File sourceFile (const juce::String& relativePath)
{
    return juce::File (VELMORA_SOURCE_DIR).getChildFile (relativePath);
}

juce::File buildFile (const juce::String& relativePath)
{
    return juce::File (VELMORA_BINARY_DIR).getChildFile (relativePath);
}

} // namespace vl::test
