/*
 * A popup-menu panel that edits one clip's gain with a vertical fader and its pitch with a dial
 * plus semitone and cent fields. The fixed pixel zones from zoneArea route every mouse event:
 * drags move the fader or pitch by vertical distance, double clicks reset, and wheel steps nudge.
 * paint draws from the same gainDb, semitones and cents. Gain reaches onGainChanged, marked final
 * on release, wheel or reset. Pitch reaches onPitchChanged as total cents, and only when the total
 * differs. simulateDrag replays a press, four drags and a release through the same handlers.
 */
#include "ui/ClipStrip.h"

#include "session/Session.h"
#include "ui/PanelKit.h"
#include "ui/Palette.h"

#include <cmath>

namespace vl::ui
{
namespace
{
constexpr float topGain = 24.0f;
constexpr float bottomGain = -70.0f;
constexpr float zeroPosition = 0.35f; // where 0 dB sits on the fader's travel
constexpr float faderTop = 32.0f;
constexpr float faderTravel = 176.0f;
constexpr float faderDragPixels = 300.0f; // a drag this long crosses the whole fader
constexpr int dialY = 284;
constexpr float dialRadius = 15.0f;
constexpr float dialSweep = 2.35f; // radians either side of straight up
constexpr int semitoneLimit = 24;
constexpr int centLimit = 50;
// Cents limit for wheel steps on the dial and semitone field, and the value the dial's full sweep
// stands for.
constexpr int wheelPitchLimit = 2400;

// Replaces NaN with 0 dB and infinities with the fader's ends, so later arithmetic only sees
// finite gains.
float saneGain (float gainDb)
{
    if (std::isnan (gainDb))
        return 0.0f;
    if (std::isinf (gainDb))
        return gainDb > 0.0f ? topGain : bottomGain;
    return gainDb;
}

// To the nearest 0.1 dB, never -0.0.
float tenths (float gainDb)
{
    return std::round (gainDb * 10.0f) / 10.0f + 0.0f;
}

float faderY (float gainDb)
{
    return faderTop + faderTravel * ClipStrip::gainToPosition (gainDb);
}

juce::MouseEvent syntheticEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                 juce::ModifierKeys mods, juce::Time downTime)
{
    // Builds a left-button event on this component from the main mouse source, timed now, with a
    // click count of one.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), downPosition,
                             downTime, 1, false);
}
} // namespace

juce::String formatClipGain (float gainDb)
{
    return formatFixed (saneGain (gainDb), 1) + " dB";
}

juce::String formatPitchField (int value)
{
    return juce::String (value);
}

//==============================================================================
ClipStrip::ClipStrip (float gainDbToShow, int pitchCentsToShow)
    : juce::PopupMenu::CustomComponent (false), gainDb (saneGain (gainDbToShow))
{
    setOpaque (true);
    setPitchCents (pitchCentsToShow);
}

ClipStrip::~ClipStrip() = default;

void ClipStrip::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 104;
    idealHeight = 346;
}

void ClipStrip::setPitchCents (int totalCents)
{
    // Rounds to the nearest semitone within ±24 and keeps the rest as cents within ±50; e.g. 250
    // gives 3 and -50, -130 gives -1 and -30, and 3000 gives 24 and 50.
    semitones = juce::jlimit (-semitoneLimit, semitoneLimit, (int) std::round ((double) totalCents / 100.0));
    cents = (int) juce::jlimit ((int64_t) -centLimit, (int64_t) centLimit, (int64_t) totalCents - semitones * 100);
}

void ClipStrip::changePitch (int totalCents)
{
    // Compares totals after clamping, so a request that clamps back to the current value fires
    // nothing.
    const int before = pitchCents();
    setPitchCents (totalCents);
    if (pitchCents() != before && onPitchChanged)
        onPitchChanged (pitchCents());
}

juce::Rectangle<int> ClipStrip::zoneArea (int zone) const
{
    const int c = getWidth() / 2;
    switch (zone)
    {
    case fader:
        // Offsets from the horizontal centre c; hitZone tests the zones in this order.
        return { c - 36, 22, 72, 196 };
    case dial:
        return { c - 23, 261, 46, 46 };
    case semitonesField:
        return { c - 41, 319, 40, 18 };
    case centsField:
        return { c + 1, 319, 40, 18 };
    default:
        return {};
    }
}

