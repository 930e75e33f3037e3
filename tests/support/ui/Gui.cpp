#include "tests/support/ui/Gui.h"

namespace vl::test
{

ScopedGui::ScopedGui (DefaultLook defaultLook)
{
    if (defaultLook == DefaultLook::editor)
    {
        previousLook = &juce::LookAndFeel::getDefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (&theLook);
    }
}

ScopedGui::~ScopedGui()
{
    // One nested in another gives back the look the outer one set.
    if (previousLook != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel (previousLook);
}

} // namespace vl::test
