// The clip menu's gain and pitch strip.

#include "tests/support/ui/SyntheticMouse.h"
#include "tests/tools/gallery/Gallery.h"
#include "ui/ClipStrip.h"

namespace
{
// One picture: a single strip in a 104 by 346 row, made with the given gain in dB and pitch in
// cents, then put into a state by pose if one is given.
std::unique_ptr<juce::Component> strip (float gainDb, int pitchCents,
                                        std::function<void (vl::ui::ClipStrip&)> pose = {})
{
    auto row = std::make_unique<vl::gallery::Row> (104, 346);
    auto& s = row->make<vl::ui::ClipStrip> (gainDb, pitchCents);
    if (pose)
        pose (s);
    return row;
}

// A synthetic move at x, y in the strip's own coordinates, so the picture shows whatever hover
// state that point sets.
void hover (vl::ui::ClipStrip& s, float x, float y)
{
    s.mouseMove (vl::test::mouse::event (s, { x, y }));
}

// The last two use the largest and smallest gain and pitch the pictures give; dragging-dial sets
// dragZone directly instead of driving a drag.
const vl::gallery::Pictures clipStripPictures{
    { "ClipStrip", "unchanged", [] { return strip (0.0f, 0); } },
    { "ClipStrip", "set", [] { return strip (-6.5f, 150); } },
    { "ClipStrip", "hover-fader", [] { return strip (3.0f, -730, [] (auto& s) { hover (s, 52.0f, 80.0f); }); } },
    { "ClipStrip", "hover-cents", [] { return strip (-20.0f, 1225, [] (auto& s) { hover (s, 73.0f, 328.0f); }); } },
    { "ClipStrip", "dragging-dial",
      [] { return strip (-12.0f, -730, [] (auto& s) { s.dragZone = vl::ui::ClipStrip::dial; }); } },
    { "ClipStrip", "top", [] { return strip (24.0f, 2450); } },
    { "ClipStrip", "bottom", [] { return strip (-70.0f, -2450); } },
};
} // namespace
