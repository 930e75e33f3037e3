// The timeline's own cursors: the clip and loop edge brackets and the ruler zoom's magnifiers, three
// times their size over the lanes' grey, each with its hot spot marked in red.

#include "tests/tools/gallery/Gallery.h"
#include "timeline/TimelineView.h"
#include "ui/Palette.h"

namespace
{
std::unique_ptr<juce::Component> cursors()
{
    return std::make_unique<vl::gallery::Painting> (4 * 96, 96, [] (juce::Graphics& g) {
        g.fillAll (vl::ui::palette::face);
        const std::pair<juce::Image, juce::Point<int>> shown[] = {
            { vl::TimelineView::bracketCursorImage (false), { 13, 13 } },
            { vl::TimelineView::bracketCursorImage (true), { 13, 13 } },
            { vl::TimelineView::zoomCursorImage (true), { 8, 8 } },
            { vl::TimelineView::zoomCursorImage (false), { 8, 8 } },
        };
        int x = 0;
        for (const auto& [image, hotSpot] : shown)
        {
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImage (image, x + 8, 8, image.getWidth() * 3, image.getHeight() * 3, 0, 0, image.getWidth(),
                         image.getHeight());
            g.setColour (vl::ui::palette::red);
            g.fillRect (x + 8 + hotSpot.x * 3, 8 + hotSpot.y * 3, 3, 3);
            x += 96;
        }
    });
}

const vl::gallery::Pictures timelineCursorPictures {
    { "TimelineCursors", "all", cursors },
};
} // namespace
