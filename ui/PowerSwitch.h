#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vl::ui
{

/** An on/off switch drawn with the toggle icons; a click toggles it. Takes no keyboard focus. */
class PowerSwitch : public juce::ToggleButton
{
public:
    explicit PowerSwitch (const juce::String& name);
    ~PowerSwitch() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    // By toggle state x 2 + highlighted.
    std::unique_ptr<juce::Drawable> icons[4];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerSwitch)
};

} // namespace vl::ui