int ClipStrip::hitZone (juce::Point<int> p) const
{
    // Returns the first zone that contains p, or none.
    for (const int zone : { fader, dial, semitonesField, centsField })
        if (zoneArea (zone).contains (p))
            return zone;
    return none;
}

float ClipStrip::gainToPosition (float gainDb)
{
    // At 0 dB and above, the position is linear: 24 dB at 0, 12 dB at 0.175 and 0 dB at 0.35.
    // Below 0 dB it follows the 0.6 power of the fraction of -70 dB; e.g. -10 dB gives 0.35 + 0.65
    // * (1/7)^0.6 ≈ 0.55.
    const float g = juce::jlimit (bottomGain, topGain, saneGain (gainDb));
    if (g >= 0.0f)
        return (topGain - g) * zeroPosition / topGain;
    return zeroPosition + (1.0f - zeroPosition) * std::pow (-g / -bottomGain, 0.6f);
}

float ClipStrip::positionToGain (float position)
{
    // NaN reads as the top of the fader.
    const float p = std::isnan (position) ? 0.0f : juce::jlimit (0.0f, 1.0f, position);
    if (p <= zeroPosition)
        return topGain - p / zeroPosition * topGain;
    // This inverts gainToPosition; 1.6666666 is the reciprocal of its 0.6 exponent.
    return bottomGain * std::pow ((p - zeroPosition) / (1.0f - zeroPosition), 1.6666666f);
}

void ClipStrip::reportGain (bool final)
{
    if (onGainChanged)
        onGainChanged (gainDb, final);
}

//==============================================================================
void ClipStrip::mouseMove (const juce::MouseEvent& e)
{
    const int zone = hitZone (e.getPosition());
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
    if (zone == fader)
        setMouseCursor (dragHandCursor());
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ClipStrip::mouseExit (const juce::MouseEvent&)
{
    hoverZone = none;
    repaint();
}

void ClipStrip::mouseDown (const juce::MouseEvent& e)
{
    dragZone = hitZone (e.getPosition());
    lastY = e.position.y;
    dragPixels = 0.0f;

    // Fader drags accumulate a position rather than the gain, so rounding to tenths cannot swallow
    // small moves.
    if (dragZone == fader)
        dragPosition = gainToPosition (gainDb);
    else if (dragZone != none)
    {
        // Pitch drags measure from the total at the press.
        pitchAtDown = pitchCents();
        hiddenDrag.begin (e);
    }
    repaint();
}

void ClipStrip::mouseDrag (const juce::MouseEvent& e)
{
    const float dy = e.position.y - lastY;
    lastY = e.position.y;
    // Shift cuts drag sensitivity to a quarter.
    const float speed = e.mods.isShiftDown() ? 0.25f : 1.0f;

    if (dragZone == fader)
    {
        // 300 px cross the whole fader; moving down raises the position and so lowers the gain.
        dragPosition = juce::jlimit (0.0f, 1.0f, dragPosition + dy / faderDragPixels * speed);
        const float g = tenths (positionToGain (dragPosition));
        // Reports only when the gain rounded to tenths changes, and never as final until mouseUp.
        if (g != gainDb)
        {
            gainDb = g;
            repaint();
            reportGain (false);
        }
    }
    else if (dragZone != none)
    {
        dragPixels -= dy * speed; // up raises
        // 6 px a semitone, 2 px a cent, rounded half away from zero.
        const double step =
            dragZone == centsField ? std::round (dragPixels / 2.0f) : std::round (dragPixels / 6.0f) * 100.0;
        const double limit = maxPitchCents;
        // The press total plus whole steps; e.g. 20 px up on the semitone field is round(3.33) = 3
        // semitones, or +300 cents, which setPitchCents then splits and clamps.
        setPitchCents ((int) juce::jlimit (-limit, limit, pitchAtDown + step));
        repaint();
    }
}

void ClipStrip::mouseUp (const juce::MouseEvent& e)
{
    const int zone = dragZone;
    dragZone = none;
    hiddenDrag.end (e);

    // No pitch callback fires while dragging; the release sends one if the total differs from the
    // press.
    if (zone == fader)
        reportGain (true);
    else if (zone != none && pitchCents() != pitchAtDown && onPitchChanged)
        onPitchChanged (pitchCents());
    repaint();
}

void ClipStrip::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The fader resets to 0 dB and the dial to no shift; each field clears only its own part,
    // keeping the other.
    switch (hitZone (e.getPosition()))
    {
    case fader:
        gainDb = 0.0f;
        reportGain (true);
        break;
    case dial:
        changePitch (0);
        break;
    case semitonesField:
        changePitch (cents);
        break;
    case centsField:
        changePitch (semitones * 100);
        break;
    default:
        break;
    }
    repaint();
}

