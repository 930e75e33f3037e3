#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::test
{

/** Mouse events made up by a test and handed straight to a component's handlers, as the framework
    would deliver them from a window; no display is needed. Positions are the component's own and
    default to its centre. A button asks the window whether the pointer is over it when the button
    is released, and with no window the answer is no: click enters again afterwards, as the pointer
    that stayed over the component would. */
namespace mouse
{
juce::MouseEvent event (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                        int clicks = 1);

void enter (juce::Component& c);
void exit (juce::Component& c);
void press (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
void release (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);

/** Enter, press and release at the centre, and enter again: the pointer stays over the component. */
void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
} // namespace mouse

} // namespace vl::test
