#include "tests/support/ui/Gui.h"

namespace vl::test
{

ScopedGui::ScopedGui()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&theLook);
}

ScopedGui::~ScopedGui()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace vl::test