void ClipStrip::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel moves with no vertical part do nothing.
    if (wheel.deltaY == 0.0f)
        return;
    const int dir = wheel.deltaY > 0.0f ? 1 : -1;

    // A step never moves against the wheel: at 24 semitones and 50 cents a step up over the dial
    // stays put instead of falling back to the dial's limit of 24 semitones.
    const auto stepTo = [this, dir] (int limit, int wanted)
    {
        const int now = pitchCents();
        const int next = juce::jlimit (-limit, limit, wanted);
        changePitch ((next - now) * dir < 0 ? now : next);
    };

    switch (hitZone (e.getPosition()))
    {
    case fader:
    {
        const float step = e.mods.isShiftDown() ? 0.1f : 0.5f;
        // Steps of 0.5 dB, or 0.1 dB with shift, rounded to tenths and kept within -70..24.
        gainDb = juce::jlimit (bottomGain, topGain, tenths (gainDb + (float) dir * step));
        reportGain (true);
        break;
    }
    case dial:
    case semitonesField:
        // One semitone a step, keeping the cents, within ±2400 cents; the cents field steps one
        // cent within maxPitchCents.
        stepTo (wheelPitchLimit, (semitones + dir) * 100 + cents);
        break;
    case centsField:
        stepTo (maxPitchCents, pitchCents() + dir);
        break;
    default:
        break;
    }
    repaint();
}

//==============================================================================
juce::Point<float> ClipStrip::dragStart (int zone) const
{
    // Each start point sits on its zone: the fader handle at the current gain, the dial centre, or
    // a field's centre.
    const float c = (float) (getWidth() / 2);
    switch (zone)
    {
    case fader:
        return { c - 9.0f, faderY (gainDb) };
    case dial:
        return { c, (float) dialY };
    case semitonesField:
        return { c - 21.0f, 328.0f };
    default:
        return { c + 21.0f, 328.0f };
    }
}

void ClipStrip::simulateDrag (int control, int pixels, bool shift)
{
    // control + 1 is taken as the zone; any other control does nothing.
    if (control < 0 || control > 3)
        return;
    const int zone = control + 1;
    const auto start = dragStart (zone);
    const auto shiftKey = shift ? juce::ModifierKeys::shiftModifier : 0;
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier | shiftKey);
    const auto downTime = juce::Time::getCurrentTime();

    mouseDown (syntheticEvent (*this, start, start, held, downTime));
    // Moves in four equal steps downward for positive pixels; e.g. 40 gives offsets 10, 20, 30 and
    // 40.
    for (int i = 1; i <= 4; ++i)
    {
        const juce::Point<float> at (start.x, start.y + (float) (i * pixels) / 4.0f);
        mouseDrag (syntheticEvent (*this, at, start, held, downTime));
    }
    const juce::Point<float> end (start.x, start.y + (float) pixels);
    // The release carries only shift, with no button held.
    mouseUp (syntheticEvent (*this, end, start, juce::ModifierKeys (shiftKey), downTime));
}

