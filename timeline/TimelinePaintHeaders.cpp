// The track headers left of the lanes: the level meter, and with the track info shown the name,
// the sync and rule lines, and the volume, mute, solo, arm and pan controls.
#include "TimelineView.h"

#include "timeline/TimelinePaintKit.h"
#include "timeline/TimelineTexts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace palette = ui::palette;
using namespace paintkit;

namespace
{
// 0.001 is -60 dB, the floor that meterDbToY clamps to, so a level at this threshold would sit on
// the lane's bottom row anyway.
constexpr float signalLevel = 0.001f;  // quieter than this a meter shows nothing
constexpr float nearClipping = 0.891f;  // -1 dB
constexpr float controlFontHeight = 11.0f;
} // namespace

float TimelineView::meterDbToY (float level, juce::Rectangle<int> lane)
{
    // Converts the level to dB, clamped to [-60, 0], and maps it linearly from the lane's bottom
    // row (-60 dB) to its top row (0 dB). Zero, negative and sub-floor levels land on the bottom,
    // and levels above 1 land on the top. Example: lane y 100, height 101, so bottom is 200; level
    // 0.5 gives about -6.02 dB, fraction about 0.8997, and y about 110.
    const float db = level > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (level)) : -60.0f;
    const auto bottom = (float) (lane.getY() + lane.getHeight() - 1);
    return bottom - std::clamp ((db + 60.0f) / 60.0f, 0.0f, 1.0f) * (float) (lane.getHeight() - 1);
}

void TimelineView::paintTrackHeader (juce::Graphics& g, int track, juce::Rectangle<int> header)
{
    // A header outside the area being repainted costs nothing.
    if (! g.clipRegionIntersects (header))
        return;

    // The meter takes its vertical extent from the lane, not the header, so it lines up with the
    // lane's rows.
    const auto lane = laneBounds (track);
    const auto colour = trackColour (track);
    g.setColour (palette::bg);
    g.fillRect (header);
    if (track == currentTrack)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x12));
        g.fillRect (header);
    }

    // The meter: a plain swatch of the track's colour while the track is silent.
    const float level = (size_t) track < meterLevels.size() ? meterLevels[(size_t) track] : 0.0f;
    const float peak = (size_t) track < meterPeaks.size() ? meterPeaks[(size_t) track] : 0.0f;
    const auto meterX = (float) header.getX();
    const auto bottom = (float) (lane.getY() + lane.getHeight() - 1);
    // The swatch is dimmed to alpha 0x47 once there is a peak, so the level bars drawn next stand
    // out over it. Its height leaves out the lane's last row.
    g.setColour (peak > signalLevel ? colour.withAlpha ((juce::uint8) 0x47) : colour);
    g.fillRect (juce::Rectangle<float> (meterX, (float) lane.getY(), 5.0f, (float) (lane.getHeight() - 1)));
    // The level bar has up to three bands. The track colour runs up to the -6 dB line (level 0.5),
    // orange runs from there to -1 dB, and red runs above -1 dB. Because y grows downwards, u < y6
    // means the level is louder than 0.5.
    if (level > signalLevel)
    {
        const float u = meterDbToY (level, lane);
        const float y6 = meterDbToY (0.5f, lane), y1 = meterDbToY (nearClipping, lane);
        const float greenTop = std::max (y6, u);
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (meterX, greenTop, 5.0f, bottom - greenTop));
        if (u < y6)
        {
            const float orangeTop = std::max (y1, u);
            g.setColour (palette::orange);
            g.fillRect (juce::Rectangle<float> (meterX, orangeTop, 5.0f, y6 - orangeTop));
        }
        if (u < y1)
        {
            g.setColour (palette::red);
            g.fillRect (juce::Rectangle<float> (meterX, u, 5.0f, y1 - u));
        }
    }
    if (peak > signalLevel)
    {
        // The peak tick is 1.5 px tall just above the peak's row, and it turns red at or above -1
        // dB.
        g.setColour (peak >= nearClipping ? palette::red : palette::text);
        g.fillRect (juce::Rectangle<float> (meterX, meterDbToY (peak, lane) - 1.0f, 5.0f, 1.5f));
    }

    // At any other header width only the meter shows.
    if (headerWidth != infoShownWidth)
        return;

    // The text column.
    const auto& t = session->tracks[(size_t) track];
    // The text starts 12 px in, clear of the 5 px meter, and leaves a 14 px margin on the right.
    // room is the header height less 6 px above and 6 px below.
    const int x = header.getX() + 12, textWidth = std::max (0, header.getWidth() - 26);
    int y = header.getY() + 6, room = std::max (0, header.getHeight() - 12);

    // The name takes up to 20 px; a track without audio draws an empty name.
    const int nameHeight = std::min (20, room);
    g.setColour (palette::text);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (t.audio != nullptr ? t.audio->name : juce::String(), x, y, textWidth, nameHeight,
                juce::Justification::centredLeft, true);
    y += nameHeight;
    room -= nameHeight;

    g.setFont (juce::Font (11.5f));
    bool first = true;
    for (const auto& line : trackHeaderLines (*session, track))
    {
        // Each line is 16 px tall. The first line needs more than 15 px of room, and every later
        // line needs more than 29. Example: with 40 px left, the first line draws and leaves 24,
        // and the second stops the loop because 24 <= 29.
        if (room <= (first ? 15 : 29))
            break;
        first = false;
        switch (line.kind)
        {
            case HeaderLineKind::plain: g.setColour (palette::dim); break;
            case HeaderLineKind::warning: g.setColour (palette::orange); break;
            // Bleed lines take the colour bleedSourceColour gives for timeline position 0.
            case HeaderLineKind::bleed: g.setColour (bleedSourceColour (track, 0)); break;
        }
        g.drawText (line.text, x, y, textWidth, 16, juce::Justification::centredLeft, true);
        y += 16;
        room -= 16;
    }

    if (header.getHeight() <= 55)
        return;

    // The controls, along the lane's bottom.
    const int b = lane.getY() + lane.getHeight();
    // Lanes taller than 95 px get a volume bar that tops out at +6 dB.
    if (lane.getHeight() > 95)
        paintVolumeBar (g, volumeSliderBounds (track), t.gain, 6.0f, colour);
    paintHeaderButton (g, muteButtonBounds (track), "M", t.muted, palette::amber);
    paintHeaderButton (g, soloButtonBounds (track), "S", t.solo, soloBlue);

    g.setColour (t.armed ? palette::red : palette::face);
    g.fillRect (armButtonBounds (track));
    // The arm dot is placed at fixed coordinates from the lane's bottom b, not from
    // armButtonBounds, so the two must be moved together.
    const juce::Rectangle<float> dot (70.5f, (float) (b - 26) + 4.5f, 9.0f, 9.0f);
    if (t.armed)
    {
        g.setColour (darkLabel);
        g.fillEllipse (dot);
    }
    else
    {
        g.setColour (secondaryText);
        g.drawEllipse (dot, 1.3f);
    }

    const auto pan = panSliderBounds (track);
    const int m = pan.getWidth();
    g.setColour (palette::face);
    g.fillRect (pan);
    const int centre = m / 2 + pan.getX();
    // A pan within 0.001 of centre draws no fill, only the centre tick and the text.
    if (std::abs (t.pan) > 0.001f)
    {
        // A pan in [-1, 1] reaches up to m/2 - 1 px either side of centre. Example: m 60 and pan
        // 0.5 give q = centre + 14.5, so the fill runs 14.5 px to the right; pan -1 reaches centre
        // - 29.
        const float q = t.pan * (float) (m / 2 - 1) + (float) centre;
        g.setColour (colour.withAlpha ((juce::uint8) 0xbf));
        g.fillRect (juce::Rectangle<float> (std::min (q, (float) centre), (float) pan.getY() + 1,
                                            std::abs (q - (float) centre), 16.0f));
    }
    g.setColour (palette::outline.withAlpha ((juce::uint8) 0x99));
    g.fillRect (juce::Rectangle<float> ((float) centre - 0.5f, (float) pan.getY() + 2, 1.0f, 3.0f));
    g.setColour (palette::text);
    g.setFont (juce::Font (controlFontHeight, juce::Font::bold));
    g.drawText (panText (t.pan), pan, juce::Justification::centred, true);
}

