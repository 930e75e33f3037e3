// The timing rule rows and the volume knob, dragged and clicked as a person would.

#include "MainTestKit.h"

#include "tests/support/TempHome.h"
#include "tests/support/ui/SmallSessions.h"
#include "tests/support/ui/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vl
{
namespace
{

using M = juce::ModifierKeys;

/** A mouse event on c at x (y in the middle) for a press that began at downX. */
juce::MouseEvent at (juce::Component& c, float x, float downX, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const float y = (float) c.getHeight() / 2.0f;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, M (M::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, { downX, y }, now, clicks, x != downX);
}

/** Presses the slider, drags it sideways through the given x offsets, reporting after each step. */
template <typename EachStep>
void drag (juce::Slider& slider, std::initializer_list<float> offsets, EachStep&& eachStep)
{
    const float x0 = 20.0f;
    slider.mouseDown (at (slider, x0, x0));
    for (float dx : offsets)
    {
        slider.mouseDrag (at (slider, x0 + dx, x0));
        eachStep();
    }
    slider.mouseUp (at (slider, x0 + *(offsets.end() - 1), x0));
}

std::vector<int64_t> timedStarts (const MainComponent& e)
{
    return e.timedLayout.starts;
}

TEST (RuleRows, DragFollowsLiveAndPushesOneStep)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    auto& slider = e.replyMaxRow.slider;
    ASSERT_DOUBLE_EQ (slider.getValue(), 0.35);

    auto layout = timedStarts (e);
    int steps = 0;
    drag (slider, { 10.0f, 20.0f, 30.0f }, [&]
    {
        // Every step re-times at once, and no undo step is pushed while the button is held.
        EXPECT_FLOAT_EQ (e.session.edit.rules.maxReply, (float) slider.getValue());
        const auto now = timedStarts (e);
        EXPECT_NE (now, layout) << "step " << steps;
        layout = now;
        EXPECT_EQ (e.history.entries.size(), 1u);
        ++steps;
    });

    ASSERT_EQ (e.history.entries.size(), 2u);
    EXPECT_EQ (e.history.undoLabel(), "Change reply gap to");
    EXPECT_EQ (e.session.edits, 1);
    EXPECT_GT (e.session.edit.rules.maxReply, 0.4f);

    // Ctrl+Z as X11 sends it puts the rule and the slider back.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', M (M::ctrlModifier), 0x1a)));
    EXPECT_FLOAT_EQ (e.session.edit.rules.maxReply, 0.35f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.35);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "0.35 s");
}

TEST (RuleRows, RegressionAClickThatChangesNothingAddsNoStep)
{
    // A press and release on a rule slider used to push its "Change" step even though nothing
    // changed, counting an edit and marking the session unsaved.
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    for (auto* row : { &e.maxPauseRow, &e.replyMinRow, &e.replyMaxRow, &e.overlapRow, &e.fadeRow })
    {
        auto& slider = row->slider;
        slider.mouseDown (at (slider, 20.0f, 20.0f));
        slider.mouseUp (at (slider, 20.0f, 20.0f));
    }

    EXPECT_EQ (e.history.entries.size(), 1u);
    EXPECT_EQ (e.session.edits, 0);
    EXPECT_EQ (e.autosaveDueTime, 0u);
    EXPECT_FALSE (e.editedSinceOpen);
    EXPECT_FALSE (e.titleMarkedUnsaved);
}

TEST (RuleRows, DoubleClickResetsWithOneStepAtOnce)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    auto session = test::smallInterview();
    session.edit.rules.maxReply = 0.6f;
    test::showSession (e, std::move (session));
    auto& slider = e.replyMaxRow.slider;
    ASSERT_DOUBLE_EQ (slider.getValue(), 0.6);

    slider.mouseDoubleClick (at (slider, 20.0f, 20.0f, 2));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.35);
    EXPECT_FLOAT_EQ (e.session.edit.rules.maxReply, 0.35f);
    ASSERT_EQ (e.history.entries.size(), 2u);
    EXPECT_EQ (e.history.undoLabel(), "Change reply gap to");
    EXPECT_EQ (e.session.edits, 1);
}

