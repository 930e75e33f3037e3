#pragma once

#include "timeline/TimelineView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace vl
{

/** The strip above the timeline's ruler that shows the whole session: a thin lane per track with
    every placed line, the playhead, and a box round what the timeline shows. Dragging the box
    scrolls the timeline, dragging its ends zooms it, a press outside it jumps there, a double-click
    fits the session, and the wheel scrolls or zooms as on the timeline. The bottom 5 px resize the
    strip between 22 and 240 px.

    Reads everything from the view it is given (which must outlive it) and changes only the view's
    zoom and scroll. The owner places it right above the view with the same x range, lays it out at
    `height`, and calls refreshIfViewChanged from its timer. Message thread only. */
class Overview : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    static constexpr int minHeight = 22;
    static constexpr int maxHeight = 240;

    explicit Overview (TimelineView& view);
    ~Overview() override;

    int height = minHeight;  // what the owner lays out; 22..240 once changed here
    /** The height changed: final false while the edge is dragged, true on release or reset. */
    std::function<void (int height, bool final)> onHeightChanged;

    /** Clamps to 22..240, stores it and tells onHeightChanged. */
    void setHeight (int newHeight, bool final);
    /** Makes the timeline show from..to seconds. */
    void showSeconds (double from, double to);
    /** Makes the timeline show length samples from start, within its zoom limits. */
    void showRange (double start, double length);
    /** The samples the strip spans: the content, or the visible span when that is longer. */
    double totalSamples() const;
    /** The box round what the timeline shows, at least 6 px wide and kept inside the strip. */
    juce::Rectangle<float> boxBounds() const;

    /** For the owner's timer: when the view's playhead, header width, content length, zoom or scroll
        differ from what was drawn, stores them and repaints: only the old and new playhead columns
        when nothing else changed, else the whole strip. True when it repainted. */
    bool refreshIfViewChanged();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // What the strip last showed, for the owner's comparison.
    int64_t drawnPlayhead = 0;
    int drawnHeaderWidth = 0;
    int drawnCoveredWidth = 0;
    int64_t drawnContentLength = 0;
    double drawnSamplesPerPixel = 0.0;
    double drawnViewStart = 0.0;

private:
    enum Drag
    {
        none = 0,
        moveBox,
        leftEnd,
        rightEnd,
        resize
    };

    bool hasTracks() const;
    float laneWidth() const;
    float innerHeight() const;
    bool onHeightHandle (juce::Point<int> point) const;
    double visibleSpan() const;
    /** Sets the view's zoom to length over its lanes, within [4, fit], and its start: start itself,
        or with keepEnd the start that leaves start + length where it is. */
    void applyRange (double start, double length, bool keepEnd);
    void chooseCursor (juce::Point<int> point);
    void paintLines (juce::Graphics& g, float laneHeight);

    int dragMode = none;
    double dragStartViewStart = 0.0;
    double dragStartSpan = 0.0;
    int dragStartHeight = minHeight;
    TimelineView& view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overview)
};

} // namespace vl
