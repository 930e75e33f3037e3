/*
 * Formats a playhead position, or the time left to the end, as a clock text split into a large
 * main part and a small fraction, and draws it in fixed-width cells so the digits do not shift as
 * they change. TimeDisplay stores position and length in whole hundredths, with -1 as the length
 * when it is unknown. setTime works out the changed area before storing the new values, so that
 * only the cells whose characters differ are repainted. A click toggles between elapsed time and
 * time left and reports the new mode through onModeChanged. The two FixedDigits are built on first
 * use and dropped when the look and feel changes.
 */
#include "ui/TimeDisplay.h"

#include "ui/PanelKit.h"
#include "ui/Palette.h"

#include <cmath>

namespace vl::ui
{
namespace
{
constexpr float bigHeight = 21.0f;
constexpr float smallHeight = 15.0f;
constexpr float narrowCell = 0.55f; // ":" and "." of a cell

// Seconds beyond which the readout stops counting: some 31 years, far inside int64 hundredths.
constexpr double longestSeconds = 1.0e9;

float arrangedWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The width comes from the arranged glyphs' bounding box, with trailing whitespace included,
    // so a space gets a width too.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::String twoDigits (int64_t value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

juce::String formatClock (int64_t hundredths)
{
    // Negative input reads as zero, giving "0:00.00".
    const int64_t h = std::max<int64_t> (hundredths, 0);
    // For example, 372345 hundredths give 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and
    // 45, which reads "1:02:03.45".
    const int64_t hours = h / 360000, minutes = (h / 6000) % 60, seconds = (h / 100) % 60;

    juce::String text;
    // Hours appear only when there are some, and minutes are zero-padded only after them, so 20345
    // hundredths read "3:23.45".
    if (hours > 0)
        text << juce::String (hours) << ":" << twoDigits (minutes) << ":";
    else
        text << juce::String (minutes) << ":";
    text << twoDigits (seconds) << "." << twoDigits (h % 100);
    return text;
}

int64_t clockHundredths (double seconds)
{
    // NaN, infinities, zero and negative times all read as 0.
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;
    // The small lift keeps a time such as 1.15 s (114.99999... hundredths in binary) from reading
    // one hundredth short.
    return (int64_t) std::floor (std::min (seconds, longestSeconds) * 100.0 + 1.0e-6);
}

ClockText clockText (int64_t positionHundredths, int64_t lengthHundredths, bool showTimeLeft)
{
    // A negative length means no length is known, so a placeholder is shown instead of a time.
    if (lengthHundredths < 0)
        return { "-:--", ".--" };

    // Time left stops at zero once the playhead passes the end. For example, a length of 1000 and
    // a position of 250 give 750, which becomes "-0:07" and ".50".
    const auto value = showTimeLeft ? std::max<int64_t> (0, lengthHundredths - positionHundredths) : positionHundredths;
    const auto text = formatClock (value);
    // The fraction keeps its dot, so it is drawn in the small digits along with the hundredths.
    const int dot = text.lastIndexOfChar ('.');
    return { (showTimeLeft ? "-" : "") + text.substring (0, dot), text.substring (dot) };
}

juce::String timeDisplayTooltip (bool showTimeLeft)
{
    return showTimeLeft ? "Time left to the end, from the playhead. Click to show where the playhead is."
                        : "Where the playhead is (minutes:seconds.hundredths). Click to show the time left instead.";
}

//==============================================================================
FixedDigits::FixedDigits (const juce::Font& fontToUse) : font (fontToUse)
{
    zeroWidth = arrangedWidth (font, "0");
    // Widths for codes below 128 are measured once here; control characters get zero width.
    for (int c = 0; c < (int) asciiGlyphWidths.size(); ++c)
        asciiGlyphWidths[(size_t) c] =
            c < 32 ? 0.0f : arrangedWidth (font, juce::String::charToString ((juce::juce_wchar) c));
}

float FixedDigits::cellWidth (juce::juce_wchar c) const
{
    // Every character except ':' and '.' takes the width of a '0', so a proportional font still
    // lines its digits up in columns.
    return c == ':' || c == '.' ? narrowCell * zeroWidth : zeroWidth;
}

float FixedDigits::glyphWidth (juce::juce_wchar c) const
{
    if (c >= 0 && c < (juce::juce_wchar) asciiGlyphWidths.size())
        return asciiGlyphWidths[(size_t) c];
    // Characters outside ASCII are measured again on each call.
    return arrangedWidth (font, juce::String::charToString (c));
}

float FixedDigits::width (const juce::String& text) const
{
    float total = 0.0f;
    for (auto c : text)
        total += cellWidth (c);
    return total;
}

float FixedDigits::draw (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<int> area,
                         juce::Justification justification, float baselineY) const
{
    const float total = width (text);
    // Right justification puts the text's total width against the area's right edge; any other
    // justification starts at the left edge.
    float x =
        justification.testFlags (juce::Justification::right) ? (float) area.getRight() - total : (float) area.getX();
    g.setFont (font);
    g.setColour (colour);
    const int baseline = juce::roundToInt (baselineY);
    for (auto c : text)
    {
        const float w = cellWidth (c);
        // Each glyph is centred in its cell, so a narrow '1' sits in the middle of a full digit
        // cell.
        g.drawSingleLineText (juce::String::charToString (c), juce::roundToInt (x + (w - glyphWidth (c)) / 2.0f),
                              baseline, juce::Justification::left);
        x += w;
    }
    return total;
}

float fixedDigitsWidth (const juce::Font& font, const juce::String& text)
{
    // Each call builds a new FixedDigits and measures all the ASCII glyphs again.
    return FixedDigits (font).width (text);
}

float drawFixedDigits (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                       juce::Rectangle<int> area, juce::Justification justification, float baselineY)
{
    return FixedDigits (font).draw (g, text, colour, area, justification, baselineY);
}

//==============================================================================
TimeDisplay::TimeDisplay()
{
    setOpaque (true);
    setTooltip (timeDisplayTooltip (false));
}

TimeDisplay::~TimeDisplay() = default;

void TimeDisplay::setTime (double positionSeconds, double lengthSeconds, bool isPlaying)
{
    const auto position = clockHundredths (positionSeconds);
    // A NaN, infinite or negative length becomes -1, the unknown length.
    const auto length = std::isfinite (lengthSeconds) && lengthSeconds >= 0.0 ? clockHundredths (lengthSeconds) : -1;
    if (position == positionHundredths && length == lengthHundredths && isPlaying == playing)
        return;

    // This has to run before the fields are overwritten, because it compares the new values
    // against the stored ones.
    const auto changed = areaChangedBy (position, length, isPlaying);
    positionHundredths = position;
    lengthHundredths = length;
    playing = isPlaying;
    if (! changed.isEmpty())
        repaint (changed);
}

juce::Rectangle<int> TimeDisplay::areaChangedBy (int64_t position, int64_t length, bool isPlaying)
{
    if (position == positionHundredths && length == lengthHundredths && isPlaying == playing)
        return {};

    // The colours or the hover background change everywhere.
    if (isPlaying != playing || (length < 0) != (lengthHundredths < 0))
        return getLocalBounds();

    const auto before = clockText (positionHundredths, lengthHundredths, showTimeLeft);
    const auto after = clockText (position, length, showTimeLeft);
    if (before == after)
        return {};

    const auto& big = bigDigits();
    const auto& small = smallDigits();
    const auto sameCells = [] (const FixedDigits& digits, const juce::String& a, const juce::String& b)
    {
        if (a.length() != b.length())
            return false;
        for (int i = 0; i < a.length(); ++i)
            if (digits.cellWidth (a[i]) != digits.cellWidth (b[i]))
                return false;
        return true;
    };
    // A change in the cell pattern, such as "9:59" becoming "10:00", moves every cell, so the
    // whole display is repainted.
    if (! sameCells (big, before.main, after.main) || ! sameCells (small, before.fraction, after.fraction))
        return getLocalBounds();

    // Same cells in the same places: only the characters that differ are drawn anew. Glyphs are
    // centred in their cells and may reach a pixel or two beyond them.
    const auto layout = layOut (after.main, after.fraction, textArea());
    juce::Rectangle<int> changed;
    const auto addChanged = [&] (const FixedDigits& digits, const juce::String& a, const juce::String& b, float right)
    {
        // The start matches FixedDigits::draw with right justification: the right edge minus the
        // text's width.
        float x = right - digits.width (b);
        for (int i = 0; i < b.length(); ++i)
        {
            const float w = digits.cellWidth (b[i]);
            if (a[i] != b[i])
            {
                // The 2 px margin on each side covers glyphs that spill past their cell; the strip
                // runs the full height.
                const int left = (int) std::floor (x) - 2;
                const juce::Rectangle<int> cell (left, 0, (int) std::ceil (x + w) + 2 - left, getHeight());
                changed = changed.isEmpty() ? cell : changed.getUnion (cell);
            }
            x += w;
        }
    };
    addChanged (big, before.main, after.main, layout.mainRight);
    addChanged (small, before.fraction, after.fraction, layout.fractionRight);
    return changed.getIntersection (getLocalBounds());
}

void TimeDisplay::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void TimeDisplay::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void TimeDisplay::mouseUp (const juce::MouseEvent& e)
{
    // Drags are ignored, and so are clicks when no length is known, since there is then no time
    // left to show.
    if (e.mouseWasDraggedSinceMouseDown() || lengthHundredths < 0)
        return;

    showTimeLeft = ! showTimeLeft;
    setTooltip (timeDisplayTooltip (showTimeLeft));
    repaint();
    if (onModeChanged)
        onModeChanged (showTimeLeft);
}

void TimeDisplay::lookAndFeelChanged()
{
    // Reset so bigDigits and smallDigits rebuild them on their next use.
    big.reset();
    small.reset();
}

void TimeDisplay::paint (juce::Graphics& g)
{
    // The hover shade appears only when a click would do something, which is what mouseUp checks.
    g.fillAll (mouseOver && lengthHundredths >= 0 ? palette::faceOver : palette::face);
    const auto text = clockText (positionHundredths, lengthHundredths, showTimeLeft);
    layoutTime (g, text.main, text.fraction, textArea(), lengthHundredths >= 0 && playing);
}

const FixedDigits& TimeDisplay::bigDigits()
{
    if (! big)
        big.emplace (juce::Font (bigHeight));
    return *big;
}

const FixedDigits& TimeDisplay::smallDigits()
{
    if (! small)
        small.emplace (juce::Font (smallHeight));
    return *small;
}

juce::Rectangle<int> TimeDisplay::textArea() const
{
    // The text area is inset 10 px at each side and never has a negative width.
    return { 10, 0, std::max (0, getWidth() - 20), std::max (0, getHeight()) };
}

TimeDisplay::Layout TimeDisplay::layOut (const juce::String& main, const juce::String& fraction,
                                         juce::Rectangle<int> area)
{
    const float fractionWidth = smallDigits().width (fraction);
    // The box is the text's width plus 1 px, capped at the area's width and centred horizontally
    // in it.
    const int total = juce::roundToInt (bigDigits().width (main) + fractionWidth) + 1;
    const int boxWidth = std::min (total, area.getWidth());
    const juce::Rectangle<int> box (area.getX() + (area.getWidth() - boxWidth) / 2, area.getY(), boxWidth,
                                    area.getHeight());
    // The main text ends where the fraction begins, one pixel before the fraction's rounded width.
    const int mainWidth = std::max (0, boxWidth - (juce::roundToInt (fractionWidth) + 1));
    return { box, (float) box.getRight(), (float) (box.getX() + mainWidth) };
}

void TimeDisplay::layoutTime (juce::Graphics& g, const juce::String& main, const juce::String& fraction,
                              juce::Rectangle<int> area, bool isPlaying)
{
    const auto& big = bigDigits();
    const auto& small = smallDigits();
    // The baseline is the vertical centre plus half the large font's ascent, raised by 0.35 of its
    // descent.
    const float baseline = (float) (area.getY() + area.getHeight() / 2) + big.getFont().getAscent() / 2.0f -
                           0.35f * big.getFont().getDescent();

    const auto layout = layOut (main, fraction, area);
    // The fraction is drawn first because its width sets where the main text ends. Playing uses
    // light grey and the accent colour, otherwise dim and the text colour.
    const float fractionWidth = small.draw (g, fraction, isPlaying ? lightGrey : palette::dim, layout.box,
                                            juce::Justification::right, baseline);
    const auto mainBox =
        layout.box.withWidth (std::max (0, layout.box.getWidth() - (juce::roundToInt (fractionWidth) + 1)));
    big.draw (g, main, isPlaying ? palette::accent : palette::text, mainBox, juce::Justification::right, baseline);
}

} // namespace vl::ui
