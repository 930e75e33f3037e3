// Times the two readouts that repaint at the timer rate while the session plays: the time display
// and the meter panel. Each is painted 1,000 times into an image, whole, and then as a 16 ms tick
// does it: new values, then only the area they change. The reference is one 60 Hz frame on one core.
#include "ui/Look.h"
#include "ui/MeterPanel.h"
#include "ui/TimeDisplay.h"
#include "BenchSupport.h"

#include <cstdio>

namespace
{
// Measures what one paint costs for two readouts that repaint while the session plays, using
// images as paint targets. report turns a per-paint time into milliseconds and a share of a 60 Hz
// frame. wholePaints times full repaints; tickPaints lets a caller's tick change the component's
// values and clip each paint to the area it returns. main installs the shared look and feel first,
// gives each component a fixed size and fixed starting values, then times the whole paint and the
// tick paint in turn. frameSeconds, about 16.7 ms, is the reference for every percentage.
constexpr double frameSeconds = 1.0 / 60.0;
constexpr int paints = 1000;

// Prints a per-paint time as milliseconds and as a percentage of frameSeconds; for example 0.05 ms
// over 16.67 ms prints 0.30 %.
void report (const char* what, double seconds)
{
    std::printf ("%-44s %.4f ms per paint (%.2f %% of a 60 Hz frame; goal under 2 %%)\n", what, seconds * 1000.0,
                 100.0 * seconds / frameSeconds);
}

// Takes the median of 5 runs of 1,000 unclipped paints into an image the size of the component and
// divides it by paints, giving seconds per paint. Each paint gets a new Graphics, as one repaint
// would.
double wholePaints (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    return vl::bench::medianSeconds (5,
                                     [&]
                                     {
                                         for (int i = 0; i < paints; ++i)
                                         {
                                             juce::Graphics g (image);
                                             c.paintEntireComponent (g, true);
                                         }
                                     }) /
           paints;
}

// Changes the component's values for tick i and returns the area to repaint.
template <typename Tick> double tickPaints (juce::Component& c, Tick&& tick)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    int i = 0;
    return vl::bench::medianSeconds (5,
                                     [&]
                                     {
                                         // i is not reset between the 5 runs, so each run
                                         // continues with ticks it has not yet shown instead of
                                         // repeating values already painted. A tick whose area is
                                         // empty skips the paint but still counts in the divisor.
                                         for (int n = 0; n < paints; ++n, ++i)
                                         {
                                             const juce::RectangleList<int> area = tick (i);
                                             if (area.isEmpty())
                                                 continue;
                                             juce::Graphics g (image);
                                             // Clipping to the returned area leaves the rest of
                                             // the image untouched, as a partial repaint does.
                                             g.reduceClipRegion (area);
                                             c.paintEntireComponent (g, true);
                                         }
                                     }) /
           paints;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    vl::ui::Look look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        vl::ui::TimeDisplay display;
        display.setSize (116, 28);
        display.setVisible (true);
        // This is the time painted in the whole-paint timing, and the ticks start from the same
        // time.
        display.setTime (754.32, 3600.0, true);
        report ("time display, whole", wholePaints (display));

        report ("time display, a tick of playing", tickPaints (display,
                                                               [&] (int i)
                                                               {
                                                                   // Each tick advances by one 60 Hz frame, so tick 60
                                                                   // shows 755.32 s, one second later.
                                                                   const double seconds = 754.32 + i / 60.0;
                                                                   // The area is asked for before setTime, so it
                                                                   // compares the time on show with the new one.
                                                                   const auto area = display.areaChangedBy (
                                                                       vl::ui::clockHundredths (seconds), 360000, true);
                                                                   display.setTime (seconds, 3600.0, true);
                                                                   return juce::RectangleList<int> (area);
                                                               }));
    }

    {
        vl::ui::MeterPanel panel;
        panel.setSize (440, 600);
        panel.setVisible (true);
        vl::ui::MeterPanel::WholeShow show;
        show.measured = true;
        show.integrated = -16.3f;
        show.loudnessRange = 6.2f;
        show.maxShortTerm = -11.0f;
        show.maxMomentary = -8.5f;
        show.truePeak = -1.4f;
        panel.setWholeShow (show);

        const auto playing = [] (int i)
        {
            vl::ui::MeterPanel::Playing p;
            // wobble cycles through hundredths: tick 3 gives 111 % 100 = 11, so wobble is 0.11 and
            // levelL is 0.255.
            const float wobble = (float) ((i * 37) % 100) / 100.0f;
            // The third reading moves by 0.01 every 30 ticks through integer division; tick 59
            // gives -16.39.
            p.readings = { -20.0f + 6.0f * wobble, -18.0f + 2.0f * wobble, -16.4f + 0.01f * (float) (i / 30), 6.0f,
                           -2.0f };
            p.levelL = 0.2f + 0.5f * wobble;
            p.levelR = 0.15f + 0.4f * wobble;
            p.peakL = 0.8f;
            p.peakR = 0.6f;
            return p;
        };
        // Gives the panel live readings before the whole paint, so the timed paint draws them too.
        panel.setPlaying (playing (0));
        report ("meter panel, whole", wholePaints (panel));

        report ("meter panel, a tick of playing", tickPaints (panel,
                                                              [&] (int i)
                                                              {
                                                                  const auto p = playing (i);
                                                                  // The areas are taken before setPlaying, for the
                                                                  // same reason as the time display's area.
                                                                  const auto areas = panel.areasChangedBy (p);
                                                                  panel.setPlaying (p);
                                                                  return areas;
                                                              }));
    }

    // Clears the default before look is destroyed at the end of main, so the default does not
    // outlive it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
