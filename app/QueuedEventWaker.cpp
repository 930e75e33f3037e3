// The framework's display connection and its X11 functions are declared only with this set; the file
// is compiled on its own (see CMakeLists.txt), so that nothing else sees the X11 headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QueuedEventWaker.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

namespace
{
::Display* frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
} // namespace

QueuedEventWaker::QueuedEventWaker()
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSetWindowAttributes attributes {};
        window = x->xCreateWindow (display, x->xRootWindow (display, x->xDefaultScreen (display)), 0, 0, 1, 1, 0, 0,
                                   InputOnly, CopyFromParent, 0, &attributes);
        wake = x->xInternAtom (display, "VELMORA_WAKE", False);
    }
    startTimer (20);
}

QueuedEventWaker::~QueuedEventWaker()
{
    stopTimer();
    if (auto* display = frameworkDisplay(); display != nullptr && window != 0)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xDestroyWindow (display, window);
    }
}

bool QueuedEventWaker::wakeIfWaiting()
{
    auto* display = frameworkDisplay();
    if (display == nullptr || window == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return false;

    // Sent to a window of ours with no mask, it comes back to this program alone; the framework
    // reads it with everything before it and leaves it, as it leaves every event of a window it
    // doesn't know.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = wake;
    event.xclient.format = 32;
    x->xSendEvent (display, window, False, NoEventMask, &event);
    x->xFlush (display);
    return true;
}

} // namespace vl
