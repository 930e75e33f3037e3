// The timing panel at the dock's width, with the editor's rule rows.

#include "tests/support/ui/PanelRigs.h"
#include "tests/tools/gallery/Gallery.h"

namespace
{
class TimingPicture : public juce::Component
{
public:
    explicit TimingPicture (int height)
    {
        addAndMakeVisible (controls.panel);
        setSize (430, height);
        // Bounds are set after setSize, so the panel fills the whole 430 px wide area at the
        // height chosen for this picture.
        controls.panel.setBounds (getLocalBounds());
    }

    vl::test::TimingControls controls;
};

std::unique_ptr<juce::Component> timingPanel (int height, std::function<void (vl::ui::TimingPanel&)> pose)
{
    auto picture = std::make_unique<TimingPicture> (height);
    // The pose runs after the panel has been laid out, so any stats are shown at the picture's
    // final size.
    pose (picture->controls.panel);
    return picture;
}

void sampleStats (vl::ui::TimingPanel& panel, bool timingOn)
{
    panel.setStats (vl::test::sampleTimingStats(), { "Anna", "Ben" }, timingOn);
}

// All pictures are 430 px wide and differ in height: "short" at 480 px shows the panel with less
// room than the others, and "timing-off" gets 760 px.
const vl::gallery::Pictures timingPanelPictures {
    { "TimingPanel", "no-stats", [] { return timingPanel (720, [] (auto&) {}); } },
    { "TimingPanel", "stats", [] { return timingPanel (720, [] (auto& p) { sampleStats (p, true); }); } },
    { "TimingPanel", "timing-off", [] { return timingPanel (760, [] (auto& p) { sampleStats (p, false); }); } },
    { "TimingPanel", "short", [] { return timingPanel (480, [] (auto& p) { sampleStats (p, true); }); } },
    { "TimingPanel", "unchanged",
      [] {
          return timingPanel (720, [] (auto& p) {
              vl::TimingStats s;
              // Timed and original seconds are equal, so the "unchanged" picture shows stats with
              // no change in length, and its single perSpeaker entry goes with the one name
              // passed.
              s.originalSeconds = s.timedSeconds = 42.0;
              s.lines = 12;
              s.perSpeaker = { { 12, 30.0 } };
              p.setStats (s, { "Anna" }, true);
          });
      } },
};
} // namespace
