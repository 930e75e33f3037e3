/*
 * Builds and wires the sliders for the timing rules and the playback volume knob. A rule slider
 * writes its value through the setter it was given, then retimes the edit, then pushes one undo
 * step per gesture. A double-click or a change made from code pushes at once, a drag pushes when
 * it ends, and an edit equal to the current history entry pushes nothing. The reply minimum and
 * maximum handlers keep minReply no greater than maxReply by moving the other bound and its slider
 * silently. The volume knob turns decibels into a linear gain that only the session source uses.
 */
#include "main/MainComponent.h"

#include "main/MainTexts.h"
#include "ui/Palette.h"

#include <cmath>

// The five timing-rule rows of the Timing tool and the volume knob of the transport row.

void MainComponent::addSecondsSlider (vl::ui::LabelledSlider& row, const juce::String& text, double minimum,
                                      double maximum, const juce::String& tooltip, std::function<void (float)> setter)
{
    row.label.setText (text, juce::dontSendNotification);
    row.label.setJustificationType (juce::Justification::centredLeft);
    row.label.setColour (juce::Label::textColourId, vl::ui::palette::text);
    row.label.setFont (juce::Font (17.0f, juce::Font::plain));
    row.label.setMinimumHorizontalScale (1.0f);
    row.slider.getProperties().set ("valueFont", 16.0);
    row.label.setTooltip (tooltip);
    // Values move in 0.01 s steps and show with two decimals and the " s" suffix, e.g. "0.35 s".
    row.slider.setRange (minimum, maximum, 0.01);
    row.slider.setTextValueSuffix (" s");
    row.slider.setNumDecimalPlacesToDisplay (2);
    row.slider.setSliderStyle (juce::Slider::LinearBar);
    row.slider.setTextBoxIsEditable (false);
    row.slider.setSliderSnapsToMousePosition (false);
    row.slider.setMouseCursor (juce::MouseCursor::NormalCursor);
    row.slider.addMouseListener (&row.dragListener, false);
    row.slider.setColour (juce::Slider::trackColourId, vl::ui::palette::accent.withAlpha (0.45f));
    row.slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    row.slider.setWantsKeyboardFocus (false);
    row.slider.setTooltip (tooltip);
    // Double-click resets to 0.0 s; onValueChange then runs with no thumb dragged, so the step is
    // pushed at once.
    row.slider.setDoubleClickReturnValue (true, 0.0);
    // The row is captured by reference, so it must live as long as its slider; the setter is
    // copied into the callback.
    row.slider.onValueChange = [this, &row, setter] { onRuleSliderChange (row, setter); };
    row.slider.onDragEnd = [this, &row] { onRuleSliderDragEnd (row); };
    addAndMakeVisible (row.label);
    addAndMakeVisible (row.slider);
}

void MainComponent::setUpVolumeRow()
{
    const juce::String tooltip = "Volume: what you hear only, never the exported files (the Meter tool measures before "
                                 "it). Drag up or down; double-click: 0 dB.";
    auto& label = volumeRow.label;
    auto& slider = volumeRow.slider;

    label.setText ("Vol", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffc5cacf));
    label.setFont (juce::Font (14.0f, juce::Font::plain));
    label.setBorderSize ({});

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Zero to -60 dB in 0.1 dB steps; the skew places -12 dB at the knob's middle, giving the top
    // 12 dB half the travel.
    slider.setRange (-60.0, 0.0, 0.1);
    slider.setSkewFactorFromMidPoint (-12.0);
    // The value pops up beside the knob while it is turned and goes 2000 ms after.
    slider.setPopupDisplayEnabled (true, true, this, 2000);
    slider.setMouseCursor (juce::MouseCursor::NormalCursor);
    slider.addMouseListener (&volumeRow.dragListener, false);
    slider.setWantsKeyboardFocus (false);
    slider.textFromValueFunction = [] (double dB) { return volumeSliderText (dB); };
    // Typed text is read as a plain number of decibels; trailing text is ignored, so "-6 dB" gives
    // -6.
    slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };
    slider.setDoubleClickReturnValue (true, 0.0);
    // Set without notification; updateText then shows the value through the formatter set above.
    slider.setValue (0.0, juce::dontSendNotification);
    slider.onValueChange = [this] { onVolumeChanged(); };
    slider.updateText();

    label.setTooltip (tooltip);
    slider.setTooltip (tooltip);
    addAndMakeVisible (label);
    addAndMakeVisible (slider);
}

double MainComponent::parseMilliseconds (const juce::String& text)
{
    // Milliseconds to seconds: "250" gives 0.25, and text that is not a number gives 0.
    return text.getDoubleValue() / 1000.0;
}

juce::String MainComponent::volumeSliderText (double dB)
{
    return vl::formatDecibels (dB);
}

void MainComponent::onRuleSliderChange (vl::ui::LabelledSlider& row, const std::function<void (float)>& setter)
{
    // With no tracks the slider still moves, but no rule is written and nothing is retimed or
    // pushed.
    if (session.tracks.empty())
        return;

    setter ((float) row.slider.getValue());
    retime();

    // A drag pushes its one step when it ends; a double-click or a change from the code at once.
    if (row.slider.getThumbBeingDragged() < 0)
        pushRuleStep (row);
}

void MainComponent::onRuleSliderDragEnd (vl::ui::LabelledSlider& row)
{
    pushRuleStep (row);
}

void MainComponent::pushRuleStep (vl::ui::LabelledSlider& row)
{
    // A click that moved nothing is no edit: no undo step, no unsaved mark.
    const auto current = (size_t) history.current;
    // history.current indexes the entry that holds the present state; the size check keeps an
    // index past the end from being read.
    if (session.tracks.empty() || (current < history.entries.size() && history.entries[current].state == session.edit))
        return;

    // The undo name is the row's label text in lower case after "Change".
    pushUndo ("Change " + row.label.getText().toLowerCase());
}

void MainComponent::onReplyMinChanged (float seconds)
{
    auto& rules = session.edit.rules;
    rules.minReply = seconds;
    // Raising the minimum past the maximum takes the maximum along: a minimum of 1.2 with a
    // maximum of 0.8 sets both to 1.2. The other slider is set silently so its handler doesn't run
    // again.
    if (seconds > rules.maxReply)
    {
        rules.maxReply = seconds;
        replyMaxRow.slider.setValue (seconds, juce::dontSendNotification);
    }
}

void MainComponent::onReplyMaxChanged (float seconds)
{
    auto& rules = session.edit.rules;
    rules.maxReply = seconds;
    // The mirror of onReplyMinChanged: lowering the maximum under the minimum brings the minimum
    // down to it.
    if (seconds < rules.minReply)
    {
        rules.minReply = seconds;
        replyMinRow.slider.setValue (seconds, juce::dontSendNotification);
    }
}

void MainComponent::onVolumeChanged()
{
    // Gain is 10^(dB/20), so -6 dB gives about 0.50 and 0 dB gives 1. At -59.9 dB or below, which
    // is the knob's bottom, the output is muted outright.
    const double dB = volumeRow.slider.getValue();
    // The second test also catches a value that is not a number.
    const float gain = dB <= -59.9 || ! ((float) dB > -100.0f) ? 0.0f : std::pow (10.0f, (float) dB * 0.05f);
    sessionSource.setGain (gain);
}
