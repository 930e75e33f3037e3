#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vl::ui
{

/** The embedded SVG icons (ui/icons), as parallel lists by index: resource names ("skipback_svg"),
    file names ("skip-back.svg"), the texts and their lengths in bytes. */
constexpr int embeddedResourceCount = 16;
extern const char* const embeddedResourceNames[embeddedResourceCount];
extern const char* const embeddedFileNames[embeddedResourceCount];
extern const char* const embeddedTexts[embeddedResourceCount];
extern const int embeddedSizes[embeddedResourceCount];

/** Icon buttons and switches draw their icons at this opacity while disabled. */
constexpr float disabledIconOpacity = 0.3f;

/** The SVG text of a resource and its length in bytes (no terminating zero) in size; null and size
    0 for a null, empty or unknown name. Names are told apart by a 32-bit hash of their bytes. */
const char* embeddedResourceByName (const char* resourceName, int& size);

/** The icon of that file name (exact, case-sensitive) with every "currentColor" replaced by the
    colour (its alpha dropped). Solid icons are filled in the colour and not outlined. Null when the
    name is not in the table or the text does not parse. Parses the SVG: call it when an icon is set,
    not while painting. */
std::unique_ptr<juce::Drawable> loadIcon (const juce::String& fileName, juce::Colour colour, bool solid);

} // namespace vl::ui
