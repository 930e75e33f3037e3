#pragma once

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::test
{

/** The framework's GUI side for a test or a tool without a display: the message manager, and the
    editor's look as the default look-and-feel for as long as this lives. */
class ScopedGui
{
public:
    ScopedGui();
    ~ScopedGui();

    ui::Look& look() { return theLook; }

private:
    juce::ScopedJuceInitialiser_GUI initialiser;
    ui::Look theLook;
};

} // namespace vl::test
