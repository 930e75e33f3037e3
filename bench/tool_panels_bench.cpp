// Times what the tool panels cost the message thread, against one 60 Hz frame: painting the timing
// panel with its statistics (after every re-time), a dock change with the owner's layout (every
// click on a tab), and the export dialog's refresh (every key typed into its name), with the files
// checked against the recordings and each other.
#include "ui/ExportDialog.h"
#include "ui/Look.h"
#include "ui/TimingPanel.h"
#include "ui/ToolsDock.h"
#include "BenchSupport.h"

#include <cstdio>

namespace
{
// One frame at 60 Hz is about 16.67 ms. Each cost is reported as a fraction of it.
constexpr double frameSeconds = 1.0 / 60.0;

void report (const char* what, double seconds)
{
    // For example, 0.5 ms prints as 0.500 ms and 0.0300 of a frame.
    std::printf ("%s: %.3f ms (%.4f of a 60 Hz frame)\n", what, seconds * 1000.0, seconds / frameSeconds);
}

// Fixed statistics: an hour cut to about 55 minutes, 1200 lines, and three speakers, matching the
// three names passed to setStats.
vl::TimingStats stats()
{
    vl::TimingStats s;
    s.originalSeconds = 3600.0;
    s.timedSeconds = 3312.4;
    s.lines = 1200;
    s.pauses = { 400, 180, 0, 120.5, 0.0, 4.2, 0.5 };
    s.replies = { 790, 300, 40, 200.1, 6.3, 3.1, 0.35 };
    s.perSpeaker = { { 400, 1100.0 }, { 420, 1050.0 }, { 380, 990.0 } };
    return s;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    vl::ui::Look look;
    // Every panel paints with Look. The default is reset to nullptr before `look` is destroyed at
    // the end of main.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        // The labels and sliders are declared before the panel, so they are destroyed after it.
        // The rows hold their addresses.
        juce::Label labels[5];
        juce::Slider sliders[5];
        std::vector<vl::ui::TimingPanel::Row> rows;
        for (int i = 0; i < 5; ++i)
        {
            labels[i].setText ("Reply gap from", juce::dontSendNotification);
            sliders[i].setSliderStyle (juce::Slider::LinearBar);
            rows.emplace_back (&labels[i], &sliders[i]);
        }
        vl::ui::TimingPanel panel;
        panel.setControls (rows, nullptr, nullptr);
        panel.setSize (430, 760);
        panel.setStats (stats(), { "Anna", "Ben", "Cleo" }, false);

        // A cleared ARGB image at the panel's size, reused for every paint.
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        constexpr int paints = 100;
        report ("timing panel with statistics, one paint", vl::bench::medianSeconds (5, [&] {
                    for (int i = 0; i < paints; ++i)
                    {
                        // A fresh Graphics is made for each paint, so every pass starts from a new
                        // context.
                        juce::Graphics g (image);
                        panel.paintEntireComponent (g, true);
                    }
                }) / paints);
    }

    {
        // The owner is sized like an editor window. The tabs sit at x 1390, and the open panel
        // takes the 430-pixel strip from x 960.
        juce::Component owner;
        owner.setSize (1400, 820);
        vl::ui::ToolsDock dock (owner);
        juce::Component panels[3];
        for (int i = 0; i < 3; ++i)
            dock.addTool (vl::ui::ToolsDock::editorTools()[(size_t) i].name, "", panels[i]);
        // Stands in for the owner's layout on each change: tabs, content, then the state line. The
        // state line's text is discarded.
        dock.onLayoutChanged = [&] {
            dock.layoutTabs (1390, 40);
            dock.layoutContent (dock.open ? juce::Rectangle<int> (960, 60, 430, 700) : juce::Rectangle<int>());
            (void) dock.stateLine();
        };
        constexpr int changes = 300;
        report ("tools dock: a tab opened or closed, laid out, its state line written",
                vl::bench::medianSeconds (5, [&] {
                    for (int i = 0; i < changes; ++i)
                    {
                        // Even steps open and odd steps close. i = 0 opens 0, i = 1 closes 1, i =
                        // 2 opens 1, i = 3 closes 2, i = 4 opens 2 and i = 5 closes 0. The pattern
                        // repeats every six steps, and 300 steps run it 50 times.
                        if (i % 2 == 0)
                            dock.openTool (i / 2 % 3);
                        else
                            dock.closeTool ((i / 2 + 1) % 3);
                    }
                }) / changes);
    }

    {
        // 16 tracks into one folder: every file checked against the recordings and the others.
        juce::StringArray names, recordings, files;
        for (int i = 0; i < 16; ++i)
        {
            names.add ("Speaker " + juce::String (i + 1));
            recordings.add ("speaker " + juce::String (i + 1));
            // Each file sits in the temp folder under its recording's name, so the files and the
            // chosen folder share one place.
            files.add (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (recordings[i] + ".wav").getFullPathName());
        }
        vl::ExportChoice choice;
        choice.folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
        vl::ExportDialog dialog (names, {}, choice, choice.folder, recordings, files);

        constexpr int keys = 100;
        report ("export dialog, 16 tracks: one key typed into the name", vl::bench::medianSeconds (5, [&] {
                    for (int i = 0; i < keys; ++i)
                    {
                        // Alternating two names means every call sees different text.
                        dialog.nameEditor.setText (i % 2 == 0 ? "_v" : "_vl", false);
                        // nameChanged is called directly because setText with false sends no
                        // change message.
                        dialog.nameChanged();
                    }
                }) / keys);
    }

    // Clears the default before `look` goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
