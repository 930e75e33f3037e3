#pragma once

#include "ui/HiddenDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vl::ui
{

/** The gain under the fader: one decimal and " dB" ("-6.5 dB", "0.0 dB"); NaN reads as 0 and
    infinities as the fader's ends. */
juce::String formatClipGain (float gainDb);

/** A pitch field's number: a plain integer, with a minus sign and no plus sign. */
juce::String formatPitchField (int value);

/** The clip menu's "Gain and Pitch" item, 104 x 346 px: a gain fader from +24 down to -70 dB on a
    fixed scale, and the pitch as a dial with a semitones field (-24..24) and a cents field
    (-50..50). Every control is dragged vertically (Shift: finer) and answers the mouse wheel and a
    double-click (back to zero); the pointer hides while the pitch is dragged and comes back where it
    was pressed. Clicks inside neither trigger the menu item nor close the menu. Message thread only. */
class ClipStrip : public juce::PopupMenu::CustomComponent
{
public:
    /** Zones under the pointer; each control's rectangle includes its left and top edges. */
    enum Zone
    {
        none = 0,
        fader = 1,
        dial = 2,
        semitonesField = 3,
        centsField = 4
    };

    /** A gain outside -70..24 dB is shown as it is (NaN as 0, infinities at the ends); the pitch is
        split into semitones and cents as setPitchCents does. */
    ClipStrip (float gainDb, int pitchCents);
    ~ClipStrip() override;

    void getIdealSize (int& idealWidth, int& idealHeight) override;

    /** Splits a pitch into semitones (rounded, -24..24) and cents (the rest, -50..50); no callback,
        no repaint. */
    void setPitchCents (int totalCents);

    /** setPitchCents, then onPitchChanged with the new total when it differs from the old one. */
    void changePitch (int totalCents);

    int pitchCents() const { return semitones * 100 + cents; }

    int hitZone (juce::Point<int> point) const;

    /** A zone's rectangle in component pixels; empty for none. */
    juce::Rectangle<int> zoneArea (int zone) const;

    /** The fader position of a gain: 0 at +24 dB (top), 0.35 at 0 dB, 1 at -70 dB (bottom). */
    static float gainToPosition (float gainDb);

    /** The inverse of gainToPosition, for a position clamped to 0..1. */
    static float positionToGain (float position);

    /** A made-up vertical left-button drag for scripts: control 0 the fader, 1 the dial, 2 the
        semitones field, 3 the cents field; pixels downward (negative: upward), in four steps, then
        the release. Callbacks follow as for a real drag. */
    void simulateDrag (int control, int pixels, bool shift);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** A new gain: final false while the fader is dragged; true on release (also when unchanged),
        on a double-click and on every wheel step. */
    std::function<void (float gainDb, bool final)> onGainChanged;

    /** A new pitch in cents (semitones x 100 + cents), only when the total changed. */
    std::function<void (int cents)> onPitchChanged;

    float gainDb;              // shown; steps of 0.1 dB once changed here
    float dragPosition = 0.0f; // fader position during a fader drag, 0..1
    float lastY = 0.0f;        // pointer y at the press or the previous drag event
    float dragPixels = 0.0f;   // upward travel of a pitch drag, Shift-scaled
    int semitones = 0;         // -24..24
    int cents = 0;             // -50..50
    int pitchAtDown = 0;       // the total at the press of a pitch drag
    int dragZone = none;
    int hoverZone = none;
    HiddenDrag hiddenDrag;

private:
    juce::Point<float> dragStart (int zone) const;
    void reportGain (bool final);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipStrip)
};

} // namespace vl::ui
