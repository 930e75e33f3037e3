#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::ui
{

/** Hides the pointer while a slider-like control is dragged and puts it back where the drag began.
    Message thread only. */
struct HiddenDrag
{
    /** Saves the pointer's screen position and switches its source to unbounded movement (hidden,
        not stopped by the screen edges); active tells whether that took. */
    void begin (const juce::MouseEvent& e);

    /** When active: switches unbounded movement off and moves the pointer back. Else nothing. */
    void end (const juce::MouseEvent& e);

    juce::Point<float> savedPosition;  // screen, unscaled by the desktop's global scale
    bool active = false;
};

/** Attached to a control as a mouse listener: a left-button press begins a hidden drag, the
    release ends it. */
class HiddenDragListener : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    HiddenDrag drag;
};

/** The one dragging-hand cursor every draggable thing shows; callers may compare its address. */
const juce::MouseCursor& dragHandCursor();

} // namespace vl::ui
