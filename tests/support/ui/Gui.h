#pragma once

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::test
{

/** The look-and-feel components get by default: the editor's, or the framework's own. */
enum class DefaultLook
{
    editor,
    framework
};

/** The framework's GUI side for a test or a tool without a display: the message manager, and by
    default the editor's look as the default look-and-feel for as long as this lives (then the one
    before it again). */
class ScopedGui
{
public:
    explicit ScopedGui (DefaultLook defaultLook = DefaultLook::editor);
    ~ScopedGui();

    ui::Look& look() { return theLook; }

private:
    juce::ScopedJuceInitialiser_GUI initialiser;
    ui::Look theLook;
    juce::LookAndFeel* previousLook = nullptr;
};

} // namespace vl::test
