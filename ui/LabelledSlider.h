#pragma once

#include "ui/HiddenDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::ui
{

/** A slider with its label, as the editor's rule rows and its volume knob use them. The owner sets
    both up and adds them to itself; the drag listener, once added to the slider, hides the pointer
    while the slider is dragged. Message thread only. */
struct LabelledSlider
{
    LabelledSlider() = default;
    /** Detaches the drag listener, then destroys the slider and then the label. */
    ~LabelledSlider() { slider.removeMouseListener (&dragListener); }

    juce::Label label { {}, {} };
    juce::Slider slider;
    HiddenDragListener dragListener;

    JUCE_DECLARE_NON_COPYABLE (LabelledSlider)
};

} // namespace vl::ui
