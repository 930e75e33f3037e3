#pragma once

#include <juce_core/juce_core.h>

namespace vl::test
{

/** A new empty folder in the temporary folder, named prefix + six random characters and made
    atomically, so test programs running side by side never share one; an invalid file when none
    could be made. The caller deletes it. */
juce::File makeTemporaryFolder (const juce::String& prefix);

/** Points HOME at a fresh empty folder for the object's lifetime, so the settings folder, the cache
    and everything else under HOME start empty; the folder is deleted afterwards. */
class TempHome
{
public:
    TempHome();
    ~TempHome();

    juce::File folder() const { return home; }

private:
    juce::File home;
    juce::String previous;
    bool hadPrevious = false;

    JUCE_DECLARE_NON_COPYABLE (TempHome)
};

} // namespace vl::test
