/*
 * Tests the Warp panel: its note texts, which controls a State enables, and how switches, buttons
 * and the tempo slider report through the panel's callbacks. The fixture builds a visible 480 by
 * 460 panel, and the layout numbers below are worked from that size. A user click or drag reports
 * through the callback. A setState call from the owner moves switches and the slider without
 * reporting, and is ignored for the slider's value while a drag is under way. sliderEvent makes
 * mouse events by hand, so a drag can be driven straight into the slider's handlers.
 */
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/SyntheticMouse.h"
#include "ui/WarpPanel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace mouse = vl::test::mouse;
using vl::ui::WarpPanel;

TEST (WarpNotes, Texts)
{
    EXPECT_TRUE (vl::ui::warpNote (true).startsWith ("Double-click the strip under a clip's bar"));
    EXPECT_EQ (vl::ui::warpNote (false), "Off: every clip plays as recorded. Switch it on to move words inside a "
                                         "clip, to tidy the speech or fit it to music.");
    EXPECT_EQ (vl::ui::tempoNote (true, "0:02.5"),
               "Bar 1 at 0:02.5. The grid and the ruler are in bars and beats: right-click the ruler for the grid.");
    EXPECT_EQ (vl::ui::tempoNote (false, "0:02.5"),
               "Off: plain time (milliseconds). On: bars and beats, for words on the beat.");

    // The grid sentence is appended, with its leading blank, only when clips are selected and the
    // grid is off.
    const juce::String needsGrid = " Words to Grid needs the grid on (Ctrl+4).";
    const juce::String none = "None selected: click a clip's bar (Shift-click for more).";
    const struct
    {
        int clips, markers;
        bool grid;
        juce::String note;
    } cases[] = {
        { 1, 1, true, "1 clip, 1 marker." },
        { 2, 0, false, "2 clips, 0 markers." + needsGrid },
        { 1, 7, false, "1 clip, 7 markers." + needsGrid },
        { 0, 0, false, none },
        { 0, 0, true, none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vl::ui::selectedClipsNote (c.clips, c.markers, c.grid), c.note) << c.clips << " " << c.markers;

    EXPECT_EQ (vl::ui::markersInShowNote (0), "0 markers in the show");
    // Only a count of exactly 1 takes the singular.
    EXPECT_EQ (vl::ui::markersInShowNote (1), "1 marker in the show");
    EXPECT_EQ (vl::ui::markersInShowNote (12), "12 markers in the show");
}

class WarpPanels : public ::testing::Test
{
protected:
    WarpPanels()
    {
        // The layout expectations are derived from this 480 by 460 size.
        panel.setSize (480, 460);
        panel.setVisible (true);
    }

    // A made-up event on the slider for a drag that was pressed at downX.
    juce::MouseEvent sliderEvent (float x, float downX,
                                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto& s = panel.bpmSlider;
        const float y = (float) s.getHeight() / 2.0f;
        const auto now = juce::Time::getCurrentTime();
        // Both the event and its originator are the slider. The press point is (downX, centre),
        // the click count is 1, and the event counts as dragged whenever x differs from downX.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &s, &s, now, { downX, y }, now, 1, x != downX);
    }

    struct Enabled
    {
        // Enable flags of the eight controls, followed by the two switches' toggle states.
        bool warpSwitch, tempoSwitch, bpm, barOne, markersAtWords, wordsToGrid, removeMarkers, removeAll;
        bool warpOn, tempoOn;
        // Defaulted comparison lets whole rows be checked with one EXPECT_EQ.
        bool operator== (const Enabled&) const = default;
    };

    Enabled enabled() const
    {
        return { panel.warpSwitch.isEnabled(),
                 panel.tempoSwitch.isEnabled(),
                 panel.bpmSlider.isEnabled(),
                 panel.barOneButton.isEnabled(),
                 panel.markersAtWordsButton.isEnabled(),
                 panel.wordsToGridButton.isEnabled(),
                 panel.removeMarkersButton.isEnabled(),
                 panel.removeAllButton.isEnabled(),
                 panel.warpSwitch.getToggleState(),
                 panel.tempoSwitch.getToggleState() };
    }

    vl::test::ScopedGui gui;
    WarpPanel panel;
};

TEST_F (WarpPanels, StartsEnabledWithBothSwitchesOff)
{
    EXPECT_EQ (enabled(), (Enabled{ true, true, true, true, true, true, true, true, false, false }));
    // The default tempo is 120, shown with one decimal and the BPM suffix; the text box cannot be
    // typed into.
    EXPECT_DOUBLE_EQ (panel.bpmSlider.getValue(), 120.0);
    EXPECT_EQ (panel.bpmSlider.getTextFromValue (96.5), "96.5 BPM");
    EXPECT_FALSE (panel.bpmSlider.isTextBoxEditable());
}

TEST_F (WarpPanels, EnabledStates)
{
    const auto state = [] (bool enabled, bool warp, bool tempo, bool grid, int clips, int markers, int inShow)
    {
        WarpPanel::State s;
        s.enabled = enabled;
        s.warpOn = warp;
        s.tempoOn = tempo;
        s.gridOn = grid;
        s.selectedClips = clips;
        s.selectedMarkers = markers;
        s.markersInShow = inShow;
        return s;
    };
    const struct
    {
        const char* what;
        WarpPanel::State state;
        Enabled expected;
    } cases[] = {
        { "no tracks, switches held on",
          state (false, true, true, true, 3, 3, 3),
          { false, false, false, false, false, false, false, false, false, false } },
        { "warp off, tempo on",
          state (true, false, true, true, 3, 3, 3),
          { true, true, true, true, false, false, false, false, false, true } },
        { "warp on, nothing selected",
          state (true, true, false, true, 0, 0, 0),
          { true, true, false, false, false, false, false, false, true, false } },
        { "a clip with no markers, grid off",
          state (true, true, false, false, 1, 0, 0),
          { true, true, false, false, true, false, false, false, true, false } },
        { "a clip with markers, grid on",
          state (true, true, true, true, 1, 2, 5),
          { true, true, true, true, true, true, true, true, true, true } },
        { "markers elsewhere only",
          state (true, true, false, false, 0, 0, 5),
          { true, true, false, false, false, false, false, true, true, false } },
    };
    for (const auto& c : cases)
    {
        panel.setState (c.state);
        EXPECT_EQ (enabled(), c.expected) << c.what;
    }
}

TEST_F (WarpPanels, SwitchesReportTheirNewState)
{
    // No callback is set yet, so the toggle must not fail on an empty callback.
    mouse::click (panel.warpSwitch); // no callbacks yet: the switch toggles and nothing fails
    EXPECT_TRUE (panel.warpSwitch.getToggleState());

    std::vector<bool> warp, tempo;
    panel.onWarpToggled = [&] (bool on) { warp.push_back (on); };
    panel.onTempoToggled = [&] (bool on) { tempo.push_back (on); };
    mouse::click (panel.warpSwitch);
    mouse::click (panel.tempoSwitch);
    EXPECT_EQ (warp, (std::vector<bool>{ false }));
    EXPECT_EQ (tempo, (std::vector<bool>{ true }));

    // The owner's answer sets the switches without a report.
    WarpPanel::State s;
    // The chained assignment sets both enabled and warpOn to true, leaving tempoOn false.
    s.enabled = s.warpOn = true;
    panel.setState (s);
    EXPECT_TRUE (panel.warpSwitch.getToggleState());
    EXPECT_FALSE (panel.tempoSwitch.getToggleState());
    // Still one report each: setState moved the switches silently.
    EXPECT_EQ (warp.size(), 1u);
    EXPECT_EQ (tempo.size(), 1u);
}

// Each button calls the callback set when it is clicked, also one set after construction.
TEST_F (WarpPanels, ButtonsCallTheirCallbacks)
{
    std::vector<juce::TextButton*> buttons{ &panel.barOneButton, &panel.markersAtWordsButton, &panel.wordsToGridButton,
                                            &panel.removeMarkersButton, &panel.removeAllButton };
    for (auto* b : buttons)
    {
        // A button that took keyboard focus on a click would break this check.
        EXPECT_FALSE (b->getWantsKeyboardFocus());
        mouse::click (*b);
    }

    juce::StringArray called;
    // Set after the clicks above, so each button must look up its callback when clicked.
    panel.onBarOneAtPlayhead = [&] { called.add ("bar one"); };
    panel.onMarkersAtWords = [&] { called.add ("markers at words"); };
    panel.onWordsToGrid = [&] { called.add ("words to grid"); };
    panel.onRemoveMarkers = [&] { called.add ("remove markers"); };
    panel.onRemoveAllWarping = [&] { called.add ("remove all"); };
    for (auto* b : buttons)
        mouse::click (*b);
    EXPECT_EQ (called,
               juce::StringArray ({ "bar one", "markers at words", "words to grid", "remove markers", "remove all" }));
}

// While the tempo is dragged every step reports final false and the release final true; a state
// arriving meanwhile changes the enabling but not the value under the pointer.
TEST_F (WarpPanels, TempoDrag)
{
    WarpPanel::State s;
    s.enabled = s.tempoOn = true;
    s.bpm = 100.0;
    panel.setState (s);

    std::vector<std::pair<double, bool>> reports;
    panel.onBpmChanged = [&] (double bpm, bool final) { reports.push_back ({ bpm, final }); };

    auto& slider = panel.bpmSlider;
    slider.mouseDown (sliderEvent (20.0f, 20.0f));
    slider.mouseDrag (sliderEvent (45.0f, 20.0f));
    const double dragged = slider.getValue();
    s.bpm = 60.0;
    s.warpOn = true;
    // Arrives mid-drag: the warp switch follows it, but the slider keeps the dragged value.
    panel.setState (s);
    EXPECT_DOUBLE_EQ (slider.getValue(), dragged);
    EXPECT_TRUE (panel.warpSwitch.getToggleState());
    slider.mouseDrag (sliderEvent (70.0f, 20.0f));
    // Empty modifiers: the button is already up at release.
    slider.mouseUp (sliderEvent (70.0f, 20.0f, {}));

    // At least one report each for the two drags and the release.
    ASSERT_GE (reports.size(), 3u);
    for (size_t i = 0; i + 1 < reports.size(); ++i)
        EXPECT_FALSE (reports[i].second) << i;
    EXPECT_TRUE (reports.back().second);
    EXPECT_GT (reports.back().first, 100.0);
    EXPECT_DOUBLE_EQ (reports.back().first, slider.getValue());
    // Exactly one final report, the release's, carrying the slider's final value above the
    // starting 100.
    EXPECT_TRUE (std::count_if (reports.begin(), reports.end(), [] (auto& r) { return r.second; }) == 1);

    // Not dragged, the value follows the state without a report; a tempo that is not a number is
    // left out.
    reports.clear();
    // The drag is over, so the earlier bpm of 60 now reaches the slider, silently.
    panel.setState (s);
    EXPECT_DOUBLE_EQ (slider.getValue(), 60.0);
    s.bpm = std::numeric_limits<double>::quiet_NaN();
    panel.setState (s);
    EXPECT_DOUBLE_EQ (slider.getValue(), 60.0);
    EXPECT_TRUE (reports.empty());
}

TEST_F (WarpPanels, TempoDoubleClickGoesBackTo120)
{
    WarpPanel::State s;
    s.enabled = s.tempoOn = true;
    s.bpm = 87.0;
    panel.setState (s);
    // The value resets to 120 even with no callback to report to.
    panel.bpmSlider.mouseDoubleClick (sliderEvent (30.0f, 30.0f)); // no callback: nothing fails
    EXPECT_DOUBLE_EQ (panel.bpmSlider.getValue(), 120.0);

    std::vector<std::pair<double, bool>> reports;
    panel.onBpmChanged = [&] (double bpm, bool final) { reports.push_back ({ bpm, final }); };
    // Back to 87 first, so the double-click has a change to report, ending in (120, true).
    panel.setState (s);
    panel.bpmSlider.mouseDoubleClick (sliderEvent (30.0f, 30.0f));
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back(), std::make_pair (120.0, true));
}

