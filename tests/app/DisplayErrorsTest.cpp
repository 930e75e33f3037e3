// The test programs meet the display as the real program does: a request the display refuses is
// ignored, where Xlib's own handler would end the program inside it. The framework's display
// connection and its X11 functions are declared only with this set; the file is compiled on its own
// (see CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>  // first: X11's macros (None) would break it

#include "tests/support/ui/DisplayErrors.h"
#include "tests/support/ui/Gui.h"

#include <juce_gui_basics/juce_gui_basics.h>

// On a display that no window manager has run on, the framework's window set-up names atoms that
// don't exist yet, and the display refuses the request. A test program ended there unless an earlier
// test on the same display had made the atoms: whether a test passed depended on the ones before it.
TEST (DisplayErrors, RegressionARefusedRequestLeavesTheTestsRunning)
{
    vl::test::ScopedGui gui;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "needs a display (the test program runs under Xvfb)";

    juce::Component window;
    window.setBounds (0, 0, 120, 80);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
    ASSERT_NE (handle, 0u);

    // The set-up's request on such a display, on the framework's connection: its window's protocols
    // named by the missing atom, 0.
    auto* x = juce::X11Symbols::getInstance();
    x->xSync (display, False);
    const int before = vl::test::ignoredDisplayErrors();
    const long protocols[] = { 0 };
    x->xChangeProperty (display, handle, None, XA_ATOM, 32, PropModeReplace, (const unsigned char*) protocols, 1);
    x->xSync (display, False);
    EXPECT_EQ (vl::test::ignoredDisplayErrors(), before + 1);

    window.setVisible (true);
    EXPECT_TRUE (window.isShowing());
}
