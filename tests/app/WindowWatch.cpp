/*
 * Watches an X display from outside the programs that use it, over a client connection of its own
 * that each WindowWatch opens and closes. The Connection opens the display and selects window
 * creation and map events on the root and focus events on each top-level window; the queue is
 * drained only when shown() or waitFor() call takeEvents, so the map count and the set of watched
 * windows are current only through those calls. Queries such as find, shownTopLevels,
 * focusedTopLevel, capture and offset ask the server directly. click, type and parkPointer fake
 * input through XTest and sync before returning. Every method first checks for a missing display
 * and then does nothing or returns an empty value.
 */
#include "tests/app/WindowWatch.h"

#include "tests/support/ui/DisplayErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

namespace vl::test
{

struct WindowWatch::Connection
{
    // XOpenDisplay (nullptr) opens the display named by DISPLAY; when it fails, every field keeps
    // its default, so canFake is false and mapped stays 0.
    Connection() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        // Windows come and go while the test looks at them: a request about one that has just gone
        // fails, which is no reason to stop.
        ignoreDisplayErrors();
        root = DefaultRootWindow (display);

        // A window manager makes these atoms; without one they exist only once a client interns
        // them, and the framework asks for its close protocol only when they already exist.
        protocols = XInternAtom (display, "WM_PROTOCOLS", False);
        deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

        // Only the yes or no of the query is kept; the event, error and version numbers it fills
        // in are not used.
        int event = 0, error = 0, major = 0, minor = 0;
        canFake = XTestQueryExtension (display, &event, &error, &major, &minor) != 0;

        // Windows made, shown and hidden anywhere on the screen; the keyboard coming to or leaving
        // each top-level window (the screen itself reports only what concerns it alone).
        XSelectInput (display, root, SubstructureNotifyMask | FocusChangeMask);
        ::Window up = 0, *children = nullptr;
        unsigned int count = 0;
        // Windows that already exist are watched for focus here; top-level windows made later are
        // picked up by takeEvents on their CreateNotify.
        if (XQueryTree (display, root, &up, &up, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
                XSelectInput (display, children[i], FocusChangeMask);
            if (children != nullptr)
                XFree (children);
        }
        // XSync sends the selections and waits for the server, so events from this point on are
        // reported before the constructor returns.
        XSync (display, False);
    }

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Takes every event that has come in: counts the windows shown and watches each new top-level
        window for the keyboard. True when there was any. */
    bool takeEvents()
    {
        bool any = false;
        // XPending flushes and counts queued events without blocking, so the loop empties the
        // queue and then returns.
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            // Focus events are taken and dropped here; they count only as news, which makes
            // waitFor ask done() again.
            any = true;
            // With SubstructureNotifyMask on the root, MapNotify comes for the root's children,
            // that is, top-level windows.
            if (event.type == MapNotify)
                ++mapped;
            if (event.type == CreateNotify && event.xcreatewindow.parent == root)
            {
                XSelectInput (display, event.xcreatewindow.window, FocusChangeMask);
                // The flush sends the new selection now, so a focus change soon after the window's
                // creation is not missed.
                XFlush (display);
            }
        }
        return any;
    }

    ::Display* display = nullptr;
    ::Window root = 0;
    Atom protocols = 0, deleteWindow = 0;
    bool canFake = false;
    int mapped = 0;
};

WindowWatch::WindowWatch() : connection (std::make_unique<Connection>())
{
}

WindowWatch::~WindowWatch() = default;

bool WindowWatch::isWatching() const
{
    return connection->display != nullptr;
}

bool WindowWatch::canActAsAPerson() const
{
    return connection->canFake;
}

int WindowWatch::shown()
{
    if (connection->display == nullptr)
        return 0;

    // Every request before this one has been answered: a window mapped by then has its event here.
    XSync (connection->display, False);
    connection->takeEvents();
    // The count is reset on reading, so two calls in a row with nothing shown between them give n
    // and then 0.
    const int count = connection->mapped;
    connection->mapped = 0;
    return count;
}

bool WindowWatch::waitFor (const std::function<bool()>& done, const std::function<bool()>& stillGoing, int boundMs)
{
    auto* display = connection->display;
    if (display == nullptr)
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    for (;;)
    {
        connection->takeEvents();
        if (done())
            return true;
        // When the program has ended, done() gets one last check, so a program that finished its
        // work and then exited still counts as success.
        if (stillGoing && ! stillGoing())
            return done();

        const auto now = juce::Time::getMillisecondCounter();
        if (now >= end)
            return false;

        // Asking done() may have brought events in with its answers; otherwise sleep until the
        // display has something to say.
        if (XEventsQueued (display, QueuedAfterFlush) > 0)
            continue;
        pollfd watched { ConnectionNumber (display), POLLIN, 0 };
        // The sleep lasts at most 100 ms or the time left, whichever is shorter: with 30 ms left
        // it waits 30. Its result is ignored because the loop checks everything again.
        poll (&watched, 1, (int) juce::jmin<juce::uint32> (100, end - now));
    }
}

