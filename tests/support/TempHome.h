#pragma once

#include <juce_core/juce_core.h>

namespace vl::test
{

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
