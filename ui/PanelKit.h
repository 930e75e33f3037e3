#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small pieces the tool panels share: their light grey, their title label and number texts.
namespace vl::ui
{

/** Panel titles, scale labels and idle handles. */
inline const juce::Colour lightGrey{ 0xffc5cacf };

/** Sets up a panel's title: the text in bold 19 px, palette::text, added visible to the panel. */
void setUpPanelHeader (juce::Component& panel, juce::Label& header, const juce::String& text);

/** The title's width in a row contentWidth wide: its text in its own font, rounded, + 12, never
    more than the row. */
int panelHeaderWidth (const juce::Label& header, int contentWidth);

/** The value written with exactly `decimals` decimals (rounded half away from zero), never as
    "-0.0"; "-" for NaN and infinities. */
juce::String formatFixed (double value, int decimals);

} // namespace vl::ui
