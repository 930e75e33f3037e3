// The tools dock in an owner laid out as the editor's window: closed, on the list, on a tool.

#include "tests/support/ui/PanelRigs.h"
#include "tests/tools/gallery/Gallery.h"

namespace
{
std::unique_ptr<juce::Component> dock (std::function<void (vl::ui::ToolsDock&)> pose)
{
    auto owner = std::make_unique<vl::test::DockOwner>();
    owner->timing.panel.setStats (vl::test::sampleTimingStats(), { "Anna", "Ben" }, true);
    owner->dock.setToolNote (0, "On");
    owner->dock.setToolNote (1, "-16.2 LUFS");
    owner->dock.setToolNote (2, "Off");
    pose (owner->dock);
    return owner;
}

const vl::gallery::Pictures toolsDockPictures {
    { "ToolsDock", "closed",
      [] {
          return dock ([] (auto& d) {
              d.openTool (0);
              d.setOpen (false);
          });
      } },
    { "ToolsDock", "list",  // Meter has a tab; "Tools" shows the list
      [] {
          return dock ([] (auto& d) {
              d.openTool (1);
              d.selected = -1;
              d.update();
          });
      } },
    { "ToolsDock", "timing",
      [] {
          return dock ([] (auto& d) {
              d.openTool (2);
              d.openTool (1);
              d.openTool (0);
          });
      } },
    { "ToolsDock", "other-tool",
      [] {
          return dock ([] (auto& d) {
              d.openTool (0);
              d.openTool (2);
          });
      } },
};
} // namespace