TEST_F (WarpPanels, Layout)
{
    const struct
    {
        const juce::Component* component;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { &panel.tempoLabel, { 16, 180, 64, 42 } },
        { &panel.tempoSwitch, { 83, 186, 38, 30 } },
        { &panel.bpmSlider, { 134, 186, 140, 30 } },
        { &panel.barOneButton, { 284, 186, 140, 30 } },
        { &panel.markersAtWordsButton, { 16, 358, 144, 30 } },
        { &panel.wordsToGridButton, { 168, 358, 144, 30 } },
        { &panel.removeMarkersButton, { 320, 358, 144, 30 } },
        { &panel.removeAllButton, { 304, 410, 160, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getName();
    EXPECT_EQ (panel.warpNoteArea, juce::Rectangle<int> (16, 54, 448, 80));
    EXPECT_EQ (panel.tempoTitleArea, juce::Rectangle<int> (16, 142, 448, 38));
    EXPECT_EQ (panel.clipsNoteArea, juce::Rectangle<int> (16, 312, 448, 44));
    // The show note takes what the button leaves: 304 - 16 = 288.
    EXPECT_EQ (panel.showNoteArea, juce::Rectangle<int> (16, 408, 288, 34));

    // Narrower than its margins: no negative sizes, the fixed controls keep their size.
    panel.setSize (20, 120);
    for (auto* child : panel.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0) << child->getName();
        EXPECT_GE (child->getHeight(), 0) << child->getName();
    }
    EXPECT_EQ (panel.removeAllButton.getWidth(), 160);
    // The content width 20 - 32 is below zero, so the 160 px button is centred on x 16: 16 - 80 =
    // -64.
    EXPECT_EQ (panel.removeAllButton.getX(), 16 - 80);
}

} // namespace