void TimelineView::paintHeaderButton (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, bool on,
                                      juce::Colour onColour)
{
    // A lit button is filled with onColour and labelled dark; an unlit one uses the face colour
    // and secondary text.
    g.setColour (on ? onColour : palette::face);
    g.fillRect (bounds);
    g.setColour (on ? darkLabel : secondaryText);
    g.setFont (juce::Font (controlFontHeight, juce::Font::bold));
    g.drawText (text, bounds, juce::Justification::centred, true);
}

void TimelineView::paintVolumeBar (juce::Graphics& g, juce::Rectangle<int> bounds, float gainDb, float maxDb,
                                   juce::Colour colour)
{
    const auto v = bounds.toFloat();
    g.setColour (palette::face);
    g.fillRect (bounds);
    // Gains at or below -59.9 dB draw no fill. Otherwise the fill fraction maps -60 dB to 0 and
    // maxDb to 1 across the width inside a 1 px inset. Example: maxDb 6 and gain 0 give 60/66,
    // about 0.909.
    if (gainDb > -59.9f)
    {
        const float f = std::clamp ((gainDb + 60.0f) / (maxDb + 60.0f), 0.0f, 1.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0x8c));
        g.fillRect (juce::Rectangle<float> (v.getX() + 1, v.getY() + 1, (v.getWidth() - 2) * f, v.getHeight() - 2));
    }
    // A tick marks 0 dB, at fraction 60 / (maxDb + 60) of the inner width, and only when maxDb > 0
    // places it inside the bar. Example: width 100 and maxDb 6 put it at about x + 89.6.
    if (maxDb > 0.0f)
    {
        g.setColour (palette::outline.withAlpha ((juce::uint8) 0xcc));
        const float x = v.getX() + 1 + (v.getWidth() - 2) * 60.0f / (maxDb + 60.0f) - 0.5f;
        g.fillRect (juce::Rectangle<float> (x, v.getY() + 2, 1.0f, 3.0f));
    }
    g.setColour (palette::text);
    g.setFont (juce::Font (controlFontHeight, juce::Font::bold));
    g.drawText (trackGainText (gainDb), bounds, juce::Justification::centred, true);
}

} // namespace vl