//==============================================================================
void ClipStrip::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int c = width / 2;
    const auto cf = (float) c;

    g.fillAll (palette::bg);

    g.setColour (lightGrey);
    g.setFont (juce::Font (13.0f));
    g.drawText ("Gain", 0, 6, width, 16, juce::Justification::centred, false);

    g.setColour (palette::outline);
    g.fillRect (c - 1, (int) faderTop, 2, (int) faderTravel);

    // The scale: labels only on the two ends and 0 dB.
    g.setFont (juce::Font (11.5f));
    // Ticks are placed through faderY, so they follow the same curve as the handle.
    for (const int mark : { 24, 18, 12, 6, 0, -6, -12, -18, -24, -36, -48, -70 })
    {
        const auto y = (float) juce::roundToInt (faderY ((float) mark));
        const bool major = mark == 24 || mark == 0 || mark == -70;
        g.setColour (major ? lightGrey : palette::dim);
        g.fillRect (juce::Rectangle<float> (cf + 3.0f, y - 0.5f, major ? 8.0f : 5.0f, 1.0f));
        // Labels drop the sign: 24, 0 and 70.
        if (major)
            g.drawText (juce::String (std::abs (mark)), c + 14, (int) y - 7, 30, 14, juce::Justification::centredLeft,
                        false);
    }

    const float handleY = faderY (gainDb);
    juce::Path handle;
    // A triangle pointing right, its tip 3 px left of the track's centre.
    handle.addTriangle (cf - 3.0f, handleY, cf - 15.0f, handleY - 7.0f, cf - 15.0f, handleY + 7.0f);
    g.setColour (dragZone == fader || hoverZone == fader ? palette::text : lightGrey);
    g.fillPath (handle);

    g.setColour (palette::text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (formatClipGain (gainDb), 0, 216, width, 16, juce::Justification::centred, false);

    g.setColour (palette::dim);
    g.fillRect (8, 242, 6, 1);
    g.fillRect (8, 242, 1, 6);
    g.fillRect (width - 14, 242, 6, 1);
    g.fillRect (width - 9, 242, 1, 6);

    g.setColour (lightGrey);
    g.setFont (juce::Font (13.0f));
    g.drawText ("Pitch", 0, 246, width, 16, juce::Justification::centred, false);

    // The dial: angles clockwise from straight up.
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const auto dy = (float) dialY;
    juce::Path trackArc;
    trackArc.addCentredArc (cf, dy, dialRadius, dialRadius, 0.0f, -dialSweep, dialSweep, true);
    g.setColour (palette::track);
    g.strokePath (trackArc, arcStroke);

    // Total cents scale to an angle, so ±2400 reaches ±2.35 rad; e.g. +1200 cents is about 1.18
    // rad clockwise.
    const float a = (float) pitchCents() / (float) wheelPitchLimit * dialSweep;
    if (a != 0.0f)
    {
        juce::Path valueArc;
        // The accent arc runs from straight up to the value, in either direction.
        valueArc.addCentredArc (cf, dy, dialRadius, dialRadius, 0.0f, std::min (0.0f, a), std::max (0.0f, a), true);
        g.setColour (palette::accent);
        g.strokePath (valueArc, arcStroke);
    }
    g.setColour (dragZone == dial || hoverZone == dial ? palette::text : lightGrey);
    // A 14 px pointer; sin for x and minus cos for y turn clockwise-from-up angles into screen
    // coordinates.
    g.drawLine (cf, dy, cf + 14.0f * std::sin (a), dy - 14.0f * std::cos (a), 2.0f);

    g.setColour (lightGrey);
    g.setFont (juce::Font (12.0f));
    g.drawText ("st", 0, 303, width, 14, juce::Justification::centred, false);

    const auto drawField = [&] (int zone, juce::Rectangle<int> area, int value)
    {
        // The fill shows pressed, hovered or idle.
        g.setColour (dragZone == zone ? palette::faceDown : hoverZone == zone ? palette::faceOver : palette::face);
        g.fillRect (area);
        g.setColour (palette::text);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (formatPitchField (value), area, juce::Justification::centred, false);
    };
    drawField (semitonesField, zoneArea (semitonesField), semitones);
    drawField (centsField, zoneArea (centsField), cents);
}

} // namespace vl::ui
