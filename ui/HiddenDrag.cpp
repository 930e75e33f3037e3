/*
 * Hides the pointer during a left-button drag by switching its input source to unbounded movement,
 * then on release switches that off and puts the pointer back where the press happened. The
 * listener forwards each press and release to its one HiddenDrag.
 */
#include "ui/HiddenDrag.h"

namespace vl::ui
{

void HiddenDrag::begin (const juce::MouseEvent& e)
{
    auto position = e.source.getScreenPosition();
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    // Saved divided by the global scale: at 1.5, (300, 150) is kept as (200, 100).
    if (scale != 1.0f)
        position /= scale;
    savedPosition = position;

    e.source.enableUnboundedMouseMovement (true);
    // Read back rather than assumed: when the source refuses, end does nothing.
    active = e.source.isUnboundedMouseMovementEnabled();
}

void HiddenDrag::end (const juce::MouseEvent& e)
{
    // A release without an active begin, or a second release, is ignored.
    if (! active)
        return;
    active = false;
    auto source = e.source;
    source.enableUnboundedMouseMovement (false);
    source.setScreenPosition (savedPosition.roundToInt().toFloat());
}

void HiddenDragListener::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        drag.begin (e);
}

void HiddenDragListener::mouseUp (const juce::MouseEvent& e)
{
    drag.end (e);
}

const juce::MouseCursor& dragHandCursor()
{
    // Never destroyed: its platform handle must not be freed after the windowing system has gone.
    static const auto* cursor = new juce::MouseCursor (juce::MouseCursor::DraggingHandCursor);
    return *cursor;
}

} // namespace vl::ui
