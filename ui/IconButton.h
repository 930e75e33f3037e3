#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vl::ui
{

/** A text button that draws an embedded icon and no face or text: the icon in the dim colour, in
    the text colour under the mouse, and the on-icon while toggled on or while showOn is set. Takes
    no keyboard focus; a click toggles it only when the owner asks for that. The four drawables are
    parsed when the icons are set, never while painting. Message thread only. */
class IconButton : public juce::TextButton
{
public:
    explicit IconButton (const juce::String& name);
    ~IconButton() override;

    /** The same icon for both states. */
    void setIcon (const juce::String& fileName, bool solid);
    void setIcons (const juce::String& iconFileToUse, const juce::String& onIconFileToUse, bool solidIcons);

    /** The on-icon's colour (without one it follows the off colours); also the button's on colour. */
    void setOnColour (juce::Colour colour);

    /** Reloads the four drawables from iconFile, onIconFile and solid, and repaints. Does nothing while
        iconFile is empty. */
    void rebuildIcons();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String iconFile;
    juce::String onIconFile;
    bool solid = false;

    /** Shows the on-icon without the button being toggled; the owner writes it and repaints. */
    bool showOn = false;

private:
    juce::Colour onColour;
    bool hasOnColour = false;
    std::unique_ptr<juce::Drawable> idleIcon, hoverIcon, onIcon, onHoverIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

} // namespace vl::ui