WindowWatch::Window WindowWatch::find (const juce::String& title) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return 0;

    // The search is depth first and goes through std::function so the lambda can call itself. It
    // stops at the first match in the order XQueryTree lists children.
    const std::function<::Window (::Window)> search = [&] (::Window parent) -> ::Window
    {
        // The name is UTF-8 text, which XFetchName would not return.
        XTextProperty name {};
        if (XGetWMName (display, parent, &name) != 0 && name.value != nullptr)
        {
            // The title must match the window name's nitems bytes exactly; a name that only
            // contains it is no match.
            const bool found = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems) == title;
            XFree (name.value);
            if (found)
                return parent;
        }

        ::Window up = 0, *children = nullptr;
        unsigned int count = 0;
        ::Window result = 0;
        if (XQueryTree (display, parent, &up, &up, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && result == 0; ++i)
                result = search (children[i]);
            if (children != nullptr)
                XFree (children);
        }
        return result;
    };
    return search (connection->root);
}

std::set<WindowWatch::Window> WindowWatch::shownTopLevels() const
{
    std::set<Window> shown;
    auto* display = connection->display;
    if (display == nullptr)
        return shown;

    ::Window up = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, connection->root, &up, &up, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            // IsViewable means the window and all its ancestors are mapped. Windows whose
            // attributes cannot be read are skipped.
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                shown.insert (children[i]);
        }
        if (children != nullptr)
            XFree (children);
    }
    return shown;
}

WindowWatch::Window WindowWatch::focusedTopLevel() const
{
    auto* display = connection->display;
    if (display == nullptr)
        return 0;

    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    // None, PointerRoot and the root itself all mean that no top-level window has the keyboard.
    if (focus == None || focus == PointerRoot || focus == connection->root)
        return 0;

    // Up to the window just below the screen's.
    for (;;)
    {
        ::Window top = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, focus, &top, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        // The walk stops at the ancestor just below the root. Under a reparenting window manager
        // that ancestor is the manager's frame, not the client window.
        if (parent == connection->root || parent == 0)
            return focus;
        focus = parent;
    }
}

juce::Image WindowWatch::capture (Window window) const
{
    auto* display = connection->display;
    XWindowAttributes attributes {};
    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    auto* x = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int i = 0; i < attributes.width; ++i)
        {
            // Red is read from bits 16–23, green from 8–15 and blue from 0–7, so 0x336699 becomes
            // (0x33, 0x66, 0x99).
            const auto pixel = XGetPixel (x, i, y);
            image.setPixelAt (i, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                  (juce::uint8) (pixel & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

juce::Point<int> WindowWatch::offset (Window window, Window other) const
{
    int x = 0, y = 0;
    ::Window child = 0;
    if (connection->display != nullptr)
        XTranslateCoordinates (connection->display, window, other, 0, 0, &x, &y, &child);
    return { x, y };
}

void WindowWatch::click (Window window, int x, int y) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // XTest moves the pointer in root coordinates. Screen -1 means the pointer's current screen,
    // and the release follows the press after a 20 ms delay.
    XTranslateCoordinates (display, window, connection->root, x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, 20);
    XTestFakeButtonEvent (display, 1, False, 20);
    XSync (display, False);
}

void WindowWatch::type (const char* key, std::initializer_list<const char*> modifiers) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    const auto code = [display] (const char* name) { return XKeysymToKeycode (display, XStringToKeysym (name)); };
    // Modifiers are pressed in the given order before the key and released in that same order
    // after it.
    for (auto* m : modifiers)
        XTestFakeKeyEvent (display, code (m), True, 0);
    XTestFakeKeyEvent (display, code (key), True, 20);
    XTestFakeKeyEvent (display, code (key), False, 20);
    for (auto* m : modifiers)
        XTestFakeKeyEvent (display, code (m), False, 0);
    XSync (display, False);
}

void WindowWatch::parkPointer() const
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    const int screen = DefaultScreen (display);
    // The pointer goes to the last pixel of the default screen: on a 1920 x 1080 screen that is
    // (1919, 1079).
    XTestFakeMotionEvent (display, screen, DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1, CurrentTime);
    XSync (display, False);
}

void WindowWatch::askToClose (Window window) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection->protocols;
    event.xclient.format = 32;
    // The message is WM_PROTOCOLS with WM_DELETE_WINDOW in its first word. XSendEvent with no
    // event mask delivers it to the client that made the window.
    event.xclient.data.l[0] = (long) connection->deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

//==============================================================================
void handleDisplayEvents (QueuedEventWaker& waker)
{
    (void) juce::Desktop::getMousePosition();
    // The loop keeps running while the waker reports that it woke something, and it stops at the
    // first call that finds nothing waiting.
    runMessagesUntil ([&waker] { return ! waker.wakeIfWaiting(); });
    // Handles the messages posted by the display events just handled.
    deliverPosted();
}

} // namespace vl::test
