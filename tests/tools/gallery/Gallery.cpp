/*
 * Gathers every Pictures list into one registry as each is built, for allPictures to hand out, and
 * lays out equal items in a Row.
 */
#include "tests/tools/gallery/Gallery.h"

namespace vl::gallery
{

static std::vector<Picture>& registry()
{
    // A function-local static exists before any Pictures object adds to it, whatever order the
    // files' statics are built in.
    static std::vector<Picture> pictures;
    return pictures;
}

Pictures::Pictures (std::initializer_list<Picture> pictures)
{
    registry().insert (registry().end(), pictures);
}

const std::vector<Picture>& allPictures()
{
    return registry();
}

Row::Row (int itemWidthToUse, int height, int gapToUse) : itemWidth (itemWidthToUse), itemHeight (height), gap (gapToUse)
{
    // An empty row is one gap wide; layOut grows it.
    setSize (gap, itemHeight + 2 * gap);
}

void Row::layOut()
{
    int x = gap;
    for (auto& child : children)
    {
        child->setBounds (x, gap, itemWidth, itemHeight);
        x += itemWidth + gap;
    }
    // Width is gap + n × (itemWidth + gap): with a gap of 8, two items 104 wide give 232.
    setSize (x, itemHeight + 2 * gap);
}

Painting::Painting (int width, int height, std::function<void (juce::Graphics&)> paintWith)
    : painter (std::move (paintWith))
{
    setSize (width, height);
}

} // namespace vl::gallery
