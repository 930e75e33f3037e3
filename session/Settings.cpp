#include "Settings.h"

namespace vl
{

juce::File settingsFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (base.getFullPathName().isEmpty())
        base = juce::File::getSpecialLocation (juce::File::tempDirectory);

    return base.getChildFile ("LUMEQ").getChildFile ("Velmora");
}

} // namespace vl
