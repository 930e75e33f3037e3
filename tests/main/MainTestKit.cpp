#include "MainTestKit.h"

#include "tests/support/ui/Gui.h"

#include <gtest/gtest.h>

namespace vl::test
{

namespace
{
// The editor needs the message manager and its look, not a display.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment (DefaultLook::editor));
} // namespace

std::unique_ptr<MainComponent> makeEditor()
{
    return std::make_unique<MainComponent> (false);
}

void showSession (MainComponent& editor, Session session)
{
    editor.session = std::move (session);
    editor.history.reset (editor.session.edit);
    editor.retime();
    editor.updateControls();
    editor.updateTitle();
}

} // namespace vl::test
