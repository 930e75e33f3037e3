/*
 * Works out the timeline view's snapping grid and offers it in the context menu. gridStep turns
 * either a beat fraction (when a tempo is set) or a millisecond spacing into samples, then doubles
 * it until it is at least 8 pixels wide. snapToGrid rounds a position to the nearest step, counted
 * from bar one under a tempo and from zero otherwise. gridMs also works as the on/off switch: zero
 * means no grid, and rememberedGridMs holds the spacing that toggleGrid and the beat items bring
 * back.
 */
#include "TimelineView.h"

#include <cmath>

namespace vl
{

double TimelineView::gridStep() const
{
    if (session == nullptr || gridMs <= 0)
        return 0.0;

    // Under a tempo, gridMs only says whether the grid is on, and gridBeats sets the spacing.
    // Example: 120 BPM with gridBeats 0.5 gives 0.5 * 60 / 120 = 0.25 s, and with no tempo a
    // gridMs of 250 gives the same 0.25 s.
    const double seconds = tempoBpm > 0 ? gridBeats * 60.0 / tempoBpm : gridMs / 1000.0;
    double step = seconds * session->sampleRate;

    // A zero BPM, a 0 Hz session or a step that overflows is no grid rather than an endless doubling.
    if (! (step > 0.0) || ! std::isfinite (step))
        return 0.0;
    // Example: 0.25 s at 48000 Hz is 12000 samples, which is 4 px at 3000 samples per pixel, so
    // the step doubles once to 24000 samples (8 px).
    while (step / samplesPerPixel < 8.0)
    {
        step *= 2.0;
        if (! std::isfinite (step))
            return 0.0;
    }
    return step;
}

int64_t TimelineView::snapToGrid (int64_t position) const
{
    const double step = gridStep();
    if (step <= 0.0)
        return position;

    const double origin = tempoBpm > 0 ? (double) barOnePosition : 0.0;
    // Example: with bar one at 1000 and a step of 500, position 1740 gives 1000 + round(1.48) *
    // 500 = 1500.
    return roundToSample (origin + std::round (((double) position - origin) / step) * step);
}

void TimelineView::toggleGrid()
{
    // Turning the grid back on uses rememberedGridMs, so the grid stays off if that is 0.
    gridMs = gridMs > 0 ? 0 : rememberedGridMs;
    repaint();
}

void TimelineView::addGridMenu (juce::PopupMenu& menu)
{
    // Menu items can run after the view has been deleted; the SafePointer is null then, and each
    // item checks it.
    juce::Component::SafePointer<TimelineView> view (this);

    menu.addItem ("Grid Off", true, gridMs == 0, [view]
    {
        if (view != nullptr)
        {
            view->gridMs = 0;
            view->repaint();
        }
    });

    if (tempoBpm > 0)
    {
        static constexpr std::pair<const char*, double> steps[] = { { "1 Bar", 4.0 }, { "1/2", 2.0 },
                                                                    { "1/4 (a beat)", 1.0 }, { "1/8", 0.5 },
                                                                    { "1/16", 0.25 }, { "1/32", 0.125 } };
        for (const auto& [label, beats] : steps)
        {
            menu.addItem (juce::String ("Grid ") + label, true, gridMs > 0 && gridBeats == beats, [view, beats = beats]
            {
                if (view == nullptr)
                    return;
                view->gridBeats = beats;
                // Picking a beat step also turns the grid on with the remembered spacing. Under a
                // tempo the value of gridMs is not used as a spacing, only whether it is above
                // zero.
                if (view->gridMs <= 0)
                    view->gridMs = view->rememberedGridMs;
                if (view->gridMs > 0)
                    view->rememberedGridMs = view->gridMs;
                view->repaint();
            });
        }
        return;
    }

    // With no tempo the items set the spacing in milliseconds directly and remember it.
    for (int ms : { 1000, 500, 250, 100, 50, 25 })
    {
        // 1000 is shown as "1 s" and the others in ms.
        const auto text = ms >= 1000 ? juce::String (ms / 1000) + " s" : juce::String (ms) + " ms";
        menu.addItem ("Grid " + text, true, gridMs == ms, [view, ms]
        {
            if (view == nullptr)
                return;
            view->gridMs = ms;
            view->rememberedGridMs = ms;
            view->repaint();
        });
    }
}

void TimelineView::addTimelineMenuItems (juce::PopupMenu& menu)
{
    juce::Component::SafePointer<TimelineView> view (this);
    // The item is greyed out when there is no handler, and the handler is checked again on click
    // because it may have been cleared in the meantime.
    menu.addItem ("Add Marker Here", onAddMarker != nullptr, false, [view]
    {
        if (view != nullptr && view->onAddMarker)
            view->onAddMarker (view->contextPosition, view->contextTrack);
    });
    menu.addSeparator();
}

bool isSnapSuspended (const juce::MouseEvent& event)
{
    return isSnapSuspended (event.mods);
}

bool isSnapSuspended (juce::ModifierKeys modifiers)
{
    // The key's own state, not the event's: Q is no modifier. X11 maps 'q' to whichever key types
    // it on the current layout.
    return modifiers.isAltDown() || juce::KeyPress::isKeyCurrentlyDown ('q');
}

} // namespace vl
