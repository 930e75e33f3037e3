#include "tests/app/WindowWatch.h"

#include <X11/Xlib.h>

namespace vl::test
{

struct WindowWatch::Connection
{
    ::Display* display = XOpenDisplay (nullptr);
};

WindowWatch::WindowWatch() : connection (std::make_unique<Connection>())
{
    if (auto* display = connection->display)
    {
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XSync (display, False);
    }
}

WindowWatch::~WindowWatch()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool WindowWatch::isWatching() const
{
    return connection->display != nullptr;
}

int WindowWatch::shown()
{
    auto* display = connection->display;
    if (display == nullptr)
        return 0;

    // Every request before this one has been answered: a window mapped by then has its event here.
    XSync (display, False);
    int count = 0;
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
        count += event.type == MapNotify ? 1 : 0;
    }
    return count;
}

} // namespace vl::test
