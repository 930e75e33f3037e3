// The editor's window content at its default size: empty, with files dragged over it, and showing
// a small two-speaker session.

#include "main/MainComponent.h"
#include "tests/support/ui/SmallSessions.h"
#include "tests/tools/gallery/Gallery.h"

namespace
{
std::unique_ptr<juce::Component> editor (std::function<void (MainComponent&)> pose)
{
    auto e = std::make_unique<MainComponent> (false);
    pose (*e);
    return e;
}

void showInterview (MainComponent& e)
{
    e.session = vl::test::smallInterview();
    e.history.reset (e.session.edit);
    e.retime();
    e.updateControls();
    e.updateTitle();
    e.timeline.zoomToFit();
}

const vl::gallery::Pictures mainComponentPictures {
    { "MainComponent", "empty", [] { return editor ([] (MainComponent&) {}); } },
    { "MainComponent", "files-over-it", [] { return editor ([] (MainComponent& e) { e.fileDragEnter ({ "/a.wav" }, 600, 400); }); } },
    { "MainComponent", "opening",
      [] {
          return editor ([] (MainComponent& e) {
              e.progress = 0.4f;
              e.progressText = "Analysing Anna";
              e.updateInfoLine();
          });
      } },
    { "MainComponent", "two-speakers", [] { return editor (showInterview); } },
    // The fitted show ends left of the dock; with the dock closed it spans the whole width.
    { "MainComponent", "dock-open",
      [] {
          return editor ([] (MainComponent& e) {
              showInterview (e);
              e.updateRecommendedTiming();
          });
      } },
    { "MainComponent", "dock-closed",
      [] {
          return editor ([] (MainComponent& e) {
              showInterview (e);
              e.toolsDock.setOpen (false);
          });
      } },
    // The smallest window: the timing panel scrolls to its statistics.
    { "MainComponent", "smallest",
      [] {
          return editor ([] (MainComponent& e) {
              e.setSize (1260, 560);
              showInterview (e);
              e.updateRecommendedTiming();
              e.timingPanel.setScrollOffset (10000);
          });
      } },
    { "MainComponent", "two-speakers-edited",
      [] {
          return editor ([] (MainComponent& e) {
              showInterview (e);
              e.session.edit.clips[1].struck = true;
              e.retime();
              e.pushUndo ("Mark bad take");
              e.toolsDock.openTool (e.meterTab);
              e.setOverviewShown (false, false);
          });
      } },
};
} // namespace
