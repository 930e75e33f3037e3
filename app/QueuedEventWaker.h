#pragma once

#include <juce_events/juce_events.h>

namespace vl
{

/** Has the framework handle the window system's events that have come in but wait unread. On Linux
    the framework reads its display connection only when the connection has new bytes, and any
    question it asks the display takes in, with the answer, the events that came before it: those
    then wait for the next bytes, so a key typed into a file chooser could do nothing until the
    pointer moved. While this lives it looks every 20 ms and, when events wait, sends the program an
    empty event of its own, which wakes the framework to handle them all. Without a display it does
    nothing. Message thread. */
class QueuedEventWaker : private juce::Timer
{
public:
    QueuedEventWaker();
    ~QueuedEventWaker() override;

    /** Looks now: when events wait unread, sends the wake and returns true. */
    bool wakeIfWaiting();

private:
    void timerCallback() override { wakeIfWaiting(); }

    unsigned long window = 0;  // an input-only window of ours, never shown, that the wake is sent to
    unsigned long wake = 0;    // the wake's message type

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedEventWaker)
};

} // namespace vl
