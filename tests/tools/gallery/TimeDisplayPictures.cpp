// The transport's time readout in its states.

#include "tests/support/ui/SyntheticMouse.h"
#include "tests/tools/gallery/Gallery.h"
#include "ui/TimeDisplay.h"

namespace
{
std::unique_ptr<juce::Component> readout (std::function<void (vl::ui::TimeDisplay&)> pose)
{
    // One readout, 116 by 28, with the row's default gap.
    auto row = std::make_unique<vl::gallery::Row> (116, 28);
    pose (row->make<vl::ui::TimeDisplay>());
    return row;
}

const vl::gallery::Pictures timeDisplayPictures{
    { "TimeDisplay", "empty", [] { return readout ([] (auto& d) { d.setTime (0.0, -1.0, false); }); } },
    { "TimeDisplay", "stopped", [] { return readout ([] (auto& d) { d.setTime (61.5, 300.0, false); }); } },
    { "TimeDisplay", "playing", [] { return readout ([] (auto& d) { d.setTime (61.5, 300.0, true); }); } },
    { "TimeDisplay", "hours", [] { return readout ([] (auto& d) { d.setTime (3725.25, 7200.0, true); }); } },
    { "TimeDisplay", "hover",
      []
      {
          return readout (
              [] (auto& d)
              {
                  // The time is set before the synthetic mouse enters, so the picture shows that
                  // time in its hover state.
                  d.setTime (9.99, 300.0, false);
                  vl::test::mouse::enter (d);
              });
      } },
    { "TimeDisplay", "time-left",
      []
      {
          return readout (
              [] (auto& d)
              {
                  d.setTime (61.5, 300.0, false);
                  // The click comes first and the exit clears the hover, so the picture shows the
                  // clicked state without the hover look seen in the hover picture.
                  vl::test::mouse::click (d);
                  vl::test::mouse::exit (d);
              });
      } },
};
} // namespace
