// The Warp tool's panel.

#include "tests/tools/gallery/Gallery.h"
#include "ui/WarpPanel.h"

namespace
{
using vl::ui::WarpPanel;

// Makes a 480 by 460 WarpPanel. When describe is given, it fills a default-constructed State that
// is then applied with setState.
std::unique_ptr<juce::Component> panel (std::function<void (WarpPanel::State&)> describe)
{
    auto p = std::make_unique<WarpPanel>();
    p->setSize (480, 460);
    // An empty describe skips setState entirely. This is the difference between "initial", which
    // has no describe, and "no-tracks", which applies a State left at its defaults.
    if (describe)
    {
        WarpPanel::State state;
        describe (state);
        p->setState (state);
    }
    return p;
}

const vl::gallery::Pictures warpPanelPictures{
    { "WarpPanel", "initial", [] { return panel ({}); } },
    { "WarpPanel", "no-tracks", [] { return panel ([] (auto&) {}); } },
    { "WarpPanel", "warp-off",
      []
      {
          // warpOn is never set here, so this picture shows whatever State holds for it by
          // default, with tempo and markers filled in.
          return panel (
              [] (auto& s)
              {
                  s.enabled = true;
                  s.tempoOn = true;
                  s.bpm = 96.5;
                  s.barOneText = "0:02.5";
                  s.selectedClips = 2;
                  s.markersInShow = 4;
              });
      } },
    { "WarpPanel", "one-clip",
      []
      {
          return panel (
              [] (auto& s)
              {
                  // The chained assignment sets all three flags to true in one statement.
                  s.enabled = s.warpOn = s.gridOn = true;
                  s.selectedClips = 1;
                  s.selectedMarkers = 1;
                  s.markersInShow = 1;
              });
      } },
    { "WarpPanel", "grid-off",
      []
      {
          return panel (
              [] (auto& s)
              {
                  s.enabled = s.warpOn = s.tempoOn = true;
                  s.bpm = 132.0;
                  s.barOneText = "1:04.2";
                  s.selectedClips = 2;
                  // Seventeen markers in the show, against none selected, with tempo on and the
                  // grid flag left unset.
                  s.markersInShow = 17;
              });
      } },
};
} // namespace
