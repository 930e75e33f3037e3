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

namespace
{
struct LeftWindowsCloser : ::testing::EmptyTestEventListener
{
    void OnTestEnd (const ::testing::TestInfo&) override
    {
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        if (modal == nullptr || modal->getNumModalComponents() == 0)
            return;

        // The manager lets them go (deletes the alerts and menus it owns) on its next message.
        modal->cancelAllModalComponents();
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        for (int turn = 0; turn < 2000 && ! *delivered; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
};
} // namespace

GuiEnvironment::GuiEnvironment (DefaultLook defaultLook) : defaultLook (defaultLook)
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new LeftWindowsCloser);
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