TEST (RuleRows, ReplyGapEndsPullEachOther)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    auto& rules = e.session.edit.rules;

    // A change from the code with notification pushes its step at once, one for both rules.
    e.replyMinRow.slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rules.minReply, 0.5f);
    EXPECT_FLOAT_EQ (rules.maxReply, 0.5f);
    EXPECT_DOUBLE_EQ (e.replyMaxRow.slider.getValue(), 0.5);
    EXPECT_EQ (e.history.entries.size(), 2u);
    EXPECT_EQ (e.history.undoLabel(), "Change reply gap from");

    e.replyMaxRow.slider.setValue (0.05, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rules.maxReply, 0.05f);
    EXPECT_FLOAT_EQ (rules.minReply, 0.05f);
    EXPECT_DOUBLE_EQ (e.replyMinRow.slider.getValue(), 0.05);
    EXPECT_EQ (e.history.undoLabel(), "Change reply gap to");

    // Undo restores both ends of the pair.
    e.undo();
    EXPECT_FLOAT_EQ (rules.minReply, 0.5f);
    EXPECT_FLOAT_EQ (rules.maxReply, 0.5f);

    // The other rows write their own rule and name their own step.
    const struct
    {
        juce::Slider* slider;
        double value;
        float* rule;
        const char* label;
    } rows[] = { { &e.maxPauseRow.slider, 0.8, &rules.maxPause, "Change max pause" },
                 { &e.overlapRow.slider, 0.12, &rules.fixOverlap, "Change fix overlaps up to" },
                 { &e.fadeRow.slider, 0.08, &rules.fade, "Change fades" } };
    for (const auto& row : rows)
    {
        row.slider->setValue (row.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (*row.rule, (float) row.value) << row.label;
        EXPECT_EQ (e.history.undoLabel(), row.label);
    }
}

TEST (RuleRows, WithoutTracksARuleChangeChangesNothing)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    const auto rules = e.session.edit.rules;

    e.maxPauseRow.slider.setValue (1.5, juce::sendNotificationSync);
    e.replyMinRow.slider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.session.edit.rules.maxPause, rules.maxPause);
    EXPECT_FLOAT_EQ (e.session.edit.rules.minReply, rules.minReply);
    EXPECT_FLOAT_EQ (e.session.edit.rules.maxReply, rules.maxReply);
    EXPECT_EQ (e.session.edits, 0);
}

TEST (RuleRows, FadeAndVolumeTexts)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    const std::pair<double, const char*> fades[] = { { 0.0, "off" }, { 0.001, "1 ms" }, { 0.08, "80 ms" }, { 0.2, "200 ms" } };
    for (const auto& [seconds, text] : fades)
        EXPECT_EQ (e.fadeRow.slider.getTextFromValue (seconds), text);
    EXPECT_DOUBLE_EQ (e.fadeRow.slider.getValueFromText ("80 ms"), 0.08);
}

TEST (VolumeRow, KnobSetsThePlaybackGain)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    auto& knob = e.volumeRow.slider;
    ASSERT_DOUBLE_EQ (knob.getValue(), 0.0);

    const struct
    {
        double dB;
        const char* text;
        float gain;
    } cases[] = { { -60.0, "off", 0.0f },
                  { -59.9, "off", 0.0f },
                  { -59.8, "-59.8 dB", std::pow (10.0f, -2.99f) },
                  { -12.0, "-12.0 dB", std::pow (10.0f, -0.6f) } };
    for (const auto& c : cases)
    {
        knob.setValue (c.dB, juce::sendNotificationSync);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.text) << c.dB;
        EXPECT_NEAR (e.sessionSource.gain.load(), c.gain, c.gain * 1e-4f) << c.dB;
    }

    knob.mouseDoubleClick (at (knob, 10.0f, 10.0f, 2));
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "0.0 dB");
    EXPECT_FLOAT_EQ (e.sessionSource.gain.load(), 1.0f);

    // The knob is what is heard only: no undo step, no edit.
    EXPECT_EQ (e.session.edits, 0);
}

} // namespace
} // namespace vl
