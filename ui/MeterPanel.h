#pragma once

#include "audio/LoudnessReadings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace vl::ui
{

/** True for a loudness reading that holds a value: above -99 and finite. */
bool hasLoudness (float lufs);

/** One decimal and " LUFS", or "-" when there is no value. */
juce::String formatLufs (float lufs);

/** One decimal and " dBTP", or "-" when there is no value (-99 or less, NaN, infinite). */
juce::String formatDbtp (float dbtp);

/** One decimal and " LU"; "-" for NaN and infinities. */
juce::String formatLoudnessRange (float lu);

/** How far the target is from the integrated loudness: "on it" within 0.05 LU, else the target
    minus the measured value in dB with its sign ("+2.0 dB" for -18 against -16); "-" without a
    value. */
juce::String formatToTarget (float integratedLufs, int targetLufs);

/** Integrated loudness against the target: green within 1 LU, else amber; text colour without a
    value. Also the colour of "To the target". */
juce::Colour loudnessVerdictColour (float integratedLufs, int targetLufs);

/** Red above -1 dBTP, else the text colour. */
juce::Colour truePeakColour (float dbtp);

/** A held peak's mark (linear): red from 0.891 (about -1 dBFS), else light grey. */
juce::Colour peakMarkColour (float peak);

/** One reading as a cell shows it. */
struct MeterReading
{
    juce::String label, value;
    juce::Colour colour;
    bool operator== (const MeterReading&) const = default;
};

/** The PLAYING readings in the order of their cells: short-term, momentary, integrated (coloured
    against the target), true peak, and LRA ("-" until there is an integrated loudness). */
std::array<MeterReading, 5> playingReadings (const LoudnessReadings& readings, int targetLufs);

/** The targets the meter offers, in menu order; each menu item's id is the target + 100. */
struct MeterTarget
{
    int lufs;
    const char* text;
};
const std::vector<MeterTarget>& meterTargets();

/** The Meter tool's panel: levels and live loudness of what plays ("PLAYING"), and the loudness of
    the whole timed mix ("WHOLE SHOW") against a chosen target. It measures nothing: its owner writes
    the readings and repaints, or hands them to setPlaying, which repaints only what changed.
    Message thread only. */
class MeterPanel : public juce::Component
{
public:
    /** The whole show's measurement, as the owner's background job reports it. */
    struct WholeShow
    {
        bool measuring = false;       // a measurement is running
        bool measured = false;        // a result is present
        float integrated = -100.0f;   // LUFS
        float loudnessRange = 0.0f;   // LU
        float maxShortTerm = -100.0f; // LUFS
        float maxMomentary = -100.0f; // LUFS
        float truePeak = -100.0f;     // dBTP
    };

    /** Everything the PLAYING section shows. */
    struct Playing
    {
        LoudnessReadings readings;
        float levelL = 0.0f, levelR = 0.0f; // linear, 1 = full scale
        float peakL = 0.0f, peakR = 0.0f;   // held peaks, linear
    };

    MeterPanel();
    ~MeterPanel() override;

    void setWholeShow (const WholeShow& measurement);

    /** Stores the playing readings and levels and repaints the cells and bars that changed. */
    void setPlaying (const Playing& playing);
    Playing getPlaying() const;

    /** What setPlaying with these values would repaint. */
    juce::RectangleList<int> areasChangedBy (const Playing& playing) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    std::function<void()> onReset;
    std::function<void (int targetLufs)> onTargetChanged;

    juce::Label header;
    juce::TextButton resetButton;
    juce::ComboBox targetBox;

    int target = -16;           // LUFS
    float momentary = -100.0f;  // LUFS
    float shortTerm = -100.0f;  // LUFS
    float integrated = -100.0f; // LUFS
    float truePeak = -100.0f;   // dBTP
    float loudnessRange = 0.0f; // LU
    float levelL = 0.0f, levelR = 0.0f;
    float peakL = 0.0f, peakR = 0.0f;
    WholeShow wholeShow;

private:
    // Where paint puts things, for the current size.
    struct Layout
    {
        juce::Rectangle<int> playingHeader, bars, wholeHeader, wholeArea;
        float barsTop = 0.0f, barsHeight = 0.0f; // the scale's 0 dB and its length
        juce::Rectangle<int> cells[5];           // short-term, momentary, integrated, true peak, LRA
    };

    Layout layOut() const;
    void drawSectionHeader (juce::Graphics&, juce::Rectangle<int> row, const juce::String& title,
                            const juce::String& subtitle);
    void drawReading (juce::Graphics&, juce::Rectangle<int> cell, const juce::String& label, const juce::String& value,
                      juce::Colour colour) const;
    void drawBars (juce::Graphics&, const Layout&) const;
    void drawWholeShow (juce::Graphics&, juce::Rectangle<int> area) const;

    // The section titles' widths plus their gap, measured on first use (the values' glyph layouts
    // are cached by the framework's text drawing).
    std::map<juce::String, int> titleWidths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
};

/** The WHOLE SHOW readings in the order of their cells, three a row: integrated, true peak, LRA,
    max short-term, max momentary, and "To the target" while there is an integrated loudness. Empty
    while nothing was measured. */
std::vector<MeterReading> wholeShowReadings (const MeterPanel::WholeShow& show, int targetLufs);

/** The line in the WHOLE SHOW section: "Measuring..." or "Nothing to measure yet." without a
    result, "(measuring the change...)" while a result is being measured again, else empty. */
juce::String wholeShowNote (const MeterPanel::WholeShow& show);

} // namespace vl::ui
