/*
 * Draws the editor's linear and rotary sliders. Bar and horizontal linear sliders are flat filled
 * rectangles, and every other linear style falls back to the framework. Rotary knobs are a thin
 * stroked arc with a value arc and a pointer line; the value arc starts from the arc's middle when
 * the range crosses zero. Disabled linear sliders draw at 40% alpha, and disabled knobs switch to
 * the track and outline colours. Bar-style sliders get a borderless, transparent, centred, bold
 * text box.
 */
#include "ui/Look.h"

#include "ui/Palette.h"

namespace vl::ui
{
namespace
{
constexpr float disabledSliderAlpha = 0.4f;
const juce::Colour hoveredTrack { 0xff545d63 };

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to)
{
    // Empty or reversed spans draw nothing. Callers pass the same angle twice when the value sits
    // at the arc's start or at its middle.
    if (to <= from + 0.001f)
        return;
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                             juce::Slider& slider)
{
    // a scales the alpha of every colour drawn below.
    const float a = slider.isEnabled() ? 1.0f : disabledSliderAlpha;
    const bool hovered = slider.isMouseOverOrDragging();
    const auto valueColour = withAlphaTimes (slider.findColour (juce::Slider::trackColourId), a);

    if (style == juce::Slider::LinearBar)
    {
        g.setColour (withAlphaTimes (hovered ? palette::faceOver : palette::face, a));
        g.fillRect (x, y, width, height);

        // The fill runs from the left edge to the slider position, clamped to the bar.
        const float end = juce::jlimit ((float) x, (float) (x + width), sliderPos);
        g.setColour (valueColour);
        g.fillRect (juce::Rectangle<float> ((float) x, (float) y, end - (float) x, (float) height));
        return;
    }

    if (style == juce::Slider::LinearHorizontal)
    {
        // A 4 px track centred on the slider's vertical middle. cy is rounded so the track and
        // thumb sit on whole pixels.
        const int cy = juce::roundToInt ((float) y + (float) height / 2.0f);

        g.setColour (withAlphaTimes (hovered ? hoveredTrack : palette::track, a));
        g.fillRect (x, cy - 2, width, 4);

        g.setColour (valueColour);
        // The value part runs from the left edge up to sliderPos. jmax keeps its width from going
        // negative.
        g.fillRect (juce::Rectangle<float> ((float) x, (float) (cy - 2), juce::jmax (sliderPos, (float) x) - (float) x, 4.0f));

        g.setColour (withAlphaTimes (slider.findColour (juce::Slider::thumbColourId), a));
        // A 6 by 16 px thumb centred on the position; getSliderThumbRadius returns 8, half of this
        // height.
        g.fillRect (juce::roundToInt (sliderPos) - 3, cy - 8, 6, 16);
        return;
    }

    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

int Look::getSliderThumbRadius (juce::Slider&)
{
    return 8;
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The knob fits a box 2 px inside the bounds. The radius loses 1 px more and is capped by the
    // "knobRadius" property (15 by default). For 40 by 30 px: w = 36, h = 26, radius = min(12, 15)
    // = 12.
    const int w = juce::jmax (0, width - 4);
    const int h = juce::jmax (0, height - 4);
    const float cx = (float) x + 2.0f + (float) w / 2.0f;
    const float cy = (float) y + 2.0f + (float) h / 2.0f;
    const float largest = (float) (double) slider.getProperties().getWithDefault ("knobRadius", 15.0);
    const float radius = juce::jmin ((float) juce::jmin (w, h) / 2.0f - 1.0f, largest);
    // Knobs this small are not drawn at all.
    if (radius <= 1.0f)
        return;

    // The angle of the value; positions outside 0 to 1 are clamped to the arc's ends.
    const float value = rotaryStartAngle
                        + juce::jlimit (0.0f, 1.0f, sliderPosProportional) * (rotaryEndAngle - rotaryStartAngle);
    const bool enabled = slider.isEnabled();

    // The background arc is dim while hovered or dragged, the outline colour at rest, and the
    // track colour when disabled.
    g.setColour (enabled ? (slider.isMouseOverOrDragging() ? palette::dim : palette::outline) : palette::track);
    strokeArc (g, cx, cy, radius, rotaryStartAngle, rotaryEndAngle);

    g.setColour (enabled ? palette::text : palette::outline);
    // For a range crossing zero, the value arc runs from the arc's angular middle to the value, on
    // either side. A proportion of 0.25 fills from the middle back to the quarter point. The
    // middle matches zero only on a symmetric range.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
    {
        const float middle = (rotaryStartAngle + rotaryEndAngle) / 2.0f;
        strokeArc (g, cx, cy, radius, juce::jmin (middle, value), juce::jmax (middle, value));
    }
    else
    {
        // Otherwise the value arc runs from the start to the value.
        strokeArc (g, cx, cy, radius, rotaryStartAngle, value);
    }

    // Angles run clockwise from twelve o'clock.
    const auto at = [&] (float d) { return juce::Point<float> (cx + d * std::sin (value), cy - d * std::cos (value)); };
    // The pointer reaches from 28% of the radius out to 1.5 px inside the arc, in the value arc's
    // colour.
    g.drawLine ({ at (0.28f * radius), at (radius - 1.5f) }, 1.6f);
}

juce::Label* Look::createSliderTextBox (juce::Slider& slider)
{
    // Every style keeps the framework's text box; only the bar styles are restyled.
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);

    const auto style = slider.getSliderStyle();
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        // "small" is the label option this Look reads when drawing labels.
        box->getProperties().set ("small", true);
        // The slider's "valueFont" property sets the text height; 12 px when it is not set.
        const auto height = (float) (double) slider.getProperties().getWithDefault ("valueFont", 12.0);
        box->setFont (juce::Font (height, juce::Font::bold));
        box->setJustificationType (juce::Justification::centred);
        box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        box->setColour (juce::Label::textColourId, palette::text);
        box->setBorderSize (juce::BorderSize<int> (0));
    }
    return box;
}

} // namespace vl::ui
