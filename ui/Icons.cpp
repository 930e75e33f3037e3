/*
 * Finds an embedded SVG by its file name, fetches its text through the resource-name lookup,
 * recolours it, and parses it into a drawable.
 */
#include "ui/Icons.h"

#include <cstdint>

namespace vl::ui
{
namespace
{
uint32_t nameHash (const char* name)
{
    uint32_t h = 0;
    for (auto* c = name; *c != 0; ++c)
        h = h * 31u + (uint32_t) (int) (signed char) *c;
    return h;
}
} // namespace

const char* embeddedResourceByName (const char* resourceName, int& size)
{
    size = 0;
    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    const auto h = nameHash (resourceName);
    // The first name whose hash is equal wins.
    for (int i = 0; i < embeddedResourceCount; ++i)
    {
        if (nameHash (embeddedResourceNames[i]) == h)
        {
            size = embeddedSizes[i];
            return embeddedTexts[i];
        }
    }
    return nullptr;
}

std::unique_ptr<juce::Drawable> loadIcon (const juce::String& fileName, juce::Colour colour, bool solid)
{
    int index = 0;
    // An exact file-name match gives the index whose resource name is then looked up.
    while (index < embeddedResourceCount && fileName != embeddedFileNames[index])
        ++index;
    if (index == embeddedResourceCount)
        return nullptr;

    int size = 0;
    const auto* data = embeddedResourceByName (embeddedResourceNames[index], size);
    if (data == nullptr || size == 0)
        return nullptr;

    auto text = juce::String::fromUTF8 (data, size);
    // toDisplayString (false) gives the colour's six hex digits without alpha.
    const auto hex = "#" + colour.toDisplayString (false);
    text = text.replace ("currentColor", hex);
    if (solid)
    {
        text = text.replace ("fill=\"none\"", "fill=\"" + hex + "\"");
        // Runs after the currentColor replacement, so a stroke that said currentColor now carries
        // the hex and is switched off here.
        text = text.replace ("stroke=\"" + hex + "\"", "stroke=\"none\"");
    }

    const auto svg = juce::parseXML (text);
    if (svg == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG (*svg);
}

} // namespace vl::ui
