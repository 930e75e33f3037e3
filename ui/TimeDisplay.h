#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vl::ui
{

/** h hundredths of a second as minutes:seconds.hundredths, with hours in front from one hour on
    ("0:00.00", "1:01.50", "1:02:05.25"). Negative counts read as 0. */
juce::String formatClock (int64_t hundredths);

/** Seconds as whole hundredths, truncated; 0 for negative, NaN or infinite seconds. */
int64_t clockHundredths (double seconds);

/** The two parts of the readout: main before the last ".", fraction from it on. */
struct ClockText
{
    juce::String main, fraction;
    bool operator== (const ClockText&) const = default;
};

/** What the time display shows: "-:--" and ".--" without a length (lengthHundredths < 0); else the
    position, or with showTimeLeft "-" and the time from the position to the end, never below 0. */
ClockText clockText (int64_t positionHundredths, int64_t lengthHundredths, bool showTimeLeft);

/** The tooltip of the time display in each mode. */
juce::String timeDisplayTooltip (bool showTimeLeft);

/** Widths of a font's characters for text drawn in fixed cells: every character takes the width
    of "0", except ":" and "." which take 0.55 of it; each glyph is centred in its cell. Measuring
    costs a glyph layout per character, so owners that draw often keep one of these. */
class FixedDigits
{
public:
    explicit FixedDigits (const juce::Font& font);

    const juce::Font& getFont() const { return font; }
    float cellWidth (juce::juce_wchar c) const;
    float glyphWidth (juce::juce_wchar c) const;
    float width (const juce::String& text) const;

    /** Draws the text from its right edge (right-justified) or its left edge, the baseline at
        baselineY, in the colour; returns the text's width. */
    float draw (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<int> area,
                juce::Justification justification, float baselineY) const;

private:
    juce::Font font;
    float zeroWidth = 0.0f;
    std::array<float, 128> asciiGlyphWidths{};
};

/** The text's width when every character takes a fixed cell (see FixedDigits). */
float fixedDigitsWidth (const juce::Font& font, const juce::String& text);

/** Draws the text in fixed cells (see FixedDigits) and returns its width. */
float drawFixedDigits (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                       juce::Rectangle<int> area, juce::Justification justification, float baselineY);

/** The transport's time readout: the playhead in minutes, seconds and hundredths, or after a click
    the time left to the end. Digits keep their places as they change, the hundredths are smaller,
    and the readout is drawn in the accent colour while the session plays. Message thread only. */
class TimeDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    TimeDisplay();
    ~TimeDisplay() override;

    /** Called ~60 times a second. A negative, NaN or infinite length shows no length; a negative or
        non-finite position reads as 0. Repaints only the digits that changed, and only when the
        hundredths, the length or the playing flag did. */
    void setTime (double positionSeconds, double lengthSeconds, bool isPlaying);

    /** The part of the component that setTime with these hundredths would repaint; empty when the
        picture would not change. */
    juce::Rectangle<int> areaChangedBy (int64_t position, int64_t length, bool isPlaying);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    /** After every click that switches the mode, with the new showTimeLeft. */
    std::function<void (bool showTimeLeft)> onModeChanged;

    int64_t positionHundredths = -1; // never negative once set
    int64_t lengthHundredths = -2;   // -1: no length; -2 until the first setTime
    bool playing = false;
    bool showTimeLeft = false;

private:
    // Where the two parts end on the right: the fraction at the box's right edge, main before it.
    struct Layout
    {
        juce::Rectangle<int> box;
        float fractionRight = 0.0f, mainRight = 0.0f;
    };

    const FixedDigits& bigDigits();
    const FixedDigits& smallDigits();
    Layout layOut (const juce::String& main, const juce::String& fraction, juce::Rectangle<int> area);
    juce::Rectangle<int> textArea() const;
    void layoutTime (juce::Graphics&, const juce::String& main, const juce::String& fraction, juce::Rectangle<int> area,
                     bool isPlaying);

    bool mouseOver = false;
    std::optional<FixedDigits> big, small; // measured on first use, again when the look changes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeDisplay)
};

} // namespace vl::ui
