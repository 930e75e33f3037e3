#pragma once

#include "ui/PowerSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vl::ui
{

/** The paragraph under the Warp switch: how to warp while warping is on, what it is for while off. */
juce::String warpNote (bool warpOn);

/** The paragraph under the tempo row: where bar 1 is while the tempo is on, what it does while off. */
juce::String tempoNote (bool tempoOn, const juce::String& barOneText);

/** The selected clips and their markers ("1 clip, 1 marker."), or how to select; with a selection
    and the grid off, a reminder that Words to Grid needs it. */
juce::String selectedClipsNote (int selectedClips, int selectedMarkers, bool gridOn);

/** "0 markers in the show", "1 marker in the show", ... */
juce::String markersInShowNote (int markersInShow);

/** The Warp tool's panel: the warp and tempo switches, the tempo, and the warp-marker commands for
    the selected clips and the whole show, with help that follows the state. It holds no session
    data: the owner describes the situation with setState and acts on the callbacks. Message thread
    only. */
class WarpPanel : public juce::Component
{
public:
    /** What the owner tells the panel. */
    struct State
    {
        bool enabled = false; // the session has tracks
        bool warpOn = false;
        bool tempoOn = false;
        bool gridOn = false;
        double bpm = 120.0;
        juce::String barOneText; // where bar 1 is, as time text
        int selectedClips = 0;   // selected clips not left out
        int selectedMarkers = 0; // warp markers in those
        int markersInShow = 0;   // warp markers in every clip not left out
    };

    WarpPanel();
    ~WarpPanel() override;

    /** Mirrors the state: enables the controls, sets the switches and (unless it is being dragged)
        the tempo, and repaints. */
    void setState (const State& newState);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (bool on)> onWarpToggled;
    std::function<void (bool on)> onTempoToggled;
    std::function<void (double bpm, bool final)> onBpmChanged; // final false while dragged
    std::function<void()> onBarOneAtPlayhead;
    std::function<void()> onMarkersAtWords;
    std::function<void()> onWordsToGrid;
    std::function<void()> onRemoveMarkers;
    std::function<void()> onRemoveAllWarping;

    State state;
    juce::Label header;
    juce::Label tempoLabel;
    PowerSwitch warpSwitch{ "Warp" };
    PowerSwitch tempoSwitch{ "Tempo" };
    juce::Slider bpmSlider;
    juce::TextButton barOneButton{ "Bar 1 at Playhead" };
    juce::TextButton markersAtWordsButton{ "Markers at Words" };
    juce::TextButton wordsToGridButton{ "Words to Grid" };
    juce::TextButton removeMarkersButton{ "Remove Markers" };
    juce::TextButton removeAllButton{ "Remove All Warping" };

    // Where paint draws its texts; set by resized.
    juce::Rectangle<int> warpNoteArea, tempoTitleArea, tempoNoteArea, clipsTitleArea, clipsNoteArea, showNoteArea;

private:
    /** The button calls the callback member that is set when it is clicked. */
    void addActionButton (juce::TextButton& button, const juce::String& tooltip,
                          std::function<void()> WarpPanel::*callback);

    /** The switch reports its state after each click to the callback member that is set then. */
    void addSwitch (PowerSwitch& powerSwitch, const juce::String& tooltip,
                    std::function<void (bool)> WarpPanel::*callback);

    /** A mouse button is down on the tempo field: its value belongs to the user. */
    bool bpmHeld() const;

    void drawNote (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text) const;
    void drawSection (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarpPanel)
};

} // namespace vl::ui
