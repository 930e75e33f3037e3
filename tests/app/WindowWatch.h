#pragma once

#include "app/QueuedEventWaker.h"
#include "tests/support/ui/Gui.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>

namespace vl::test
{

/** The display the tests run on (DISPLAY), seen from outside the programs that use it: the windows
    they show and hide, which window has the keyboard, what a window shows; and a pointer and a
    keyboard that act on it as a person's would (through the XTest extension). Its waits end on the
    display's own events (a window shown, hidden or given the keyboard), each with a generous bound
    that is only a safety net. */
class WindowWatch
{
public:
    using Window = unsigned long;  // an X window; 0 is none

    WindowWatch();
    ~WindowWatch();

    /** False without a display to watch. */
    bool isWatching() const;

    /** Whether the display takes made-up pointer and key events. */
    bool canActAsAPerson() const;

    /** How many windows were shown since the watch began or since the last call. */
    int shown();

    /** Waits until done() holds: it is asked again whenever the display reports a change, and at
        least every 100 ms for what the display doesn't report (such as a window's pixels). False
        when it still doesn't hold after boundMs, or as soon as stillGoing() (when given) is false:
        the program being waited for has ended. */
    bool waitFor (const std::function<bool()>& done, const std::function<bool()>& stillGoing = {}, int boundMs = 60'000);

    /** The first window titled title, searched from the top level down; 0 when there is none. */
    Window find (const juce::String& title) const;

    /** The top-level windows now shown. */
    std::set<Window> shownTopLevels() const;

    /** The top-level window whose window has the keyboard focus; 0 when the focus is on none (the
        screen itself, or the window under the pointer). */
    Window focusedTopLevel() const;

    /** The window's pixels; an invalid image while it isn't shown. */
    juce::Image capture (Window window) const;

    /** Where window's top left lies in other's coordinates. */
    juce::Point<int> offset (Window window, Window other) const;

    /** A left click at (x, y) of window; it returns once the display has taken the click. */
    void click (Window window, int x, int y) const;

    /** Presses and releases a key while the modifier keys are held; keys by their X names ("F1",
        "Return", "Escape", "o", "slash", "Control_L"). It returns once the display has taken them
        and sent them on. */
    void type (const char* key, std::initializer_list<const char*> modifiers = {}) const;

    /** Moves the pointer to the screen's bottom right corner, where a maximised editor has no control. */
    void parkPointer() const;

    /** Asks the window to close, as a window manager's close button does. */
    void askToClose (Window window) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

// The same for windows of this test program, on its own message loop (and runMessagesUntil,
// deliverPosted in Gui.h).

/** Runs the message loop until the framework has handled every event the display had sent it when
    this was called, and what they posted: the framework asks the display a question, whose answer
    comes after those events and brings them in, and the waker has them handled. */
void handleDisplayEvents (QueuedEventWaker& waker);

} // namespace vl::test
