// The Meter tool's panel.

#include "tests/tools/gallery/Gallery.h"
#include "ui/MeterPanel.h"

namespace
{
using vl::ui::MeterPanel;

std::unique_ptr<juce::Component> panel (std::function<void (MeterPanel&)> pose)
{
    // The size is set before the pose, so every pose acts on a panel that is already laid out.
    auto p = std::make_unique<MeterPanel>();
    p->setSize (440, 600);
    pose (*p);
    return p;
}

// The right channel is derived from the left: level 0.3 with peak 0.6 gives 0.21 and 0.48 on the
// right. The integrated value goes third in readings and the true peak fifth; the other three
// readings are fixed.
void playing (MeterPanel& p, float level, float peak, float integrated, float truePeak)
{
    MeterPanel::Playing live;
    live.readings = { -17.3f, -15.8f, integrated, 6.4f, truePeak };
    live.levelL = level;
    live.levelR = level * 0.7f;
    live.peakL = peak;
    live.peakR = peak * 0.8f;
    p.setPlaying (live);
}

// Each result built here is marked measured; only the integrated value, true peak and measuring
// flag vary between pictures.
MeterPanel::WholeShow measured (float integrated, float truePeak, bool measuring)
{
    MeterPanel::WholeShow show;
    show.measuring = measuring;
    show.measured = true;
    show.integrated = integrated;
    show.loudnessRange = 7.25f;
    show.maxShortTerm = -11.9f;
    show.maxMomentary = -8.4f;
    show.truePeak = truePeak;
    return show;
}

const vl::gallery::Pictures meterPanelPictures{
    { "MeterPanel", "nothing-yet", [] { return panel ([] (auto&) {}); } },
    { "MeterPanel", "playing",
      []
      {
          return panel (
              [] (auto& p)
              {
                  playing (p, 0.3f, 0.6f, -16.4f, -3.2f);
                  // A default WholeShow with only measuring set: the whole-show readings are not
                  // yet marked measured.
                  MeterPanel::WholeShow show;
                  show.measuring = true;
                  p.setWholeShow (show);
              });
      } },
    { "MeterPanel", "loud",
      []
      {
          return panel (
              [] (auto& p)
              {
                  playing (p, 0.97f, 0.95f, -12.1f, -0.4f);
                  p.setWholeShow (measured (-12.6f, 0.3f, false));
              });
      } },
    { "MeterPanel", "measured",
      []
      {
          return panel (
              [] (auto& p)
              {
                  playing (p, 0.05f, 0.2f, -16.9f, -5.0f);
                  p.setWholeShow (measured (-16.02f, -2.1f, false));
              });
      } },
    { "MeterPanel", "measuring-change",
      []
      {
          return panel (
              [] (auto& p)
              {
                  // With sendNotificationSync the box's change handling runs before this call
                  // returns, so its effect is in place before the whole-show result is set.
                  p.targetBox.setSelectedId (77, juce::sendNotificationSync);
                  p.setWholeShow (measured (-18.0f, -1.5f, true));
              });
      } },
};
} // namespace
