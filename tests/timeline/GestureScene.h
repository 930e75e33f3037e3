#pragma once

#include "TimelineTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::test
{

/** One callback the view sent. */
struct Call
{
    Call() = default;
    Call (std::string nameToUse, int idToUse = -1, int64_t valueToUse = 0, double numberToUse = 0.0,
          bool isFinal = false, bool flagToUse = false)
        : name (std::move (nameToUse)), id (idToUse), value (valueToUse), number (numberToUse), final (isFinal),
          flag (flagToUse)
    {
    }

    std::string name;       // the callback without "on": "ClipMoved", "FadeLength", ...
    int id = -1;            // clip, marker or track
    int64_t value = 0;      // the position, length or edge
    double number = 0.0;    // gain, pan or curve
    bool final = false;
    bool flag = false;      // atEnd, fadeOut or snapped
    bool ripple = false;    // the view's rippleEdit while the call ran
    std::vector<WarpMarker> warp;
};

/** A 1168 x 446 view of two tracks at 100 samples a pixel from position 0, so x = 168 + position /
    100 in the lanes; lane 0 is y 46 .. 245 and lane 1 y 246 .. 445. Timed view:

      clip 0, id 1, track 0: line 2000 .. 28000 of audio 0 .. 30000, timed at 12000: x 268 .. 568
      clip 1, id 2, track 0: line 51000 .. 69000 of audio 50000 .. 70000, timed at 61000: x 768 .. 968
      clip 2, id 3, track 1: line 4800 .. 43200 of audio 0 .. 48000, timed at 14800: x 268 .. 748,
                             fades of 4800 (48 px) and 9600 (96 px); track 1's recording has words
      clip 3, id 4, track 1: left out
      marker id 10 "intro" at timeline position 90000 (x 1068)

    It stands in for the editor: it logs every callback and applies each value to the session as the
    editor would (live ones too), then shows the session again. */
struct GestureScene
{
    GestureScene();

    /** Shows the session and layout again, as the editor does after each change. */
    void reshow();

    std::vector<Call> named (const std::string& name) const;
    /** The calls of one name: every one but the last is live, the last is final. */
    ::testing::AssertionResult liveThenFinal (const std::string& name) const;

    Clip& clip (int id);

    Session session;
    TimedLayout layout;
    TimelineView view;
    std::vector<Call> calls;
};

/** Mouse events as the framework makes them from a window's: the released button is still in the
    release's modifiers, and once the button has been held 300 ms every event says it was dragged,
    moved or not. Modifiers include the button. */
class WindowMouse
{
public:
    explicit WindowMouse (juce::Component& target) : component (target) {}

    void down (juce::Point<int> p, int modifiers);
    void drag (juce::Point<int> p, int msSincePress);
    void up (juce::Point<int> p, int msSincePress);

private:
    juce::MouseEvent make (juce::Point<int> p, int msSincePress) const;

    juce::Component& component;
    juce::Point<int> pressedAt;
    int mods = 0;
    juce::Time pressTime;
    bool moved = false;
};

/** Modifier flags as the hooks take them. */
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int middle = juce::ModifierKeys::middleButtonModifier;

} // namespace vl::test
