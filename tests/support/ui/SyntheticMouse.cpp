/*
 * Makes mouse events on the main mouse source and calls a component's handlers with them directly.
 * Each event names the component as both its originator and its target, with the press position
 * and time equal to the event's own, so handlers see a fresh press at that point.
 */
#include "tests/support/ui/SyntheticMouse.h"

namespace vl::test::mouse
{

juce::MouseEvent event (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // Pressure, orientation, rotation and tilt take the framework's defaults; only position,
    // modifiers and click count come from the caller.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, false);
}

static juce::Point<float> centre (juce::Component& c)
{
    // Local coordinates, so a 100 by 40 component gives (50, 20).
    return c.getLocalBounds().toFloat().getCentre();
}

void enter (juce::Component& c)
{
    c.mouseEnter (event (c, centre (c)));
}

void exit (juce::Component& c)
{
    c.mouseExit (event (c, centre (c)));
}

void press (juce::Component& c, juce::ModifierKeys mods)
{
    c.mouseDown (event (c, centre (c), mods));
}

void release (juce::Component& c, juce::ModifierKeys mods)
{
    c.mouseUp (event (c, centre (c), mods));
}

void click (juce::Component& c, juce::ModifierKeys mods)
{
    enter (c);
    press (c, mods);
    release (c, mods);
    // Entered again after the release, so the component still treats the pointer as over it.
    enter (c);
}

} // namespace vl::test::mouse
