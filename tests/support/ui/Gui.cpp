#include "tests/support/ui/Gui.h"

#include "tests/support/ui/DisplayErrors.h"

namespace vl::test
{

ScopedGui::ScopedGui (DefaultLook defaultLook)
{
    ignoreDisplayErrors();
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

GuiEnvironment::~GuiEnvironment()
{
    // Still here only when the program is ending from inside a test.
    (void) gui.release();
}

void GuiEnvironment::SetUp()
{
    gui = std::make_unique<ScopedGui> (defaultLook);
}

void GuiEnvironment::TearDown()
{
    gui.reset();
}

} // namespace vl::test
