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

bool runMessagesUntil (const std::function<bool()>& done, int boundMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void deliverPosted()
{
    for (int hop = 0; hop < 3; ++hop)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        runMessagesUntil ([delivered] { return *delivered; });
    }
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
        deliverPosted();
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
