// Times what the transport row costs the message thread: painting its eight icon buttons and the
// timing switch (every 16 ms timer tick may repaint them) and loading a button's four icons (when
// it is set up). The reference is one 60 Hz frame.
#include "ui/IconButton.h"
#include "ui/Look.h"
#include "ui/PowerSwitch.h"
#include "BenchSupport.h"

#include <cstdio>

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    vl::ui::Look look;
    // The Look is made the default so every button below paints with it; it is reset at the end,
    // before `look` goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    constexpr double frameSeconds = 1.0 / 60.0;

    {
        juce::Component row;
        // Nine slots of 38 px, for the eight icon buttons and the switch; each button is 34 px
        // wide, so the gap between them is 4 px.
        row.setSize (9 * 38, 34);
        std::vector<std::unique_ptr<juce::Button>> buttons;
        const char* files[] = { "skip-back.svg", "play.svg", "square.svg", "repeat.svg",
                                "follow.svg",    "circle.svg", "bot.svg",  "info.svg" };
        for (const auto* file : files)
        {
            auto button = std::make_unique<vl::ui::IconButton> ("");
            button->setIcon (file, juce::String (file) != "repeat.svg");
            buttons.push_back (std::move (button));
        }
        buttons.push_back (std::make_unique<vl::ui::PowerSwitch> (""));
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            buttons[i]->setBounds ((int) i * 38, 0, 34, 34);
            row.addAndMakeVisible (*buttons[i]);
        }

        // One cleared ARGB image the size of the row, drawn over again by every paint.
        juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        constexpr int paints = 200;
        // The median of five batches of 200 paints, divided by 200. For example, a 2 ms batch
        // gives 0.01 ms a paint, or 0.0006 of a frame.
        const double paintSeconds = vl::bench::medianSeconds (5, [&] {
            for (int i = 0; i < paints; ++i)
            {
                juce::Graphics g (image);
                // This draws the row together with every child button in it.
                row.paintEntireComponent (g, true);
            }
        }) / paints;
        std::printf ("transport row, 8 icon buttons and a switch: %.3f ms per paint (%.4f of a 60 Hz frame)\n",
                     paintSeconds * 1000.0, paintSeconds / frameSeconds);

        constexpr int loads = 50;
        vl::ui::IconButton button ("");
        // Each batch sets the icons 50 times on the same button, and the median batch is divided
        // by 50.
        const double loadSeconds = vl::bench::medianSeconds (5, [&] {
            for (int i = 0; i < loads; ++i)
                button.setIcons ("play.svg", "pause.svg", true);
        }) / loads;
        std::printf ("setting an icon button's icons (four SVG parses): %.3f ms (%.4f of a 60 Hz frame)\n",
                     loadSeconds * 1000.0, loadSeconds / frameSeconds);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
